/*
 * Crl wraps an OpenSSL X509_CRL: it loads one from DER or PEM bytes, checks its signature against
 * an issuer, tells whether it can cover a given certificate, orders two editions of a CRL and
 * reads the revocation entry of a certificate. Each parse is kept in a shared store keyed by the
 * SHA-256 of the input bytes, and each verified signature is remembered by the digests of the CRL
 * and issuer, so repeats skip that work. The calls must come in order: loadCrl, then verify or
 * isSignedBy, because getRevocation and getRevocationDate refuse a CRL that is not verified.
 * Copies share one X509_CRL through its reference count.
 */
#include "trust/Crl.h"

#include "iso22376/DateTime.h"
#include "trust/Certificate.h"
#include "trust/KeptStore.h"
#include "trust/VerifiedSignatures.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <climits>

namespace korvTavroCpp {

namespace {

// A CRL decoded from some bytes, with the digest of its DER under which its signature is kept.
struct ParsedCrl {
  // This holds its own reference to the CRL, taken with X509_CRL_up_ref, so the store and each Crl
  // that shares the CRL free it independently.
  std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> crl{nullptr, X509_CRL_free};
  // Raw SHA-256 bytes of the DER, not hex; this is the key of the remembered signatures.
  std::string digest;
  // Kept so that a load from the store need not scan the entries again.
  std::string entriesGap;
};

// Allocated once and never deleted, so the store stays usable during static destruction.
KeptStore<ParsedCrl>& parsedCrls() {
  static auto* instance = new KeptStore<ParsedCrl>(64);
  return *instance;
}

// Returns the raw digest bytes, or an empty string when OpenSSL fails; isSignedBy tries again if
// it finds the digest empty.
std::string derDigest(X509_CRL* crl) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  return X509_CRL_digest(crl, EVP_sha256(), digest, &digestLength) == 1
             ? std::string(reinterpret_cast<const char*>(digest), digestLength)
             : std::string();
}

// The RFC 5280 CRLReason names by code (7 is unused).
const char* const kReasonNames[] = {"unspecified",  "keyCompromise",        "cACompromise",    "affiliationChanged",
                                    "superseded",   "cessationOfOperation", "certificateHold", "unknown",
                                    "removeFromCRL", "privilegeWithdrawn",  "aACompromise"};

// Reads an extension of a CRL entry: false when it is present but cannot be read (given twice
// or malformed); value null when absent.
template <typename T>
bool readEntryExtension(X509_REVOKED* entry, int nid, std::unique_ptr<T, void (*)(T*)>& value) {
  // X509_REVOKED_get_ext_d2i leaves critical at -1 when the extension is absent, sets it to -2
  // when the extension appears more than once, and otherwise returns null only when decoding
  // failed; so a null result with critical not -1 is unreadable.
  int critical = -1;
  value.reset(static_cast<T*>(X509_REVOKED_get_ext_d2i(entry, nid, &critical, nullptr)));
  return value != nullptr || critical == -1;
}

using Enumerated = std::unique_ptr<ASN1_ENUMERATED, void (*)(ASN1_ENUMERATED*)>;
using GeneralizedTime = std::unique_ptr<ASN1_GENERALIZEDTIME, void (*)(ASN1_GENERALIZEDTIME*)>;

bool readReason(X509_REVOKED* entry, Enumerated& reason) {
  return readEntryExtension(entry, NID_crl_reason, reason);
}

bool readInvalidity(X509_REVOKED* entry, GeneralizedTime& invalidity) {
  return readEntryExtension(entry, NID_invalidity_date, invalidity);
}

// Why an entry makes the CRL unusable; empty when it does not.
std::string entryGap(X509_REVOKED* entry) {
  // Any critical entry extension refuses the CRL, even a reason code or invalidity date marked
  // critical.
  const STACK_OF(X509_EXTENSION)* extensions = X509_REVOKED_get0_extensions(entry);
  for (int i = 0; i < sk_X509_EXTENSION_num(extensions); ++i) {
    if (X509_EXTENSION_get_critical(sk_X509_EXTENSION_value(extensions, i)) != 0) {
      return "critical entry extension";
    }
  }
  // The values are decoded only to prove they are readable and are freed at the end of the scope.
  Enumerated reason(nullptr, ASN1_ENUMERATED_free);
  if (!readReason(entry, reason)) return "unreadable reason code";
  GeneralizedTime invalidity(nullptr, ASN1_GENERALIZEDTIME_free);
  if (!readInvalidity(entry, invalidity)) return "unreadable invalidity date";
  return std::string();
}

// Why one of the CRL's entries makes it unusable; empty when none does.
std::string entriesGap(X509_CRL* crl) {
  // An empty CRL may have no entry stack; sk_X509_REVOKED_num then gives -1 and the loop does not
  // run.
  STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(crl);
  for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i) {
    // The first entry with a gap decides the answer.
    std::string gap = entryGap(sk_X509_REVOKED_value(entries, i));
    if (!gap.empty()) return gap;
  }
  return std::string();
}

