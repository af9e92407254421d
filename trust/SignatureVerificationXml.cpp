#include <climits>

#include "core/Tavro.h"
#include "trust/GovernanceSigner.h"
#include "trust/SignatureVerification.h"
#include "trust/XmlSignatureVerification.h"

namespace korvTavroCpp {

int SignatureVerification::verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness) {
  return verifyXmlSignature(seal, text, skipCrlFreshness, true);
}

int SignatureVerification::verifyXmlSignature(Tavro& seal, std::string& text, bool skipCrlFreshness,
                                              bool requireDirectoryAnchor) {
  Log* log = seal.getLog();
  CertificationChain chain(seal);
  prepareGovernanceChain(seal, chain, requireDirectoryAnchor);
  if (!requireDirectoryAnchor) log->addWarning("verifyXmlSignature: the signer's chain may end at any verified root.");

  XmlSignatureVerification verification(log);
  const int length = text.size() > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(text.size());
  int status = verification.loadXml(text.data(), length);
  if (status != Success) return status;
  // Where the signature is and what it references is checked before anything is fetched.
  status = verification.selectSignature();
  if (status != Success) return status;
  std::string pem;
  if (!verification.readSignatureCerticate(pem)) return NoSignatureFound;

  status = checkGovernanceSigner(seal, chain, reinterpret_cast<const unsigned char*>(pem.data()), pem.size(),
                                 skipCrlFreshness);
  if (status != Success) return status;
  if (verification.init() != Success) return InternalError;
  // The keys manager trusts exactly the issuers that the chain check has just verified.
  for (int i = 1; i < chain.getCertificateListSize(); ++i) {
    std::vector<unsigned char> issuer;
    chain.getCertificateData(i, issuer);
    if (verification.loadCertificate(issuer) != Success) return InvalidSignature;
  }
  status = verification.verify();
  if (status != Success) return status;

  std::vector<unsigned char> signer;
  chain.getCertificateData(0, signer);
  if (signer.empty() || verification.getSigningCertificate() != signer)
    return log->addError(InvalidSignature,
                         "XmlSignatureVerification.verify: the signature was not made with the certificate of its "
                         "KeyInfo.");
  return Success;
}

}  // namespace korvTavroCpp
