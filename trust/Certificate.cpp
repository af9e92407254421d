/*
 * Wraps one OpenSSL X509 certificate for the trust checks. load accepts DER bytes, PEM text or a
 * bundle. With a wanted identifier it looks for the certificate whose subject common name matches,
 * and take then decodes the policy, CRL distribution, CA issuer and authorized-usage extensions
 * into lists. verify checks the certificate against an issuer, or against itself, in a
 * one-certificate OpenSSL store, and it reads and fills the shared record of valid signatures so
 * that a link is computed once. verifySignature checks a seal's signature over a digest with the
 * certificate's key. A failure keeps a code and a flag that tells a verification code from a
 * packed library error, which getLastErrorString turns into text.
 */
#include "trust/Certificate.h"

#include "core/CertificateExtension.h"
#include "core/Utils.h"
#include "iso22376/DateTime.h"
#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "trust/ParsedCertificates.h"
#include "trust/VerifiedSignatures.h"
#include "trust/crypto_openssl/SignSequence.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

namespace korvTavroCpp {

namespace {

// Compared with the dotted text that oid2txt gives for an extension OpenSSL has no NID for; a
// match fills the authorized usages.
const char* const kAuthorizedUsageOid = "1.3.6.1.4.1.51528.1.1";
const char* const kFormatErrorText = "Certficat format error.";
// Reason code under which the raw scan queues its own error in the X.509 and ASN.1 libraries.
const int kScanReason = 900;

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// ERR_load_strings keeps pointers into these tables, so they are static. call_once loads them a
// single time even when threads fail scans at once.
void registerScanErrorTexts() {
  static std::once_flag once;
  std::call_once(once, [] {
    static ERR_STRING_DATA x509Texts[] = {{ERR_PACK(0, 0, kScanReason), kFormatErrorText}, {0, nullptr}};
    static ERR_STRING_DATA asn1Texts[] = {{ERR_PACK(0, 0, kScanReason), kFormatErrorText}, {0, nullptr}};
    // Both libraries get the same text, so the code that scanFailure raises prints it in either
    // library.
    ERR_load_strings(ERR_LIB_X509, x509Texts);
    ERR_load_strings(ERR_LIB_ASN1, asn1Texts);
  });
}

// Gives the raw content bytes with no character set conversion; a null or empty string gives an
// empty result.
std::string asn1StringBytes(const ASN1_STRING* text) {
  if (!text) {
    return std::string();
  }
  const int length = ASN1_STRING_length(text);
  return length > 0 ? std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)), length) : std::string();
}

// Uses RFC 2253 form, but without ASN1_STRFLGS_ESC_MSB, so bytes above 0x7F are written as they
// are instead of escaped. A print failure gives an empty string.
std::string printName(X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!name || !bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
    return std::string();
  }
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &text);
  return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// Only the first common name entry counts; a name without one compares as the empty string.
std::string commonName(X509_NAME* name) {
  const int index = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
  return index < 0 ? std::string() : readX509EntryName(name, index);
}

// Appends the OCTET STRING elements of a SET OF ANY, stopping at the first other element.
bool appendUsages(const ASN1_OCTET_STRING* value, std::vector<std::vector<unsigned char>>& out) {
  const unsigned char* cursor = ASN1_STRING_get0_data(value);
  std::unique_ptr<ASN1_SEQUENCE_ANY, void (*)(ASN1_SEQUENCE_ANY*)> set(
      d2i_ASN1_SET_ANY(nullptr, &cursor, ASN1_STRING_length(value)),
      [](ASN1_SEQUENCE_ANY* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); });
  // Only a set that cannot be decoded is a failure, and the errors it queued are cleared. A set
  // whose first element is not an OCTET STRING still succeeds with nothing appended.
  if (!set) {
    ERR_clear_error();
    return false;
  }
  for (int i = 0; i < sk_ASN1_TYPE_num(set.get()); ++i) {
    const ASN1_TYPE* element = sk_ASN1_TYPE_value(set.get(), i);
    if (!element || element->type != V_ASN1_OCTET_STRING) {
      break;
    }
    const ASN1_OCTET_STRING* usage = element->value.octet_string;
    const unsigned char* bytes = ASN1_STRING_get0_data(usage);
    out.emplace_back(bytes, bytes + ASN1_STRING_length(usage));
  }
  return true;
}

// An index outside the list, such as -1 or size(), gives a default value (an empty string or byte
// vector) instead of failing.
template <typename T>
T itemAt(const std::vector<T>& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)] : T();
}

}  // namespace

// A new certificate holds no X509. log_ only receives the messages of scanFailure and may be null.
Certificate::Certificate(Iso22376::Log* log) : x509_(nullptr, X509_free), log_(log) {}

// x509_ must get its deleter before operator= resets it.
Certificate::Certificate(const Certificate& other) : x509_(nullptr, X509_free) {
  *this = other;
}

Certificate::Certificate(const Certificate* other) : x509_(nullptr, X509_free) {
  if (other) {
    *this = *other;
  }
}