// Whether the distribution point names one of the certificate's own addresses.
bool namesDistributionPointOf(const GENERAL_NAMES* names, const Certificate& certificate) {
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    // Only URI names are compared, as exact, case-sensitive strings against every distribution
    // point of the certificate.
    if (name->type != GEN_URI) continue;
    const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
    const std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                           static_cast<size_t>(ASN1_STRING_length(uri)));
    for (int point = 0; point < certificate.getCrlDistributionPointsSize(); ++point) {
      if (certificate.getCrlDistributionPointsUri(point) == text) return true;
    }
  }
  return false;
}

std::string distributionPointGap(X509_CRL* crl, const Certificate& certificate) {
  int critical = -1;
  std::unique_ptr<ISSUING_DIST_POINT, decltype(&ISSUING_DIST_POINT_free)> idp(
      static_cast<ISSUING_DIST_POINT*>(X509_CRL_get_ext_d2i(crl, NID_issuing_distribution_point, &critical, nullptr)),
      ISSUING_DIST_POINT_free);
  // An absent issuing distribution point means a full CRL with no limits; one that is present but
  // cannot be decoded refuses the CRL.
  if (!idp) return critical == -1 ? std::string() : "unreadable issuing distribution point";
  if (idp->indirectCRL) return "indirect CRL";
  if (idp->onlysomereasons != nullptr) return "only some reasons";
  if (idp->onlyattr) return "attribute certificates only";
  // Both flags together cannot be satisfied by any certificate.
  if (idp->onlyuser && idp->onlyCA) return "both user and CA certificates only";
  if (idp->onlyuser && certificate.isCa()) return "user certificates only, and this is a CA";
  if (idp->onlyCA && !certificate.isCa()) return "CA certificates only, and this is no CA";
  // With no distribution point named, the scope limits checked above are all that apply.
  if (idp->distpoint == nullptr) return std::string();
  // Type 0 is a full name, a list of general names; type 1 names the point relative to the CRL
  // issuer and is not handled.
  if (idp->distpoint->type != 0) return "distribution point named relative to the issuer";
  if (!namesDistributionPointOf(idp->distpoint->name.fullname, certificate)) {
    return "distribution point not one of the certificate's";
  }
  return std::string();
}

}  // namespace

bool Crl::Revocation::isCompromise() const {
  // The three reasons that mean a private key or an authority was compromised.
  return reason == CRL_REASON_KEY_COMPROMISE || reason == CRL_REASON_CA_COMPROMISE ||
         reason == CRL_REASON_AA_COMPROMISE;
}

Iso22376::DateTime Crl::Revocation::effectiveDate() const {
  // Example: revoked on 10 March with an invalidity date of 2 March gives 2 March; an invalidity
  // date that is invalid, or not earlier than the revocation date, is ignored.
  return invalidity.isDateValid() && invalidity < date ? invalidity : date;
}

const char* Crl::reasonName(int reason) {
  // A negative code gives "unspecified", and a code above 10 gives "unknown", as code 7 does
  // through the table.
  if (reason < 0) return kReasonNames[0];
  return reason < static_cast<int>(sizeof kReasonNames / sizeof kReasonNames[0]) ? kReasonNames[reason] : "unknown";
}

