#include "trust/Crl.h"

#include "iso22376/DateTime.h"
#include "trust/Certificate.h"
#include "trust/KeptStore.h"
#include "trust/VerifiedSignatures.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <climits>

namespace korvTavroCpp {

namespace {

// A CRL decoded from some bytes, with the digest of its DER under which its signature is kept.
struct ParsedCrl {
  std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> crl{nullptr, X509_CRL_free};
  std::string digest;
};

KeptStore<ParsedCrl>& parsedCrls() {
  static auto* instance = new KeptStore<ParsedCrl>(64);
  return *instance;
}

std::string derDigest(X509_CRL* crl) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  return X509_CRL_digest(crl, EVP_sha256(), digest, &digestLength) == 1
             ? std::string(reinterpret_cast<const char*>(digest), digestLength)
             : std::string();
}

}  // namespace

void Crl::forgetParsedCrls() { parsedCrls().clear(); }

Crl::Crl() : crl_(nullptr, X509_CRL_free) {}

Crl::Crl(const Crl& other) : crl_(nullptr, X509_CRL_free) {
  *this = other;
}

Crl& Crl::operator=(const Crl& other) {
  if (this != &other) {
    X509_CRL* shared = other.crl_.get();
    if (shared) {
      X509_CRL_up_ref(shared);
    }
    crl_.reset(shared);
    verified_ = other.verified_;
    digest_ = other.digest_;
  }
  return *this;
}

bool Crl::loadCrl(const unsigned char* data, unsigned long length) {
  lastError_ = 0;
  destroy();
  ERR_clear_error();
  if (!data || length > INT_MAX) {
    ERR_raise(ERR_LIB_X509, ERR_R_PASSED_INVALID_ARGUMENT);
    lastError_ = ERR_get_error();
    return false;
  }
  const std::string bytesDigest = computeSha256(data, static_cast<int>(length));
  if (const std::shared_ptr<const ParsedCrl> kept = parsedCrls().find(bytesDigest)) {
    X509_CRL_up_ref(kept->crl.get());
    crl_.reset(kept->crl.get());
    digest_ = kept->digest;
    return true;
  }
  const unsigned char* cursor = data;
  crl_.reset(d2i_X509_CRL(nullptr, &cursor, static_cast<long>(length)));
  if (!crl_) {
    ERR_clear_error();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(data, static_cast<int>(length)), BIO_free);
    if (bio) {
      crl_.reset(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
    }
  }
  if (!crl_) {
    lastError_ = ERR_get_error();
    ERR_clear_error();
    return false;
  }
  digest_ = derDigest(crl_.get());
  // A look-up sorts the revoked entries once; done here, before other threads share the CRL.
  X509_REVOKED* none = nullptr;
  std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> serial(ASN1_INTEGER_new(), ASN1_INTEGER_free);
  if (serial) X509_CRL_get0_by_serial(crl_.get(), &none, serial.get());
  ERR_clear_error();
  auto kept = std::make_shared<ParsedCrl>();
  X509_CRL_up_ref(crl_.get());
  kept->crl.reset(crl_.get());
  kept->digest = digest_;
  parsedCrls().add(bytesDigest, std::move(kept));
  return true;
}

bool Crl::loadCrl(std::vector<unsigned char>& data) {
  return loadCrl(data.data(), data.size());
}

bool Crl::isLoaded() const {
  return crl_ != nullptr;
}

void Crl::setUrl(const std::string& url) {
  address_ = url;
}

const std::string& Crl::getUrl() const {
  return address_;
}

void Crl::destroy() {
  crl_.reset();
  digest_.clear();
  verified_ = false;
  lastError_ = 0;
}

bool Crl::isSignedBy(const Certificate& issuer) {
  if (!crl_) {
    return false;
  }
  ERR_clear_error();
  X509* issuerCert = issuer.getX509();
  EVP_PKEY* key = issuerCert ? X509_get0_pubkey(issuerCert) : nullptr;
  if (!key || X509_NAME_cmp(X509_CRL_get_issuer(crl_.get()), X509_get_subject_name(issuerCert)) != 0) {
    ERR_clear_error();
    ERR_raise(ERR_LIB_X509, X509_R_ISSUER_MISMATCH);
    return false;
  }
  if (digest_.empty()) digest_ = derDigest(crl_.get());
  const std::string& crlDigest = digest_;
  const std::string issuerDigest = issuer.computeExactSha256();
  bool valid = isKnownValidSignature(crlDigest, issuerDigest);
  if (!valid && X509_CRL_verify(crl_.get(), key) == 1) {
    valid = true;
    rememberValidSignature(crlDigest, issuerDigest);
  }
  if (valid) {
    verified_ = true;
    ERR_clear_error();
    return true;
  }
  ERR_clear_error();
  ERR_raise(ERR_LIB_X509, X509_R_CRL_VERIFY_FAILURE);
  return false;
}

bool Crl::verify(const Certificate& issuer) {
  if (!crl_) {
    return false;
  }
  if (verified_ || isSignedBy(issuer)) {
    return true;
  }
  crl_.reset();
  digest_.clear();
  lastError_ = ERR_get_error();
  ERR_clear_error();
  return false;
}

bool Crl::isVerified() const {
  return crl_ && verified_;
}

bool Crl::getNextUpdate(Iso22376::DateTime& date) const {
  if (!crl_) {
    return false;
  }
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl_.get());
  return next && asn1TimeToDateTime(next, date);
}

bool Crl::getRevocationDate(x509_st* certificate, Iso22376::DateTime& date) const {
  if (!isVerified() || !certificate) {
    return false;
  }
  X509_REVOKED* revoked = nullptr;
  if (X509_CRL_get0_by_cert(crl_.get(), &revoked, certificate) != 1 || !revoked) {
    return false;
  }
  return asn1TimeToDateTime(X509_REVOKED_get0_revocationDate(revoked), date);
}

unsigned long Crl::getLastErrorCode() const {
  return lastError_;
}

std::string Crl::getLastError() const {
  return openSslErrorText(lastError_, false);
}

X509_CRL* Crl::get() const {
  return crl_.get();
}

}  // namespace korvTavroCpp