// The X509 is shared: its reference count is raised before the reset, so each holder frees only
// its own reference. The CRL is not carried over, and the copy logs nothing.
Certificate& Certificate::operator=(const Certificate& other) {
  if (this == &other) {
    return *this;
  }
  X509* shared = other.x509_.get();
  if (shared) {
    X509_up_ref(shared);
  }
  x509_.reset(shared);
  sha256_ = other.sha256_;
  exactSha256_ = other.exactSha256_;
  status_ = other.status_;
  link_ = other.link_;
  authorityInformationAccess_ = other.authorityInformationAccess_;
  crlDistributionPoints_ = other.crlDistributionPoints_;
  policies_ = other.policies_;
  authorizedUsages_ = other.authorizedUsages_;
  lastError_ = other.lastError_;
  lastErrorIsVerification_ = other.lastErrorIsVerification_;
  crl_ = Crl();
  log_ = nullptr;
  return *this;
}

// Drops everything a load may have filled. load calls it first because decodeExtensions appends to
// the lists.
void Certificate::clear() {
  status_ = Empty;
  link_.clear();
  lastError_ = 0;
  lastErrorIsVerification_ = false;
  authorityInformationAccess_.clear();
  crlDistributionPoints_.clear();
  policies_.clear();
  authorizedUsages_.clear();
  x509_.reset();
  sha256_.clear();
  exactSha256_.clear();
}

// Unlike clear, this keeps the status, link, error and extension lists; only the certificate and
// the digests that depend on it go.
void Certificate::destroy() {
  x509_.reset();
  sha256_.clear();
  exactSha256_.clear();
}

// Owns certificate from here on. The digests of the previous certificate are dropped, but the
// extension lists are not, so they must already be empty, as load ensures through clear().
// Decoding can leave errors queued, so the queue is cleared.
bool Certificate::take(X509* certificate) {
  x509_.reset(certificate);
  sha256_.clear();
  exactSha256_.clear();
  decodeExtensions();
  status_ = Loaded;
  ERR_clear_error();
  return true;
}

// ERR_get_error takes the earliest queued code and the rest are discarded; the flag makes
// getLastErrorString format it as a library error.
void Certificate::setLibraryError() {
  lastError_ = static_cast<int>(ERR_get_error());
  lastErrorIsVerification_ = false;
  ERR_clear_error();
}

// The first way that succeeds wins: bytes seen before, DER with trust settings, the first DER
// certificate (only without an identifier), PEM, then the raw scan (only with an identifier). On
// failure it returns false with lastError_ set.
bool Certificate::load(const unsigned char* data, unsigned long length, const char* wantedId) {
  clear();
  ERR_clear_error();
  // BIO_new_mem_buf takes an int length, so longer input is refused before any parsing.
  if (!data || length > INT_MAX) {
    ERR_raise(ERR_LIB_X509, ERR_R_PASSED_INVALID_ARGUMENT);
    setLibraryError();
    return false;
  }
  // Bytes met before: a DER certificate, or the first of a PEM text when no name is wanted.
  if (X509* known = findParsedCertificate(data, length, wantedId != nullptr)) {
    return take(known);
  }
  const unsigned char* cursor = data;
  // A single DER certificate is taken even when wantedId is given.
  if (X509* der = d2i_X509_AUX(nullptr, &cursor, static_cast<long>(length))) {
    keepParsedCertificate(data, length, der, true);
    return take(der);
  }
  // d2i_X509_AUX rejects bytes behind the certificate that are no trust settings, such as a
  // second certificate. Without a wanted identifier the first certificate is taken; with one,
  // the certificates are scanned by name below, so that a bundle never hands out another.
  if (!wantedId) {
    cursor = data;
    if (X509* first = d2i_X509(nullptr, &cursor, static_cast<long>(length))) {
      keepParsedCertificate(data, length, first, false);
      return take(first);
    }
  }
  // The errors of the failed DER attempts are cleared, so only the outcome of the PEM read or the
  // scan is recorded.
  ERR_clear_error();
  BioPtr bio(BIO_new_mem_buf(data, static_cast<int>(length)), BIO_free);
  if (bio) {
    // countPemCertificates rewinds the BIO, so the reads below start at the first certificate.
    // With an identifier and fewer than two PEM certificates, the first one is taken without a
    // name check.
    if (!wantedId || countPemCertificates(bio.get()) < 2) {
      if (X509* pem = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        keepParsedCertificate(data, length, pem, wantedId != nullptr);
        return take(pem);
      }
    } else {
      // Each candidate that does not match is freed by its X509Ptr at the end of its turn, and
      // only the match is released to take. A match found here is not passed to
      // keepParsedCertificate.
      while (X509* pem = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509Ptr candidate(pem, X509_free);
        X509_NAME* subject = X509_get_subject_name(pem);
        if (X509_NAME_get_index_by_NID(subject, NID_commonName, -1) >= 0 && commonName(subject) == wantedId) {
          return take(candidate.release());
        }
      }
    }
  }
  // Without an identifier nothing more is tried, and the error of the last PEM read becomes
  // lastError_.
  if (!wantedId) {
    setLibraryError();
    return false;
  }
  ERR_clear_error();
  // With an identifier, both a PEM bundle without a matching name and bytes that are not PEM reach
  // the raw scan.
  return scanRawDer(data, length, wantedId);
}