// Empty means the CRL can answer for this certificate; the checks run in this order: not loaded,
// delta CRL, critical CRL extension, unusable entry, then the issuing distribution point.
std::string Crl::coverageGap(const Certificate& certificate) const {
  if (!crl_) return "not loaded";
  X509_CRL* crl = crl_.get();
  if (X509_CRL_get_ext_by_NID(crl, NID_delta_crl, -1) >= 0) return "delta CRL";
  for (int i = 0; i < X509_CRL_get_ext_count(crl); ++i) {
    X509_EXTENSION* extension = X509_CRL_get_ext(crl, i);
    // The issuing distribution point may be critical because distributionPointGap reads and checks
    // it.
    if (X509_EXTENSION_get_critical(extension) != 0 &&
        OBJ_obj2nid(X509_EXTENSION_get_object(extension)) != NID_issuing_distribution_point) {
      return "critical extension " + oid2txt(X509_EXTENSION_get_object(extension));
    }
  }
  if (!entriesGap_.empty()) return entriesGap_;
  const std::string gap = distributionPointGap(crl, certificate);
  // Decoding the issuing distribution point can leave entries on the OpenSSL error queue.
  ERR_clear_error();
  return gap;
}

void Crl::forgetParsedCrls() { parsedCrls().clear(); }

Crl::Crl() : crl_(nullptr, X509_CRL_free) {}

// crl_ is given its deleter first, so the assignment below can reset it.
Crl::Crl(const Crl& other) : crl_(nullptr, X509_CRL_free) {
  *this = other;
}

// The CRL is shared by reference count, not copied; address_ and lastError_ keep the values of
// this object.
Crl& Crl::operator=(const Crl& other) {
  if (this != &other) {
    X509_CRL* shared = other.crl_.get();
    if (shared) {
      X509_CRL_up_ref(shared);
    }
    crl_.reset(shared);
    verified_ = other.verified_;
    digest_ = other.digest_;
    entriesGap_ = other.entriesGap_;
  }
  return *this;
}

bool Crl::loadCrl(const unsigned char* data, unsigned long length) {
  lastError_ = 0;
  // destroy also clears verified_, so every load, even one from the store, must be verified again.
  destroy();
  ERR_clear_error();
  // Longer input cannot be passed to the int-length calls below.
  if (!data || length > INT_MAX) {
    ERR_raise(ERR_LIB_X509, ERR_R_PASSED_INVALID_ARGUMENT);
    lastError_ = ERR_get_error();
    return false;
  }
  // The key is the digest of the input bytes, so the same CRL read once as PEM and once as DER
  // takes two entries in the store.
  const std::string bytesDigest = computeSha256(data, static_cast<int>(length));
  if (const std::shared_ptr<const ParsedCrl> kept = parsedCrls().find(bytesDigest)) {
    X509_CRL_up_ref(kept->crl.get());
    crl_.reset(kept->crl.get());
    digest_ = kept->digest;
    entriesGap_ = kept->entriesGap;
    return true;
  }
  const unsigned char* cursor = data;
  // DER is tried first; if that fails, its errors are cleared and the same bytes are read as PEM,
  // so lastError_ reports the PEM failure.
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
  // Used by isSignedBy as the signature key and by standingAgainst to spot the same document.
  digest_ = derDigest(crl_.get());
  entriesGap_ = entriesGap(crl_.get());
  // A look-up sorts the revoked entries once; done here, before other threads share the CRL.
  X509_REVOKED* none = nullptr;
  std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)> serial(ASN1_INTEGER_new(), ASN1_INTEGER_free);
  // The serial is empty and the result is dropped; only the sort of the entries is wanted.
  if (serial) X509_CRL_get0_by_serial(crl_.get(), &none, serial.get());
  ERR_clear_error();
  auto kept = std::make_shared<ParsedCrl>();
  // The store takes its own reference, so the CRL outlives this object.
  X509_CRL_up_ref(crl_.get());
  kept->crl.reset(crl_.get());
  kept->digest = digest_;
  kept->entriesGap = entriesGap_;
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
  entriesGap_.clear();
  verified_ = false;
  lastError_ = 0;
}

