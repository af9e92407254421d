// Detached CAdES / PKCS#7 signatures: the signature published beside a governance document,
// and a detached signature a caller hands over. The signer is the SignerInfo's certificate: the
// signature over the content is verified with it first (PKCS7_NOVERIFY), and only then is its
// chain built, like any other (the certificates carried in the file are never trusted); that
// chain decides trust.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/Tavro.h"
#include "core/Utils.h"
#include "trust/Certificate.h"
#include "trust/Download.h"
#include "trust/GovernanceSigner.h"
#include "trust/Pkcs7.h"
#include "trust/SignatureVerification.h"
#include "trust/VerifiedSignatures.h"

namespace korvTavroCpp {

namespace {

using LibraryContext = std::unique_ptr<OSSL_LIB_CTX, decltype(&OSSL_LIB_CTX_free)>;
using Pkcs7Object = std::unique_ptr<PKCS7, decltype(&PKCS7_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// A PKCS7 object and the library context it was read in, freed together.
struct Pkcs7Reading {
  LibraryContext context{OSSL_LIB_CTX_new(), OSSL_LIB_CTX_free};
  Pkcs7Object p7{nullptr, PKCS7_free};
};

// Labels a PKCS#7 (CMS) signature is published under: PKCS7 and CMS (RFC 7468), the older
// "PKCS #7 SIGNED DATA", and CERTIFICATE, under which some CAs write a PKCS#7.
bool isSignatureLabel(const char* label) {
  for (const char* accepted : {PEM_STRING_PKCS7, PEM_STRING_CMS, PEM_STRING_PKCS7_SIGNED, PEM_STRING_X509})
    if (std::strcmp(label, accepted) == 0) return true;
  return false;
}

// The DER of the first PEM block of the data, when its label is one of a signature and it has no
// header (a header is how an encrypted block is written); empty otherwise, the reason logged.
std::vector<unsigned char> derOfPemSignature(Iso22376::Log* log, const unsigned char* data, int length) {
  std::vector<unsigned char> der;
  Bio bio(BIO_new_mem_buf(data, length), BIO_free);
  char* label = nullptr;
  char* header = nullptr;
  unsigned char* bytes = nullptr;
  long size = 0;
  if (!bio || PEM_read_bio(bio.get(), &label, &header, &bytes, &size) != 1) return der;
  if (!isSignatureLabel(label)) {
    if (log != nullptr)
      log->addErrorFormat(InternalSslError, "readPkcs7: a PEM block labelled '%s' is no PKCS#7 signature.", label);
  } else if (header != nullptr && *header != '\0') {
    if (log != nullptr) log->addError(InternalSslError, "readPkcs7: an encrypted PEM block is not accepted.");
  } else if (size > 0) {
    der.assign(bytes, bytes + size);
  }
  OPENSSL_free(label);
  OPENSSL_free(header);
  OPENSSL_free(bytes);
  return der;
}

// Whether the data is PEM: DER starts with a SEQUENCE (0x30); PEM text holds "-----BEGIN", which
// explanatory text may precede.
bool isPem(const unsigned char* data, int length) {
  static const char begin[] = "-----BEGIN";
  return data[0] != 0x30 && std::search(data, data + length, begin, begin + sizeof begin - 1) != data + length;
}

// Reads PEM or DER into a PKCS7 object of the library context; null when the object cannot be
// made or the data cannot be read.
Pkcs7Object readPkcs7(Iso22376::Log* log, OSSL_LIB_CTX* context, const unsigned char* data, int length) {
  if (context == nullptr || data == nullptr || length <= 0) return Pkcs7Object(nullptr, PKCS7_free);
  std::vector<unsigned char> pemDer;
  if (isPem(data, length)) {
    pemDer = derOfPemSignature(log, data, length);
    if (pemDer.empty() || pemDer.size() > static_cast<size_t>(INT_MAX)) return Pkcs7Object(nullptr, PKCS7_free);
    data = pemDer.data();
    length = static_cast<int>(pemDer.size());
  }
  PKCS7* object = PKCS7_new_ex(context, nullptr);
  if (object == nullptr) return Pkcs7Object(nullptr, PKCS7_free);
  // A failing read frees and clears the object it was given; otherwise it fills that object.
  const unsigned char* cursor = data;
  PKCS7* read = d2i_PKCS7(&object, &cursor, length);
  Pkcs7Object owned(object, PKCS7_free);
  if (read == nullptr) owned.reset();
  return owned;
}

STACK_OF(X509) * carriedCertificates(PKCS7* p7) {
  if (PKCS7_type_is_signed(p7) && p7->d.sign != nullptr) return p7->d.sign->cert;
  if (PKCS7_type_is_signedAndEnveloped(p7) && p7->d.signed_and_enveloped != nullptr)
    return p7->d.signed_and_enveloped->cert;
  return nullptr;
}

bool toDer(X509* certificate, std::vector<unsigned char>& der) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(certificate, &bytes);
  if (length > 0) der.assign(bytes, bytes + length);
  OPENSSL_free(bytes);
  return length > 0;
}

// Whether the digest algorithm named by alg can be had in the library context, as PKCS7_verify
// looks it up.
bool isKnownDigest(OSSL_LIB_CTX* context, const X509_ALGOR* alg) {
  const ASN1_OBJECT* object = nullptr;
  X509_ALGOR_get0(&object, nullptr, nullptr, alg);
  const char* name = object != nullptr ? OBJ_nid2sn(OBJ_obj2nid(object)) : nullptr;
  if (name == nullptr) return false;
  EVP_MD* fetched = EVP_MD_fetch(context, name, nullptr);
  const bool known = fetched != nullptr || EVP_get_digestbyname(name) != nullptr;
  EVP_MD_free(fetched);
  ERR_clear_error();
  return known;
}

// Every digest algorithm the signed data names (its digest algorithms and each SignerInfo's)
// can be had: PKCS7_verify of OpenSSL 3.0 releases leaks memory on one it cannot, so such a
// signature, wrong whatever its bytes, never reaches it. The first unknown one is logged.
bool namesKnownDigests(Iso22376::Log* log, OSSL_LIB_CTX* context, PKCS7* p7) {
  if (!PKCS7_type_is_signed(p7) || p7->d.sign == nullptr) return true;
  std::vector<const X509_ALGOR*> named;
  STACK_OF(X509_ALGOR)* algorithms = p7->d.sign->md_algs;
  for (int i = 0; i < sk_X509_ALGOR_num(algorithms); ++i) named.push_back(sk_X509_ALGOR_value(algorithms, i));
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i)
    named.push_back(sk_PKCS7_SIGNER_INFO_value(signers, i)->digest_alg);
  for (const X509_ALGOR* alg : named) {
    if (alg != nullptr && isKnownDigest(context, alg)) continue;
    if (log != nullptr) {
      const ASN1_OBJECT* object = nullptr;
      if (alg != nullptr) X509_ALGOR_get0(&object, nullptr, nullptr, alg);
      const std::string oid = object != nullptr ? oid2txt(const_cast<ASN1_OBJECT*>(object)) : std::string();
      log->addErrorFormat(InternalSslError, "verifyCades: the signature names the unknown digest algorithm '%s'.",
                          oid.c_str());
    }
    return false;
  }
  return true;
}

int verifyWith(Iso22376::Log* log, const unsigned char* signature, int signatureLength, const unsigned char* content,
               int contentLength) {
  Pkcs7Reading reading;
  reading.p7 = readPkcs7(log, reading.context.get(), signature, signatureLength);
  PKCS7* p7 = reading.p7.get();
  Bio contentBio(content != nullptr && contentLength >= 0 ? BIO_new_mem_buf(content, contentLength) : nullptr,
                 BIO_free);
  if (p7 == nullptr || !contentBio) {
    write_openssl_errors_to_log(log);
    return InternalSslError;
  }
  if (!namesKnownDigests(log, reading.context.get(), p7)) return InvalidSignature;
  // The signer's certificate is not verified here: its chain is the caller's. A signature that
  // embeds its own copy of the content is no detached signature of the document.
  if (PKCS7_verify(p7, nullptr, nullptr, contentBio.get(), nullptr, PKCS7_NOVERIFY | PKCS7_NO_DUAL_CONTENT) != 1) {
    write_openssl_errors_to_log(log);
    return InvalidSignature;
  }
  return Success;
}

// The chain of certificates[0], prepared as every governance chain is.
int checkSignerChain(Tavro& seal, CertificationChain& chain, std::vector<std::vector<unsigned char>>& certificates,
                     bool skipCrlFreshness, const std::vector<std::string>* validatedPath = nullptr) {
  prepareGovernanceChain(seal, chain, true);
  if (certificates.empty() || certificates[0].empty())
    return seal.getLog()->addError(InvalidCertificationChain, "verifyCertificationChain: no signer certificate.");
  return checkGovernanceSigner(seal, chain, certificates[0].data(), certificates[0].size(), skipCrlFreshness,
                               validatedPath);
}

// A detached signature that could not be had or read: its document's check could not run. text
// names what was not had; it is logged and handed to the caller; returns code.
int signatureNotHad(Tavro& seal, const SignedDocumentRules& rules, int code, const std::string& text) {
  if (rules.unavailable != nullptr) *rules.unavailable = true;
  if (rules.notHad != nullptr) *rules.notHad = text;
  return seal.getLog()->addError(code, ("verifyCades: " + text + ".").c_str());
}

// The whole check of a detached signature over content. Nothing is fetched before the signature
// has verified with the SignerInfo's certificate. address: where a fetched signature came from,
// empty for one the caller handed over.
int verifySignedContent(Tavro& seal, const std::vector<unsigned char>& signature, const unsigned char* content,
                        size_t contentLength, bool skipCrlFreshness, const SignedDocumentRules& rules,
                        const std::string& address = std::string()) {
  Log* log = seal.getLog();
  if (signature.size() > static_cast<size_t>(INT_MAX) || contentLength > static_cast<size_t>(INT_MAX))
    return log->addError(InternalSslError, "pkcs7_verify: signature or content too large.");
  const int signatureLength = static_cast<int>(signature.size());
  // An answer that does not read as PKCS#7 (an HTML page, nothing, garbage) is a signature that
  // could not be had; one that reads and is wrong (no single signer) stays the document's fault.
  if (!address.empty()) {
    Pkcs7Reading reading;
    reading.p7 = readPkcs7(log, reading.context.get(), signature.data(), signatureLength);
    if (!reading.p7) {
      ERR_clear_error();
      return signatureNotHad(seal, rules, NoCertificateFound,
                             "the answer at '" + printableAddress(address) + "' is not a PKCS#7 signature");
    }
  }
  std::vector<std::vector<unsigned char>> certificates;
  if (pkcs7_extract_certificats(log, signature.data(), signatureLength, certificates) != Success)
    return NoCertificateFound;
  std::vector<unsigned char> signer;
  if (pkcs7_signer_certificate(log, signature.data(), signatureLength, signer) != Success) return NoCertificateFound;
  // As for an XML Signature: the signature pass over these exact bytes is done once per process
  // for a document that then verified in full; the signer rule and its chain run every time.
  const std::string contentDigest =
      rules.textDigest.empty() ? computeSha256(content, static_cast<int>(contentLength)) : rules.textDigest;
  const std::vector<std::string> reuseKey = {"cades", computeSha256(signature), contentDigest, computeSha256(signer)};
  int status = Success;
  if (isKnownValidDocument(reuseKey))
    log->add(Iso22376::LogDebug, "verifyCades: signature verified before for these bytes.", 0);
  else
    status = pkcs7_verify(log, signature.data(), signatureLength, content, static_cast<int>(contentLength));
  if (status != Success) return status;
  if (rules.acceptSigner) {
    status = rules.acceptSigner(signer);
    if (status != Success) return status;
  }
  certificates.insert(certificates.begin(), signer);
  CertificationChain chain(seal);
  status = checkSignerChain(seal, chain, certificates, skipCrlFreshness, rules.validatedPath);
  if (status != Success) {
    tellSignerChainFailure(chain, rules);
    return status;
  }
  rememberValidDocument(reuseKey);
  if (rules.keep != nullptr) *rules.keep = chain.keepPath();
  return Success;
}

}  // namespace