// notFound picks the X509 library code and the log message that names the identifier; otherwise
// the ASN.1 code and the format message are used. Both carry kScanReason, so the registered text
// is found.
void Certificate::scanFailure(bool notFound, const char* wantedId) {
  registerScanErrorTexts();
  ERR_clear_error();
  ERR_raise(notFound ? ERR_LIB_X509 : ERR_LIB_ASN1, kScanReason);
  setLibraryError();
  if (!log_) {
    return;
  }
  if (notFound) {
    log_->addErrorFormat(Iso22376::Status::InvalidCertificationChain, "Certficat ID %s not found in certicat file.",
                         wantedId);
  } else {
    log_->addError(Iso22376::Status::InvalidCertificationChain, kFormatErrorText);
  }
}

// Walks DER certificates embedded in arbitrary bytes: each candidate starts with a SEQUENCE
// header 0x30 0x82, and its length is trusted only as far as the bytes that remain.
bool Certificate::scanRawDer(const unsigned char* data, unsigned long length, const char* wantedId) {
  // Empty input counts as a format error, not as a missing certificate.
  if (length == 0) {
    scanFailure(false, wantedId);
    return false;
  }
  unsigned long position = 0;
  // The header mark takes two bytes, hence position + 1 < length.
  while (position + 1 < length) {
    unsigned long at = position;
    while (at + 1 < length && !(data[at] == 0x30 && data[at + 1] == 0x82)) {
      ++at;
    }
    if (at + 1 >= length) {
      break;
    }
    const unsigned char* start = data + at;
    const long remaining = static_cast<long>(length - at);
    const unsigned char* content = start;
    long contentLength = 0;
    int tag = 0;
    int tagClass = 0;
    // ASN1_get_object reads only the header and sets 0x80 in its result on error. remaining bounds
    // the content length it accepts.
    const int flags = ASN1_get_object(&content, &contentLength, &tag, &tagClass, remaining);
    if ((flags & 0x80) || !(flags & V_ASN1_CONSTRUCTED) || tag != V_ASN1_SEQUENCE ||
        tagClass != V_ASN1_UNIVERSAL) {
      scanFailure(false, wantedId);
      return false;
    }
    // Example: the header 30 82 01 2C is four bytes followed by 300 content bytes, so total is 304
    // and the next search starts 304 bytes after at.
    const long total = static_cast<long>(content - start) + contentLength;
    const unsigned char* cursor = start;
    // d2i_X509 is given exactly total bytes, so it cannot read into the next candidate.
    X509Ptr candidate(d2i_X509(nullptr, &cursor, total), X509_free);
    // A well-formed SEQUENCE that is not a certificate ends the whole scan as not found instead of
    // being skipped.
    if (!candidate) {
      scanFailure(true, wantedId);
      return false;
    }
    if (commonName(X509_get_subject_name(candidate.get())) == wantedId) {
      return take(candidate.release());
    }
    // A certificate with another name is freed by its X509Ptr, and the search resumes right behind
    // it.
    position = at + static_cast<unsigned long>(total);
  }
  // This is reached when no further header mark remains.
  scanFailure(true, wantedId);
  return false;
}

bool Certificate::load(std::vector<unsigned char>& data) {
  // Loads without an identifier, so a bundle gives its first certificate.
  return load(data.data(), data.size(), nullptr);
}

bool Certificate::load(const std::string& data) {
  return load(reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr);
}