// The issuer must have a public key and a subject equal to the CRL's issuer name; the signature
// itself is checked only when the pair of digests is not remembered, and is remembered on success.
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
  // Left on the queue for verify to record in lastError_.
  ERR_raise(ERR_LIB_X509, X509_R_CRL_VERIFY_FAILURE);
  return false;
}

// When the signature fails, the CRL is dropped, so isLoaded then answers false and every later
// look-up fails.
bool Crl::verify(const Certificate& issuer) {
  if (!crl_) {
    return false;
  }
  if (verified_ || isSignedBy(issuer)) {
    return true;
  }
  crl_.reset();
  digest_.clear();
  entriesGap_.clear();
  lastError_ = ERR_get_error();
  ERR_clear_error();
  return false;
}

bool Crl::isVerified() const {
  return crl_ && verified_;
}

// False when there is no CRL, no nextUpdate field, or the time cannot be converted.
bool Crl::getNextUpdate(Iso22376::DateTime& date) const {
  if (!crl_) {
    return false;
  }
  const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl_.get());
  return next && asn1TimeToDateTime(next, date);
}

bool Crl::getThisUpdate(Iso22376::DateTime& date) const {
  if (!crl_) {
    return false;
  }
  const ASN1_TIME* last = X509_CRL_get0_lastUpdate(crl_.get());
  return last && asn1TimeToDateTime(last, date);
}

namespace {

using Integer = std::unique_ptr<ASN1_INTEGER, decltype(&ASN1_INTEGER_free)>;

// Null when the CRL number is absent or unreadable; errors from the decode are cleared.
Integer crlNumber(X509_CRL* crl) {
  Integer number(static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl, NID_crl_number, nullptr, nullptr)),
                 ASN1_INTEGER_free);
  ERR_clear_error();
  return number;
}

// The DER of the CRL's issuing distribution point extension value; empty without one.
std::string scopeOf(X509_CRL* crl) {
  // The extension value's DER is compared byte for byte by hasSameScope; two CRLs without the
  // extension both give an empty string and so count as the same scope.
  const int at = X509_CRL_get_ext_by_NID(crl, NID_issuing_distribution_point, -1);
  if (at < 0) return std::string();
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_CRL_get_ext(crl, at));
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                     static_cast<size_t>(ASN1_STRING_length(value)));
}

}  // namespace

// The later thisUpdate wins; when the times are equal, the larger CRL number wins, and the answer
// is false if either CRL lacks a number.
bool Crl::isLaterThan(const Crl& other) const {
  if (!crl_ || !other.crl_) return false;
  const ASN1_TIME* mine = X509_CRL_get0_lastUpdate(crl_.get());
  const ASN1_TIME* theirs = X509_CRL_get0_lastUpdate(other.crl_.get());
  if (mine == nullptr || theirs == nullptr) return false;
  const int order = ASN1_TIME_compare(mine, theirs);
  if (order != 0) return order > 0;
  const Integer myNumber = crlNumber(crl_.get());
  const Integer theirNumber = crlNumber(other.crl_.get());
  return myNumber && theirNumber && ASN1_INTEGER_cmp(myNumber.get(), theirNumber.get()) > 0;
}

// Explains why this CRL is not later than the other: the dates when their string forms differ, or
// else the CRL numbers; a date that cannot be read stays at the DateTime default.
std::string Crl::describeOrder(const Crl& later) const {
  Iso22376::DateTime mine;
  Iso22376::DateTime theirs;
  getThisUpdate(mine);
  later.getThisUpdate(theirs);
  if (mine.toString() != theirs.toString()) return "this update " + mine.toString() + " < " + theirs.toString();
  auto number = [](const Crl& crl) {
    const Integer value = crl.crl_ ? crlNumber(crl.crl_.get()) : Integer(nullptr, ASN1_INTEGER_free);
    std::string text = "(none)";
    // The number is printed in decimal, or as "(none)" when absent or when a conversion fails.
    BIGNUM* big = value ? ASN1_INTEGER_to_BN(value.get(), nullptr) : nullptr;
    char* decimal = big != nullptr ? BN_bn2dec(big) : nullptr;
    if (decimal != nullptr) text = decimal;
    OPENSSL_free(decimal);
    BN_free(big);
    return text;
  };
  return "CRL number " + number(*this) + " < " + number(later);
}

