#include <openssl/x509.h>

#include <climits>
#include <memory>

#include "core/Tavro.h"
#include "trust/Certificate.h"
#include "trust/GovernanceSigner.h"
#include "trust/SignatureVerification.h"
#include "trust/VerifiedSignatures.h"
#include "trust/XmlSignatureVerification.h"

namespace korvTavroCpp {

namespace {

// DER of the certificate in PEM text; empty when it reads as none.
std::vector<unsigned char> derOfPem(const std::string& pem) {
  std::vector<unsigned char> der;
  CertificatePtr certificate = decodeKeyInfoCertificate(pem);
  unsigned char* bytes = nullptr;
  const int length = certificate ? i2d_X509(certificate.get(), &bytes) : -1;
  if (length > 0) der.assign(bytes, bytes + length);
  OPENSSL_free(bytes);
  return der;
}

int notMadeWithKeyInfo(Log* log) {
  return log->addError(InvalidSignature,
                       "XmlSignatureVerification.verify: the signature was not made with the certificate of its "
                       "KeyInfo.");
}

}  // namespace

int SignatureVerification::verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness) {
  return verifyXmlSignature(seal, text, skipCrlFreshness, true);
}

int SignatureVerification::verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness,
                                              bool requireDirectoryAnchor) {
  return verifyXmlSignature(seal, text, skipCrlFreshness, requireDirectoryAnchor, SignedDocumentRules());
}

// Nothing is fetched before the signature has verified under the key of its KeyInfo
// certificate; the chain of that certificate then decides trust.
int SignatureVerification::verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness,
                                              bool requireDirectoryAnchor, const SignedDocumentRules& rules) {
  Log* log = seal.getLog();
  XmlSignatureVerification verification(log);
  const int length = text.size() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(text.size());
  int status = verification.loadXml(text.data(), length);
  if (status != Success) return status;
  // Where the signature is and what it references is checked first.
  status = verification.selectSignature();
  if (status != Success) return status;
  if (rules.valuePrefixes != nullptr) {
    status = verification.checkManifestNamespaces(rules.valuePrefixes(xmlDocGetRootElement(verification.document())));
    if (status != Success) return status;
  }
  std::string pem;
  if (!verification.readSignatureCerticate(pem)) return NoSignatureFound;

  // The signature pass is a function of these bytes and the KeyInfo certificate's key alone (no
  // trusted certificate is loaded for it): done once per process for a document that then
  // verified in full. Everything after it runs every time.
  std::vector<unsigned char> keyInfo = derOfPem(pem);
  const std::vector<std::string> reuseKey = {
      "xml", rules.textDigest.empty() ? computeSha256(text) : rules.textDigest, computeSha256(keyInfo)};
  std::vector<unsigned char> signing;
  if (!keyInfo.empty() && isKnownValidDocument(reuseKey)) {
    log->add(Iso22376::LogDebug, "verifyXmlSignature: signature verified before for these bytes.", 0);
    signing = keyInfo;
  } else {
    if (verification.init() != Success) return InternalError;
    status = verification.verify();
    if (status != Success) return status;
    signing = verification.getSigningCertificate();
  }
  // The certificate whose chain is checked must be the one whose key verified the signature.
  if (signing.empty() || keyInfo != signing) return notMadeWithKeyInfo(log);
  if (rules.acceptSigner) {
    status = rules.acceptSigner(signing);
    if (status != Success) return status;
  }

  CertificationChain chain(seal);
  prepareGovernanceChain(seal, chain, requireDirectoryAnchor);
  if (!requireDirectoryAnchor) log->addWarning("verifyXmlSignature: the signer's chain may end at any verified root.");
  status = checkGovernanceSigner(seal, chain, signing.data(), signing.size(), skipCrlFreshness, rules.validatedPath);
  if (status != Success) {
    tellSignerChainFailure(chain, rules);
    return status;
  }
  std::vector<unsigned char> signer;
  chain.getCertificateData(0, signer);
  if (signer != signing) return notMadeWithKeyInfo(log);
  rememberValidDocument(reuseKey);
  if (rules.keep != nullptr) *rules.keep = chain.keepPath();
  return Success;
}

}  // namespace korvTavroCpp