// take calls this on a freshly taken certificate. An extension that fails to decode adds nothing,
// and the errors it queued are cleared at the end.
void Certificate::decodeExtensions() {
  const int count = X509_get_ext_count(x509_.get());
  for (int i = 0; i < count; ++i) {
    X509_EXTENSION* extension = X509_get_ext(x509_.get(), i);
    ASN1_OBJECT* object = X509_EXTENSION_get_object(extension);
    switch (OBJ_obj2nid(object)) {
      case NID_certificate_policies: {
        std::unique_ptr<CERTIFICATEPOLICIES, decltype(&CERTIFICATEPOLICIES_free)> policies(
            static_cast<CERTIFICATEPOLICIES*>(X509V3_EXT_d2i(extension)), CERTIFICATEPOLICIES_free);
        for (int p = 0; policies && p < sk_POLICYINFO_num(policies.get()); ++p) {
          const POLICYINFO* info = sk_POLICYINFO_value(policies.get(), p);
          if (!info) {
            break;
          }
          policies_.push_back(oid2txt(info->policyid));
        }
        break;
      }
      case NID_crl_distribution_points: {
        std::unique_ptr<CRL_DIST_POINTS, decltype(&CRL_DIST_POINTS_free)> points(
            static_cast<CRL_DIST_POINTS*>(X509V3_EXT_d2i(extension)), CRL_DIST_POINTS_free);
        for (int p = 0; points && p < sk_DIST_POINT_num(points.get()); ++p) {
          const DIST_POINT* point = sk_DIST_POINT_value(points.get(), p);
          // Only a distribution point given as a full name (type 0) is read; a relative name or a
          // missing one is skipped.
          if (!point || !point->distpoint || point->distpoint->type != 0) {
            continue;
          }
          GENERAL_NAMES* names = point->distpoint->name.fullname;
          for (int n = 0; n < sk_GENERAL_NAME_num(names); ++n) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, n);
            // Only URI names are kept, as their raw bytes.
            if (name && name->type == GEN_URI) {
              crlDistributionPoints_.push_back(asn1StringBytes(name->d.uniformResourceIdentifier));
            }
          }
        }
        break;
      }
      case NID_info_access: {
        std::unique_ptr<AUTHORITY_INFO_ACCESS, decltype(&AUTHORITY_INFO_ACCESS_free)> access(
            static_cast<AUTHORITY_INFO_ACCESS*>(X509V3_EXT_d2i(extension)), AUTHORITY_INFO_ACCESS_free);
        for (int a = 0; access && a < sk_ACCESS_DESCRIPTION_num(access.get()); ++a) {
          const ACCESS_DESCRIPTION* description = sk_ACCESS_DESCRIPTION_value(access.get(), a);
          // Only CA issuers descriptions with a URI location are kept; other access methods and
          // location kinds are ignored.
          if (description && OBJ_obj2nid(description->method) == NID_ad_ca_issuers && description->location &&
              description->location->type == GEN_URI) {
            authorityInformationAccess_.push_back(asn1StringBytes(description->location->d.uniformResourceIdentifier));
          }
        }
        break;
      }
      case NID_undef:
        // OpenSSL has no NID for the authorized usage OID, so the extension is recognised by its
        // dotted text.
        if (oid2txt(object) == kAuthorizedUsageOid) {
          appendUsages(X509_EXTENSION_get_data(extension), authorizedUsages_);
        }
        break;
      default:
        break;
    }
  }
  ERR_clear_error();
}

// Returns true at the first extension with this OID whose value decodes, and appends its usages to
// the same list that decodeExtensions fills. It answers false with no certificate, a null oid or
// no such extension.
bool Certificate::decodAuthorizedUsageExtension(const char* oid) {
  if (!x509_ || !oid) {
    return false;
  }
  const int count = X509_get_ext_count(x509_.get());
  for (int i = 0; i < count; ++i) {
    X509_EXTENSION* extension = X509_get_ext(x509_.get(), i);
    ASN1_OBJECT* object = X509_EXTENSION_get_object(extension);
    if (OBJ_obj2nid(object) == NID_undef && oid2txt(object) == oid &&
        appendUsages(X509_EXTENSION_get_data(extension), authorizedUsages_)) {
      return true;
    }
  }
  return false;
}

// An unloaded CRL leaves the current one in place; the stored CRL is only checked against the
// issuer in verify.
void Certificate::setCrl(Crl& crl) {
  if (crl.isLoaded()) {
    crl_ = crl;
  }
}

const Crl& Certificate::getCrl() const {
  return crl_;
}

int Certificate::getStatus() const {
  return status_;
}

int Certificate::getLastErrorCode() const {
  return lastError_;
}

std::string Certificate::getLastErrorString() const {
  return openSslErrorText(static_cast<unsigned long>(lastError_), lastErrorIsVerification_);
}

x509_st* Certificate::getX509() const {
  return x509_.get();
}