void write_openssl_errors_to_log(Iso22376::Log* log) {
  const char* data = nullptr;
  int flags = 0;
  while (const unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    if (log == nullptr) continue;
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    if ((flags & ERR_TXT_STRING) != 0 && data != nullptr && *data != '\0')
      log->addErrorFormat(InternalSslError, "%s (%s)", text, data);
    else
      log->addError(InternalSslError, text);
  }
}

int pkcs7_extract_certificats(Iso22376::Log* log, const unsigned char* data, int length,
                              std::vector<std::vector<unsigned char>>& certificates) {
  Pkcs7Reading reading;
  reading.p7 = readPkcs7(log, reading.context.get(), data, length);
  PKCS7* p7 = reading.p7.get();
  STACK_OF(X509)* carried = p7 != nullptr ? carriedCertificates(p7) : nullptr;
  if (carried == nullptr) {
    write_openssl_errors_to_log(log);
    return NoCertificateFound;
  }
  for (int i = 0; i < sk_X509_num(carried); ++i) {
    std::vector<unsigned char> der;
    if (toDer(sk_X509_value(carried, i), der)) certificates.push_back(std::move(der));
  }
  return Success;
}

int pkcs7_extract_certificats(Iso22376::Log* log, std::vector<unsigned char>& data,
                              std::vector<std::vector<unsigned char>>& certificates) {
  if (data.size() > static_cast<size_t>(INT_MAX)) return NoCertificateFound;
  return pkcs7_extract_certificats(log, data.data(), static_cast<int>(data.size()), certificates);
}

