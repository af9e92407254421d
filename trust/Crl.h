// One certificate revocation list, shared by reference count between copies.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "iso22376/DateTime.h"

namespace korvTavroCpp {

class Certificate;

class Crl {
 public:
  // What an entry of the CRL says of one certificate.
  struct Revocation {
    Iso22376::DateTime date;        // the entry's revocation date
    Iso22376::DateTime invalidity;  // its invalidity date; unset when it gives none
    int reason = -1;                // its reason code (RFC 5280 CRLReason); -1 when it gives none

    // keyCompromise, cACompromise or aACompromise: the key may be in other hands.
    bool isCompromise() const;
    // The date from which the certificate counts as revoked: the invalidity date when earlier.
    Iso22376::DateTime effectiveDate() const;
  };

  // The RFC 5280 name of a reason code; "unspecified" for -1 (no reason given).
  static const char* reasonName(int reason);

  Crl();
  // Copies share the OpenSSL CRL (and whether it was verified); address and last error stay behind.
  Crl(const Crl& other);
  Crl& operator=(const Crl& other);

  // DER first, else PEM. Drops the CRL held before. Bytes decoded before in this process give
  // the CRL decoded then, shared read-only.
  bool loadCrl(const unsigned char* data, unsigned long length);
  bool loadCrl(std::vector<unsigned char>& data);
  bool isLoaded() const;
  void setUrl(const std::string& url);
  const std::string& getUrl() const;
  void destroy();

  // Checks that the CRL was issued and signed by `issuer` (its subject is the CRL's issuer name and
  // its key verifies the CRL's signature). A CRL that fails is dropped as if it had not parsed,
  // with the reason as last error. Revocation dates are read only from a verified CRL.
  bool verify(const Certificate& issuer);
  // The same check without dropping the CRL when it fails, for trying several candidates; a
  // success marks the CRL verified.
  bool isSignedBy(const Certificate& issuer);
  bool isVerified() const;

  bool getNextUpdate(Iso22376::DateTime& date) const;
  bool getThisUpdate(Iso22376::DateTime& date) const;
  // Whether this CRL was issued after other: a later this-update, or the same one and a higher
  // CRL number. Two CRLs that cannot be told apart so are neither later than the other.
  bool isLaterThan(const Crl& other) const;
  // How this CRL stands against a later one, in a few words: "this update <date> < <date>", or
  // with the same this-update "CRL number <n> < <m>".
  std::string describeOrder(const Crl& later) const;
  // Whether both answer for the same certificates of their issuer: the same issuing
  // distribution point (byte for byte), or none on either.
  bool hasSameScope(const Crl& other) const;
  // How this CRL, a refresh, stands against the CRL in hand. It is later by its this-update,
  // then, within one scope, by its CRL number: across scopes only the this-update tells, since
  // each CRL that covers a certificate speaks of it. The same DER is the same document; the same
  // this-update and CRL number in one scope with other content is another edition of it.
  enum class Standing { Later, SameDocument, Older, SameEdition, NotLater };
  Standing standingAgainst(const Crl& inHand) const;
  // Empties the decoded CRLs kept by their bytes (part of the internal reset forgetValidDocuments).
  static void forgetParsedCrls();
  // The revocation date of `certificate` when this verified CRL lists it.
  bool getRevocationDate(x509_st* certificate, Iso22376::DateTime& date) const;
  // The entry of `certificate` when this verified CRL lists it as revoked (an entry that
  // removes it from the list is no revocation).
  bool getRevocation(x509_st* certificate, Revocation& revocation) const;
  // Why this CRL cannot answer for `certificate`, in a few words; empty when it covers it. It
  // covers it only when it is complete (no delta), carries no critical extension but the
  // issuing distribution point, no critical entry extension and no unreadable reason or
  // invalidity date, and its issuing distribution point, when given, scopes it to all
  // certificates of its issuer or to the kind of this one (CA or not), with a name that is one
  // of the certificate's own distribution point addresses, byte for byte.
  std::string coverageGap(const Certificate& certificate) const;
  unsigned long getLastErrorCode() const;
  std::string getLastError() const;
  X509_CRL* get() const;

 private:
  std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> crl_;
  unsigned long lastError_ = 0;
  std::string address_;
  bool verified_ = false;
  std::string digest_;  // SHA-256 of the CRL's DER (X509_CRL_digest), empty until computed
  // Why one of its entries makes the CRL unusable, empty when none does: the entries are walked
  // once per decoded CRL, not at every look-up (a CRL may list many thousands).
  std::string entriesGap_;
};

}  // namespace korvTavroCpp