// A null issuer makes the certificate its own anchor. The method sets status_ to Verified or
// VerificationFailed and clears the previous error first.
bool Certificate::verify(Certificate* issuer) {
  lastError_ = 0;
  lastErrorIsVerification_ = false;
  ERR_clear_error();
  Certificate* anchor = issuer ? issuer : this;
  // A missing certificate on either side fails without an error code.
  if (!x509_ || !anchor->x509_) {
    status_ = VerificationFailed;
    return false;
  }
  // Records codes from X509_verify_cert's context as verification codes, unlike the packed library
  // codes of setLibraryError.
  auto failWith = [this](int code) {
    lastError_ = code;
    lastErrorIsVerification_ = true;
    status_ = VerificationFailed;
    ERR_clear_error();
    return false;
  };
  // Revocation information is only trusted from a CRL that the issuer signed; one that is not
  // is dropped and fails the link like a CRL that could not be read.
  if (crl_.isLoaded() && !crl_.verify(*anchor)) {
    crl_ = Crl();
    return failWith(X509_V_ERR_CRL_SIGNATURE_FAILURE);
  }
  // A certificate trusted as its own issuer is a trust anchor to OpenSSL; it is accepted only
  // when its signature verifies with its own key.
  //
  // Signatures found valid before are not computed again (the same chain is checked for the
  // seal and for each trust document, and again for every seal): a self signature by the
  // certificate's digest, a link by the digests of both certificates. With an issuer given,
  // neither time nor revocation enters OpenSSL's check, so a link's result depends on the two
  // certificates alone; without one, the check below still runs for the validity period.
  // Both are keyed by the certificates as read, trust settings included: a success with one
  // form of a certificate never answers for another.
  const bool selfAnchored = X509_cmp(x509_.get(), anchor->x509_.get()) == 0;
  const std::string digest = computeExactSha256();
  if (selfAnchored && !isKnownValidSignature(digest, "self")) {
    if (X509_verify(x509_.get(), X509_get0_pubkey(x509_.get())) != 1) {
      return failWith(X509_V_ERR_CERT_SIGNATURE_FAILURE);
    }
    rememberValidSignature(digest, "self");
  }
  // The link key pairs this certificate's digest with the issuer's exact digest; for issuer digest
  // E the entry is (digest, "link:E"). Without an issuer no link is looked up or remembered.
  const std::string linkKey = issuer ? "link:" + anchor->computeExactSha256() : std::string();
  if (issuer && isKnownValidSignature(digest, linkKey)) {
    status_ = Verified;
    ERR_clear_error();
    return true;
  }

  // The self signature of a self-anchored certificate was established just above.
  unsigned long flags = selfAnchored ? 0 : X509_V_FLAG_CHECK_SS_SIGNATURE;
  if (issuer) {
    // PARTIAL_CHAIN lets the issuer in the store end the chain although it is not self-signed.
    // NO_CHECK_TIME keeps validity periods out of this check.
    flags |= X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_NO_CHECK_TIME;
    if (crl_.isLoaded()) {
      flags |= X509_V_FLAG_CRL_CHECK;
    }
  }
  std::unique_ptr<X509_VERIFY_PARAM, decltype(&X509_VERIFY_PARAM_free)> param(X509_VERIFY_PARAM_new(),
                                                                              X509_VERIFY_PARAM_free);
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                          X509_STORE_CTX_free);
  // The store holds only the anchor, plus the CRL when one is loaded; a failure to build it
  // records the library error.
  if (!param || !store || !context || !X509_VERIFY_PARAM_set_flags(param.get(), flags) ||
      !X509_STORE_set1_param(store.get(), param.get()) ||
      (crl_.isLoaded() && !X509_STORE_add_crl(store.get(), crl_.get())) ||
      !X509_STORE_add_cert(store.get(), anchor->x509_.get())) {
    setLibraryError();
    status_ = VerificationFailed;
    return false;
  }
  // OpenSSL's revocation step is replaced by ignoreRevocationCallback, which lets every chain pass
  // it.
  X509_STORE_set_check_revocation(store.get(), ignoreRevocationCallback);
  // No intermediates are passed, so the chain is only the certificate and the anchor.
  if (!X509_STORE_CTX_init(context.get(), store.get(), x509_.get(), nullptr)) {
    setLibraryError();
    status_ = VerificationFailed;
    return false;
  }
  const int result = X509_verify_cert(context.get());
  if (result == 1) {
    // A success is only remembered with an issuer; without one the result also depends on the
    // current time.
    if (issuer) rememberValidSignature(digest, linkKey);
    status_ = Verified;
    ERR_clear_error();
    return true;
  }
  // A result of 0 is a verification failure with a code from the context. A negative result is
  // recorded from the error queue as a library error.
  if (result == 0) {
    return failWith(X509_STORE_CTX_get_error(context.get()));
  }
  setLibraryError();
  status_ = VerificationFailed;
  return false;
}

// Returns 0 when the signature over digest verifies, 1 when it does not or cannot be prepared, and
// -1 when there is no key. signatureSize is the expected raw size, which also picks the hash;
// signatureLength is the number of bytes at signature.
int Certificate::verifySignature(std::vector<unsigned char>& digest, const unsigned char* signature,
                                 int signatureSize, int signatureLength, bool signatureIsDer) {
  EVP_PKEY* key = x509_ ? X509_get0_pubkey(x509_.get()) : nullptr;
  if (!key) {
    ERR_clear_error();
    return -1;
  }
  // A raw signature needs a positive expected size; a DER one is taken at signatureLength alone.
  if (!signature || signatureLength < 0 || (!signatureIsDer && signatureSize <= 0)) {
    return 1;
  }
  std::vector<unsigned char> der;
  if (signatureIsDer) {
    der.assign(signature, signature + signatureLength);
  } else if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) {
    // Only ECDSA signatures travel as raw r || s; an RSA signature is verified as it is.
    der.assign(signature, signature + std::min(signatureLength, signatureSize));
  } else {
    std::vector<unsigned char> raw(signature, signature + std::min(signatureLength, signatureSize));
    // Example: with size 64 and 63 bytes given, index 0 holds a zero and indexes 1 to 63 hold the
    // signature.
    if (signatureLength < signatureSize) {
      // A short raw signature is placed behind one zero byte in a buffer of the full size.
      raw.assign(static_cast<size_t>(signatureSize), 0);
      std::copy(signature, signature + signatureLength, raw.begin() + 1);
    }
    // The first call's result sizes the buffer. The second call must write exactly that many
    // bytes, or the signature counts as not verified.
    const int length = build_sign_der(nullptr, raw.data(), static_cast<int>(raw.size()));
    if (length <= 0) {
      return 1;
    }
    der.resize(static_cast<size_t>(length));
    if (build_sign_der(der.data(), raw.data(), static_cast<int>(raw.size())) != length) {
      return 1;
    }
  }
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key, nullptr),
                                                                      EVP_PKEY_CTX_free);
  // EVP_PKEY_verify checks digest as given, so the hash chosen from signatureSize must be the one
  // the digest was made with.
  const bool verified = context && EVP_PKEY_verify_init(context.get()) == 1 &&
                        EVP_PKEY_CTX_set_signature_md(context.get(), hashFunctionForSignatureSize(signatureSize)) > 0 &&
                        EVP_PKEY_verify(context.get(), der.data(), der.size(), digest.data(), digest.size()) == 1;
  ERR_clear_error();
  return verified ? 0 : 1;
}