int pkcs7_signer_certificate(Iso22376::Log* log, const unsigned char* data, int length,
                             std::vector<unsigned char>& signer) {
  Pkcs7Reading reading;
  reading.p7 = readPkcs7(log, reading.context.get(), data, length);
  PKCS7* p7 = reading.p7.get();
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> signers(
      p7 != nullptr && PKCS7_type_is_signed(p7) ? PKCS7_get0_signers(p7, nullptr, 0) : nullptr,
      [](STACK_OF(X509) * list) { sk_X509_free(list); });
  if (!signers || sk_X509_num(signers.get()) != 1 || !toDer(sk_X509_value(signers.get(), 0), signer)) {
    write_openssl_errors_to_log(log);
    if (log != nullptr) log->addError(NoCertificateFound, "pkcs7_signer_certificate: no single signer certificate.");
    return NoCertificateFound;
  }
  return Success;
}

int pkcs7_verify(Iso22376::Log* log, const unsigned char* signature, int signatureLength, const unsigned char* content,
                 int contentLength) {
  return verifyWith(log, signature, signatureLength, content, contentLength);
}

int pkcs7_verify(Iso22376::Log* log, std::vector<unsigned char>& signature, std::string& content) {
  if (signature.size() > static_cast<size_t>(INT_MAX) || content.size() > static_cast<size_t>(INT_MAX))
    return InternalSslError;
  return pkcs7_verify(log, signature.data(), static_cast<int>(signature.size()),
                      reinterpret_cast<const unsigned char*>(content.data()), static_cast<int>(content.size()));
}