bool Crl::hasSameScope(const Crl& other) const {
  return crl_ && other.crl_ && scopeOf(crl_.get()) == scopeOf(other.crl_.get());
}

// Example: equal thisUpdate times, the same scope and numbers 12 and 11 give Later; equal numbers
// with different DER give SameEdition; ASN1_TIME_compare gives -2 when it cannot compare, and that
// gives NotLater.
Crl::Standing Crl::standingAgainst(const Crl& inHand) const {
  if (!crl_ || !inHand.crl_) return Standing::NotLater;
  if (!digest_.empty() && digest_ == inHand.digest_) return Standing::SameDocument;
  const ASN1_TIME* mine = X509_CRL_get0_lastUpdate(crl_.get());
  const ASN1_TIME* theirs = X509_CRL_get0_lastUpdate(inHand.crl_.get());
  if (mine == nullptr || theirs == nullptr) return Standing::NotLater;
  const int order = ASN1_TIME_compare(mine, theirs);
  if (order == -2) return Standing::NotLater;
  if (order != 0) return order > 0 ? Standing::Later : Standing::Older;
  if (!hasSameScope(inHand)) return Standing::NotLater;
  const Integer myNumber = crlNumber(crl_.get());
  const Integer theirNumber = crlNumber(inHand.crl_.get());
  if (!myNumber || !theirNumber) return Standing::NotLater;
  const int numbers = ASN1_INTEGER_cmp(myNumber.get(), theirNumber.get());
  if (numbers == 0) return Standing::SameEdition;
  return numbers > 0 ? Standing::Later : Standing::Older;
}

bool Crl::getRevocationDate(x509_st* certificate, Iso22376::DateTime& date) const {
  if (!isVerified() || !certificate) {
    return false;
  }
  X509_REVOKED* revoked = nullptr;
  // X509_CRL_get0_by_cert matches the serial number and issuer name; it returns 2 for an entry
  // with the reason removeFromCRL, which is treated here as not revoked.
  if (X509_CRL_get0_by_cert(crl_.get(), &revoked, certificate) != 1 || !revoked) {
    return false;
  }
  return asn1TimeToDateTime(X509_REVOKED_get0_revocationDate(revoked), date);
}

bool Crl::getRevocation(x509_st* certificate, Revocation& revocation) const {
  if (!isVerified() || !certificate) {
    return false;
  }
  X509_REVOKED* entry = nullptr;
  if (X509_CRL_get0_by_cert(crl_.get(), &entry, certificate) != 1 || !entry) {
    return false;
  }
  // Reset so that fields from an earlier call do not carry over.
  revocation = Revocation();
  if (!asn1TimeToDateTime(X509_REVOKED_get0_revocationDate(entry), revocation.date)) return false;
  Enumerated reason(nullptr, ASN1_ENUMERATED_free);
  // An unreadable reason leaves the reason as Revocation() sets it; entriesGap has already flagged
  // such a CRL through coverageGap.
  if (readReason(entry, reason) && reason) revocation.reason = static_cast<int>(ASN1_ENUMERATED_get(reason.get()));
  GeneralizedTime invalidity(nullptr, ASN1_GENERALIZEDTIME_free);
  if (readInvalidity(entry, invalidity) && invalidity) asn1TimeToDateTime(invalidity.get(), revocation.invalidity);
  ERR_clear_error();
  return true;
}

unsigned long Crl::getLastErrorCode() const {
  return lastError_;
}

std::string Crl::getLastError() const {
  // Renders the code that the last load or verify recorded.
  return openSslErrorText(lastError_, false);
}

// The pointer stays owned by this Crl and is valid only while the Crl holds it.
X509_CRL* Crl::get() const {
  return crl_.get();
}

}  // namespace korvTavroCpp