int Certificate::computeSignatureSize() const {
  EVP_PKEY* key = x509_ ? X509_get0_pubkey(x509_.get()) : nullptr;
  if (!key) {
    ERR_clear_error();
    return 0;
  }
  // The expected raw size follows from the key size. EC sizes are twice the key's byte length (521
  // bits → 66 bytes → 132), and RSA sizes equal the modulus bytes (2048 → 256). Any other size, or
  // no key, gives 0.
  switch (EVP_PKEY_get_bits(key)) {
    case 192: return 48;
    case 224: return 56;
    case 256: return 64;
    case 384: return 96;
    case 521: return 132;
    case 1024: return 128;
    case 2048: return 256;
    case 3072: return 384;
    case 4096: return 512;
    default: return 0;
  }
}

// Compares common names only. An empty object counts as root, and so does a certificate whose
// subject and issuer both lack a common name.
bool Certificate::isRoot() const {
  if (!x509_) {
    return true;
  }
  return getSubjectCN() == getIssuerCN();
}

// Example: a t before notBefore answers -1 and sets bound to notBefore; a t after notAfter answers
// 1 with notAfter; inside the period the answer is 0 and bound is untouched.
int Certificate::checkTimes(const Iso22376::DateTime& t, Iso22376::DateTime* bound) const {
  Iso22376::DateTime notBefore;
  Iso22376::DateTime notAfter;
  getNotBefore(&notBefore);
  getNotAfter(&notAfter);
  if (t < notBefore) {
    if (bound) bound->set(notBefore);
    return -1;
  }
  if (t > notAfter) {
    if (bound) bound->set(notAfter);
    return 1;
  }
  return 0;
}

bool Certificate::getRevocationDate(Iso22376::DateTime& date) const {
  // Without a certificate the answer is false; otherwise the stored CRL answers, loaded or not.
  return x509_ && crl_.getRevocationDate(x509_.get(), date);
}

// Takes the first entry of that NID only, as raw bytes; no certificate or no entry gives an empty
// string.
std::string Certificate::nameEntry(bool subject, int nid) const {
  if (!x509_) {
    return std::string();
  }
  X509_NAME* name = subject ? X509_get_subject_name(x509_.get()) : X509_get_issuer_name(x509_.get());
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  return index < 0 ? std::string() : readX509EntryName(name, index);
}

std::string Certificate::getSubjectCN() const { return nameEntry(true, NID_commonName); }
std::string Certificate::getSubjectC() const { return nameEntry(true, NID_countryName); }
std::string Certificate::getSubjectO() const { return nameEntry(true, NID_organizationName); }
std::string Certificate::getSubjectOU() const { return nameEntry(true, NID_organizationalUnitName); }
std::string Certificate::getIssuerCN() const { return nameEntry(false, NID_commonName); }
std::string Certificate::getIssuerC() const { return nameEntry(false, NID_countryName); }
std::string Certificate::getIssuerO() const { return nameEntry(false, NID_organizationName); }
std::string Certificate::getIssuerOU() const { return nameEntry(false, NID_organizationalUnitName); }

std::string Certificate::getSubjectDN() const {
  return x509_ ? printName(X509_get_subject_name(x509_.get())) : std::string();
}

std::string Certificate::getIssuerDN() const {
  return x509_ ? printName(X509_get_issuer_name(x509_.get())) : std::string();
}

bool Certificate::getNotBefore(Iso22376::DateTime* date) const {
  return x509_ && date && asn1TimeToDateTime(X509_get0_notBefore(x509_.get()), *date);
}

bool Certificate::getNotAfter(Iso22376::DateTime* date) const {
  return x509_ && date && asn1TimeToDateTime(X509_get0_notAfter(x509_.get()), *date);
}

// Returns the content bytes of the serial as OpenSSL stores them, or an empty vector without a
// certificate.
std::vector<unsigned char> Certificate::getSerialNumber() const {
  if (!x509_) {
    return {};
  }
  const ASN1_INTEGER* serial = X509_get0_serialNumber(x509_.get());
  const unsigned char* bytes = ASN1_STRING_get0_data(serial);
  return std::vector<unsigned char>(bytes, bytes + ASN1_STRING_length(serial));
}

std::string Certificate::getSerialNumber(char separator) const {
  std::vector<unsigned char> serial = getSerialNumber();
  return formatAsString(serial, separator);
}