int pkcs7_verify(Iso22376::Log* log, std::vector<unsigned char>& signature, std::vector<unsigned char>& content) {
  if (signature.size() > static_cast<size_t>(INT_MAX) || content.size() > static_cast<size_t>(INT_MAX))
    return InternalSslError;
  return pkcs7_verify(log, signature.data(), static_cast<int>(signature.size()), content.data(),
                      static_cast<int>(content.size()));
}

int SignatureVerification::verifyCertificationChain(Tavro& seal, std::vector<std::vector<unsigned char>>& certificates,
                                                    bool skipCrlFreshness) {
  CertificationChain chain(seal);
  return checkSignerChain(seal, chain, certificates, skipCrlFreshness);
}

int SignatureVerification::verifyCades(Tavro& seal, const char* address, std::string& document, bool skipCrlFreshness) {
  return verifyCades(seal, address, document, skipCrlFreshness, SignedDocumentRules());
}

int SignatureVerification::verifyCades(Tavro& seal, const char* address, std::string& document, bool skipCrlFreshness,
                                       const SignedDocumentRules& rules) {
  std::vector<unsigned char> signature;
  const int status = fetchDetachedSignature(seal, address, signature, rules.refresh);
  if (status == UrlParsingError)
    return seal.getLog()->addErrorFormat(UrlParsingError, "  >> '.' not found in URL '%s'", address ? address : "");
  const std::string signatureAddress = changeExtension(address != nullptr ? address : "", "pkcs7.p7s");
  // A detached signature that cannot be had proves nothing against the document: its check
  // could not run. A document whose address allows no fetch (a local file) is unsigned.
  if (status != Success) {
    if (!isFetchableAddress(signatureAddress)) return status;
    return signatureNotHad(seal, rules, status,
                           "the detached signature '" + printableAddress(signatureAddress) +
                               "' could not be fetched (error " + std::to_string(status) + ")");
  }
  return verifySignedContent(seal, signature, reinterpret_cast<const unsigned char*>(document.data()),
                             document.size(), skipCrlFreshness, rules, signatureAddress);
}

int SignatureVerification::fetchDetachedSignature(Tavro& seal, const char* address,
                                                  std::vector<unsigned char>& signature, bool refresh) {
  const std::string signatureAddress = changeExtension(address != nullptr ? address : "", "pkcs7.p7s");
  if (signatureAddress.empty()) return UrlParsingError;
  ResourceCallbackArgs request(ResourceType::P7S);
  request.setUri(signatureAddress);
  request.setRequiresUpdate(refresh);
  const int status = seal.downloadFile(request);
  if (status == Success) signature.swap(request.outputData);
  return status;
}

int SignatureVerification::verifyDetached(Tavro& seal, const std::vector<unsigned char>& signature,
                                          const std::vector<unsigned char>& content, bool skipCrlFreshness) {
  return verifySignedContent(seal, signature, content.data(), content.size(), skipCrlFreshness, SignedDocumentRules());
}

}  // namespace korvTavroCpp