std::string Certificate::getSignatureAlgorithmOid() const {
  if (!x509_) {
    return std::string();
  }
  const ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR_get0(&algorithm, nullptr, nullptr, X509_get0_tbs_sigalg(x509_.get()));
  return oid2txt(const_cast<ASN1_OBJECT*>(algorithm));
}

int Certificate::getVersion() const {
  // X509_get_version counts from 0, so a v3 certificate answers 3; 0 means there is no
  // certificate.
  return x509_ ? static_cast<int>(X509_get_version(x509_.get())) + 1 : 0;
}

// Bytes kept for this X509 by keepPublicKeyBytes are reused. Otherwise the key is encoded by two
// i2d_PublicKey calls (measure, then fill), and the result is kept.
std::vector<unsigned char> Certificate::getPublicKey() const {
  std::vector<unsigned char> known;
  if (x509_ && findPublicKeyBytes(x509_.get(), known)) return known;
  EVP_PKEY* key = x509_ ? X509_get0_pubkey(x509_.get()) : nullptr;
  const int length = key ? i2d_PublicKey(key, nullptr) : 0;
  if (length <= 0) {
    ERR_clear_error();
    return {};
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  unsigned char* cursor = bytes.data();
  if (i2d_PublicKey(key, &cursor) != length) {
    ERR_clear_error();
    return {};
  }
  keepPublicKeyBytes(x509_.get(), bytes);
  return bytes;
}

bool Certificate::isCa() const {
  return x509_ && (X509_get_extension_flags(x509_.get()) & EXFLAG_CA) != 0;
}

uint32_t Certificate::getKeyUsage() const {
  return x509_ ? X509_get_key_usage(x509_.get()) : 0;
}

bool Certificate::getData(std::vector<unsigned char>& data) const {
  // The first i2d_X509 call only measures; the second writes behind a cursor that i2d advances.
  const int length = x509_ ? i2d_X509(x509_.get(), nullptr) : 0;
  if (length <= 0) {
    return false;
  }
  data.resize(static_cast<size_t>(length));
  unsigned char* cursor = data.data();
  return i2d_X509(x509_.get(), &cursor) == length;
}

// Chains compare certificates by this digest over and over; the certificate never changes
// once taken, so it is computed once.
std::string Certificate::computeSha256() const {
  // An empty digest is not cached, so a failed encoding is tried again on the next call.
  if (sha256_.empty()) {
    std::vector<unsigned char> der;
    if (getData(der)) sha256_ = korvTavroCpp::computeSha256(der);
  }
  return sha256_;
}

// The certificate's DER is kept as it was read, and its trust settings are encoded behind it:
// the digest covers everything that OpenSSL's verification of this certificate reads.
std::string Certificate::computeExactSha256() const {
  // This stays empty without a certificate, and a failed encoding is tried again on the next call.
  if (exactSha256_.empty() && x509_) {
    const int length = i2d_X509_AUX(x509_.get(), nullptr);
    if (length > 0) {
      std::vector<unsigned char> bytes(static_cast<size_t>(length));
      unsigned char* cursor = bytes.data();
      if (i2d_X509_AUX(x509_.get(), &cursor) == length) exactSha256_ = korvTavroCpp::computeSha256(bytes);
    }
    ERR_clear_error();
  }
  return exactSha256_;
}

const std::string& Certificate::getLink() {
  // Without a link set, the certificate's DER digest serves as its link; setLink(nullptr) or an
  // empty link brings that default back at the next call.
  if (link_.empty()) {
    link_ = computeSha256();
  }
  return link_;
}

void Certificate::setLink(const char* link) {
  link_ = link ? link : "";
}

void Certificate::setLink(const std::string& link) {
  link_ = link;
}

int Certificate::getAuthorityInformationAccessListSize() const {
  return static_cast<int>(authorityInformationAccess_.size());
}

std::string Certificate::getAuthorityInformationAccessUri(int index) const {
  return itemAt(authorityInformationAccess_, index);
}

int Certificate::getCrlDistributionPointsSize() const {
  return static_cast<int>(crlDistributionPoints_.size());
}

std::string Certificate::getCrlDistributionPointsUri(int index) const {
  return itemAt(crlDistributionPoints_, index);
}

int Certificate::getPoliciesSize() const {
  return static_cast<int>(policies_.size());
}

std::string Certificate::getPolicies(int index) const {
  return itemAt(policies_, index);
}

bool Certificate::getPoliciesOid(std::vector<std::string>& oids) const {
  // Always succeeds, and copies the policy OIDs in certificate order.
  oids = policies_;
  return true;
}

int Certificate::getUsageListSize() const {
  return static_cast<int>(authorizedUsages_.size());
}

std::vector<unsigned char> Certificate::getUsageUUID(int index) const {
  // Each usage is the raw content of one OCTET STRING from the authorized usage extension.
  return itemAt(authorizedUsages_, index);
}

int Certificate::getExtensionCount() const {
  return x509_ ? X509_get_ext_count(x509_.get()) : 0;
}

// The value is the extension's raw DER content and is not decoded. An index outside 0..count-1, or
// a null target, answers false.
bool Certificate::getExtension(int index, CertificateExtension* extension) const {
  if (!extension || index < 0 || index >= getExtensionCount()) {
    return false;
  }
  X509_EXTENSION* source = X509_get_ext(x509_.get(), index);
  if (!source) {
    return false;
  }
  extension->setOid(oid2txt(X509_EXTENSION_get_object(source)).c_str());
  extension->setCritical(X509_EXTENSION_get_critical(source) > 0);
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(source);
  extension->setValue(ASN1_STRING_get0_data(value), ASN1_STRING_length(value));
  return true;
}

// verify installs this as the store's revocation step; answering 1 lets verification go on as
// though revocation passed.
int ignoreRevocationCallback(X509_STORE_CTX*) {
  return 1;
}

std::string oid2txt(ASN1_OBJECT* object) {
  // The first call measures the dotted numeric text. The string gets one more byte for the
  // terminator OBJ_obj2txt writes, then is cut to length.
  const int length = object ? OBJ_obj2txt(nullptr, 0, object, 1) : 0;
  if (length <= 0) {
    return std::string();
  }
  std::string text(static_cast<size_t>(length) + 1, '\0');
  OBJ_obj2txt(&text[0], length + 1, object, 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string readX509EntryName(X509_NAME* name, int index) {
  X509_NAME_ENTRY* entry = name ? X509_NAME_get_entry(name, index) : nullptr;
  return entry ? asn1StringBytes(X509_NAME_ENTRY_get_data(entry)) : std::string();
}

// Gives lowercase hex, 64 characters for SHA-256; a negative length, null data with a length or a
// failed digest gives an empty string. Null data with length 0 is hashed as empty input through a
// dummy address.
std::string computeSha256(const unsigned char* data, int length) {
  static const unsigned char nothing = 0;
  if (length < 0 || (!data && length > 0)) {
    return std::string();
  }
  // Fetched once: an implicit fetch on every call takes the provider's locks, which threads
  // hashing many documents then wait on.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  if (!EVP_Digest(data ? data : &nothing, static_cast<size_t>(length), digest, &digestLength,
                  sha256 != nullptr ? sha256 : EVP_sha256(), nullptr)) {
    ERR_clear_error();
    return std::string();
  }
  static const char digits[] = "0123456789abcdef";
  std::string hex(digestLength * 2, '0');
  for (unsigned int i = 0; i < digestLength; ++i) {
    hex[2 * i] = digits[digest[i] >> 4];
    hex[2 * i + 1] = digits[digest[i] & 0x0f];
  }
  return hex;
}

std::string computeSha256(const std::vector<unsigned char>& data) {
  // Sizes above INT_MAX give an empty string instead of a cut length.
  return data.size() > INT_MAX ? std::string() : computeSha256(data.data(), static_cast<int>(data.size()));
}

std::string computeSha256(const std::string& text) {
  return text.size() > INT_MAX ? std::string()
                               : computeSha256(reinterpret_cast<const unsigned char*>(text.data()),
                                               static_cast<int>(text.size()));
}

// Consumes the BIO to count, clears the end-of-input error the last read leaves, then rewinds; a
// memory BIO made by BIO_new_mem_buf goes back to its first byte.
int countPemCertificates(BIO* bio) {
  if (!bio) {
    return 0;
  }
  int count = 0;
  while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_free(certificate);
    ++count;
  }
  ERR_clear_error();
  BIO_reset(bio);
  return count;
}

// Example: 56 → SHA-224, 64 and 96 → SHA-256, 132 or 256 → SHA-512; sizes below 48 also get
// SHA-512.
const EVP_MD* hashFunctionForSignatureSize(int signatureSize) {
  if (signatureSize >= 48 && signatureSize <= 63) {
    return EVP_sha224();
  }
  if (signatureSize >= 64 && signatureSize <= 131) {
    return EVP_sha256();
  }
  return EVP_sha512();
}

std::string get_hash_function_str(int signatureSize) {
  // Gives the short name of the chosen digest, e.g. SHA256 for a size of 64.
  return OBJ_nid2sn(EVP_MD_get_type(hashFunctionForSignatureSize(signatureSize)));
}

// The tm is in UTC as ASN1_TIME_to_tm fills it; a null or unparsable time leaves date unchanged
// and answers false.
bool asn1TimeToDateTime(const ASN1_TIME* time, Iso22376::DateTime& date) {
  struct tm utc = {};
  if (!time || ASN1_TIME_to_tm(time, &utc) != 1) {
    ERR_clear_error();
    return false;
  }
  date.set(&utc);
  return true;
}

// Three codes get fixed texts whatever their kind. Other verification codes get OpenSSL's
// verification text, and library codes get the packed error text, which ERR_error_string_n cuts to
// the 256-byte buffer.
std::string openSslErrorText(unsigned long code, bool verificationError) {
  switch (code) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return "certificate has expired";
    case X509_V_ERR_CRL_HAS_EXPIRED: return "CRL has expired";
    case X509_V_ERR_CERT_REVOKED: return "certificate revoked";
    default: break;
  }
  if (verificationError) {
    return X509_verify_cert_error_string(static_cast<long>(code));
  }
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace korvTavroCpp
