// The certification path of one signer certificate, built and checked on behalf of one seal:
// issuers fetched from authority information access addresses or from a directory of
// certification authorities keyed by common name, CRLs fetched, verified with their issuer and
// checked for freshness, every link verified and recorded in the seal's download cache.
//
// Hardening decisions, stated here where a reader looks first:
// - A chain holds at most maxChainLength certificates; a certificate that comes back a second
//   time (an issuer loop) ends the walk with -8016.
// - The path is built one link at a time: an issuer candidate (from an authority information
//   access address or the CA directory) is taken only once the certificate below verifies
//   under its key, and only then are the candidate's own addresses followed; a candidate that
//   fails is dropped and the next address tried. CRLs are fetched only once every link,
//   the top's own signature included, has verified.
// - A CRL counts for a certificate only when that certificate's issuer (the next certificate
//   of the path; the top for its own CRL) issued and signed it, with cRLSign where its key
//   usage is given; any other is refused with -8016. It must also cover the certificate
//   (Crl::coverageGap: complete, no critical extension it does not read, an issuing
//   distribution point that includes it); one that does not is logged and left aside, and a
//   certificate with distribution points none of whose CRLs covers it fails with -8016.
//   Revocation is read from the covering CRLs only. A revocation for any reason but
//   certificateHold stands in whichever CRL lists it (revocation is permanent); a hold that a
//   later CRL of the same issuer and scope no longer lists was released, and counts only at a
//   time it was proven in force (getRevocation).
// - Of several distribution points, one that gives a fresh covering CRL is enough; the others
//   (a stale, foreign, unparsable or not covering CRL, a download error) are warnings, and a
//   revocation in any CRL taken counts, a stale one included (dowloadCrl). A CRL in hand past
//   its next update whose refresh cannot be had or used stays a stale CRL, a fault.
// - Never back in time: a refresh replaces the CRL in hand only once it passed the checks of any
//   CRL (it loads, its issuer signed it, it covers the certificate) and is strictly later
//   (Crl::standingAgainst: across scopes by its this-update alone). A refused refresh is a
//   warning that names its fault, proves nothing against the chain and is put back: the CRL in
//   hand stays the address's answer for the verification. A CRL that a refresh replaced still
//   counts for revocation, for every chain of the verification (DownloadCache::replacedCrls).
// - Every CRL of the path that can be had is read before anything is judged; a CRL that could
//   not be fetched leaves the check failed as "could not be had" (onlyCrlsMissing), but the
//   checks on the path as a whole still run and any fault they prove replaces that failure.
//   A key compromise listed by a CRL read is the failure before a stale or foreign CRL.
// - An answer that is not what was asked for (bytes at a CRL or issuer address that do not load
//   as a CRL or a certificate: an HTML page, nothing, garbage) is a document that could not be
//   had, named by its address; the signer's own certificate too, when the address it came from
//   is given. What loads and is wrong (a CRL of another issuer, a stale one, an issuer that does
//   not verify the certificate, named with the address it came from) stays a fault. With an
//   issuer that could not be had, the CRLs of the certificates below it are read from the
//   issuers in hand, and what they prove wrong is the fault it would be with the issuer had.
// - An issuer address may answer a certs-only PKCS#7 (DER or PEM): the certificate in it whose
//   subject is the child's issuer name and that issued the child is the issuer; one of that name
//   that does not is the fault it would be answered alone; a bundle without any is a document
//   not had. The bytes answered at an address stay as answered for every chain of the
//   verification: a verified link is recorded beside them, under the certificate's digest with
//   its own DER. Links are recorded as verified only when every CRL was had, and a cached path
//   is taken only with a CRL in the cache for each certificate that names one.
// - The whole path is validated at once against the anchor its user trusts (validatePath).
// - Governance documents can require that the chain's top be a certificate of the CA
//   directory, compared by DER (setRequireDirectoryAnchor / checkDirectoryAnchor).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ResourceCallbackArgs.h"
#include "core/SigningWindow.h"
#include "iso22376/Manifest.h"
#include "trust/Certificate.h"
#include "trust/Crl.h"

namespace Iso22376 {
class DateTime;
class Log;
}  // namespace Iso22376

namespace korvTavroCpp {

class Tavro;
class ResourceCallbackArgs;
class CertificateExtension;

class CertificationChain {
 public:
  // One entry of the CA directory: the address of the CA's certificate, or its bytes.
  struct CertificatsUriItem {
    std::string name;
    std::string uriOrData;
    bool isUri = false;

    CertificatsUriItem() = default;
    CertificatsUriItem(const std::string& caName, const std::string& address)
        : name(caName), uriOrData(address), isUri(true) {}
    CertificatsUriItem(const std::string& caName, const std::string& data, bool uri)
        : name(caName), uriOrData(data), isUri(uri) {}
    CertificatsUriItem(const std::string& caName, const std::vector<unsigned char>& data)
        : name(caName), uriOrData(data.begin(), data.end()), isUri(false) {}
  };

  // A CRL that verified, with the certificate it was verified with.
  struct VerifiedCrl {
    Crl crl;
    std::string address;
    std::string issuerSha256;       // SHA-256 of the verifying certificate's DER
    std::string certificateSha256;  // SHA-256 of the DER of the certificate it covers
  };

  static constexpr int maxChainLength = 10;

  explicit CertificationChain(Tavro& seal);
  CertificationChain(const CertificationChain&) = delete;
  CertificationChain& operator=(const CertificationChain&) = delete;

  // ---- Setup
  // Empties the certificate list and the verified CRLs, resets the period; directories stay.
  void clear();
  void setRevocationInfoValidityPeriod(const Iso22376::Period& period);
  void loadCertificatsUri(const char* name, const char* address);
  void loadCertificatsOldUri(const char* name, const char* address);
  void loadCertificatData(const char* name, const std::vector<unsigned char>& data);
  void loadCertificatData(const char* name, const std::string& data);
  // Without old: the current directory; with old: the old directory, then the current one.
  const CertificatsUriItem* findInCertificatDb(const char* name, bool old) const;

  // ---- Checks
  // Builds and checks the chain of the certificate in data (the seal's certificate identifier
  // picks it unless anyCertificate), starting from an empty list. 0, -8016, -8020 or a fetch's
  // own code. A signer verified earlier in the same verification is answered from the download
  // cache, its CRLs read again from there (nothing is fetched). With the directory anchor
  // required, it is compared also when only CRLs are missing. address: where data was fetched
  // from; given, data that holds no certificate to take is a document that could not be had
  // there (failure().unavailable, naming it), else it is a fault of the data.
  int checkCertificationChain(const unsigned char* data, unsigned long length, bool skipCrlFreshness,
                              bool anyCertificate, const std::string& address = std::string());
  // Checks a given list, signer first, without downloads or CRLs (at most maxChainLength).
  int checkCertificationChain(std::vector<std::vector<unsigned char>>& certificates, bool unused);
  // Verifies every link from the top down and records the verified links in the download cache.
  int check();
  int dowloadNextCertificate(Certificate& certificate);
  // The CRLs of every distribution point of the certificate; 0 once any point gives a fresh CRL
  // that covers it (or it has no point), else the first failing point's code.
  int dowloadCrl(Certificate& certificate, Crl& crl, bool skipCrlFreshness);
  // The oldest revocation date, earlier than now, of any certificate of the chain.
  bool getOldestRevocationDate(Iso22376::DateTime& date);
  int getExternalResource(ResourceCallbackArgs& args);

  // ---- Anchoring
  // When required, both checkCertificationChain forms end with checkDirectoryAnchor.
  void setRequireDirectoryAnchor(bool required);
  bool requiresDirectoryAnchor() const { return requireDirectoryAnchor_; }
  // 0 when the chain's top certificate equals (DER) the directory's certificate under its
  // subject common name (current or old directory); else -8016, logged with the root's name.
  int checkDirectoryAnchor();
  // Index of the certificate with exactly these DER bytes, or -1.
  int findCertificate(const std::vector<unsigned char>& der) const;
  bool containsCertificate(const std::vector<unsigned char>& der) const { return findCertificate(der) >= 0; }
  // ---- The path as a whole
  // Validates the path from the signer up to the certificate at anchorIndex in one OpenSSL
  // verification at the time given (now without one): that certificate is the only trusted
  // one and must be a CA (unless it is the signer itself); CA flags, path lengths, keyCertSign
  // where key usage is given and the validity of every certificate but the signer's are
  // checked; CRLs are not (each was bound to its issuer when taken). A date without a time of
  // day (a 2D-Doc signing day) stands for its SigningWindow, and the path is judged at the
  // earliest instant of that window at which every certificate above the signer has begun:
  // a path valid at some time of the day passes, one valid at none fails. 0, or -8016 with
  // OpenSSL's reason.
  int validatePath(int anchorIndex, const Iso22376::DateTime& at);
  int validatePath(int anchorIndex);

  // ---- A kept path
  // SHA-256 of each certificate of the path as read (trust settings included), signer first:
  // two paths with the same digests are byte-identical, certificate for certificate.
  std::vector<std::string> keepPath() const;

  // The time revocations are judged at: the seal's signing time for a seal's chain (now when the
  // seal gives none); governance chains are judged now (prepareGovernanceChain sets it).
  void setRevocationTime(const Iso22376::DateTime& at) { revocationTime_ = at; }
  Iso22376::DateTime revocationTime() const;

  // The earliest revocation date of certificate index in a verified CRL of its own issuer.
  bool getRevocationDate(int index, Iso22376::DateTime& date) const;
  // The revocation of certificate index that stands in the covering CRLs of its issuer: a
  // revocation for a key compromise first, else the one with the earliest effective date;
  // address, when given, receives the address of the CRL that lists it. Every reason but
  // certificateHold stands wherever it is listed. A hold stands while no later CRL of the same
  // issuer and scope (Crl::isLaterThan, Crl::hasSameScope) omits the certificate; once one
  // does, it stands only when revocationTime() lies within the hold as a CRL listing it proves
  // it: from its effective date up to that CRL's this-update.
  bool getRevocation(int index, Crl::Revocation& revocation, std::string* address = nullptr) const;
  // -8016, logged with the address of the CRL that lists it, when a certificate of the chain was
  // revoked for a key compromise: a key in other hands can sign with any date, so nothing signed
  // with it is trusted. It becomes the check's failure, whatever was kept before. 0 otherwise.
  int refuseCompromisedKeys();
  // True when any certificate of the chain is listed in a verified CRL of its issuer.
  bool isRevoked() const;
  const std::vector<VerifiedCrl>& getVerifiedCrls() const { return verifiedCrls_; }

  // Why the last check failed: the message of the step that decided, without its code location,
  // and whether it failed only because a document (an issuer's certificate, a CRL, the CA
  // directory's certificate) could not be fetched. Empty while nothing failed.
  struct Failure {
    bool unavailable = false;
    std::string message;
    // A certificate of the chain was revoked for a key compromise (refuseCompromisedKeys): the
    // key may sign with any date, so the seal is not valid either.
    bool compromise = false;
  };
  const Failure& failure() const { return failure_; }
  // True when the last check built the whole path and verified every link of it, and failed only
  // because a CRL could not be had: the checks made on the path as a whole (anchor, validatePath,
  // revocation) can still prove a fault, which then replaces that failure. Any fault clears it.
  bool onlyCrlsMissing() const { return onlyCrlsMissing_; }
  // Logs line (opening with its code location) as an error with code and keeps it as the check's
  // failure, a proven fault; returns code.
  int refuse(int code, const std::string& line);

  // ---- Getters by certificate index (0 the signer)
  int getCertificateListSize() const;
  // A copy of the certificate at index (without its CRL); an empty certificate past the end.
  Certificate getCertificate(int index) const;
  // The certificate itself, with its attached CRL; null past the end.
  const Certificate* certificateAt(int index) const;
  bool getCertificateData(int index, std::vector<unsigned char>& data) const;
  int checkTimes(int index, const Iso22376::DateTime& t, Iso22376::DateTime* bound) const;
  std::string getIssuerCN(int index) const;
  std::string getIssuerDN(int index) const;
  std::string getIssuerC(int index) const;
  std::string getIssuerO(int index) const;
  std::string getIssuerOU(int index) const;
  std::string getSubjectCN(int index) const;
  std::string getSubjectDN(int index) const;
  std::string getSubjectC(int index) const;
  std::string getSubjectO(int index) const;
  std::string getSubjectOU(int index) const;
  bool getNotBefore(int index, Iso22376::DateTime* date) const;
  bool getNotAfter(int index, Iso22376::DateTime* date) const;
  std::vector<unsigned char> getSerialNumber(int index) const;
  std::string getSerialNumber(int index, char separator) const;
  std::string getSignatureAlgorithmOid(int index) const;
  int getVersion(int index) const;
  std::vector<unsigned char> getPublicKey(int index) const;
  uint32_t getKeyUsages(int index) const;
  int getUsageListSize(int index) const;
  bool getUsageUUID(int certificate, int index, std::vector<unsigned char>& value) const;
  int computeSignatureSize(int index) const;
  // The signer's certificate.
  bool getPoliciesOid(std::vector<std::string>& oids) const;
  int getExtensionsCount() const;
  bool getExtension(int index, CertificateExtension* extension) const;
  int verifySignature(std::vector<unsigned char>& digest, const unsigned char* signature, int signatureSize,
                      int signatureLength, bool signatureIsDer);

 private:
  int fetch(const char* step, ResourceType type, const std::string& address, bool requiresUpdate,
            std::vector<unsigned char>& bytes);
  int buildFromFirst(bool skipCrlFreshness);
  bool followCachedChain(std::string link);
  // With the top's issuer not had: reads the CRLs of the certificates below the top, whose
  // issuers are in hand, so that every revocation they list is known (isRevoked, getRevocation).
  // A key compromise they list, else the first CRL proven wrong (another issuer's, stale, not
  // covering), becomes the check's failure in place of the issuer not had: its code, or 0 when
  // they prove nothing wrong.
  int readCrlsBelowTop(bool skipCrlFreshness);
  // A later CRL of the same issuer and scope as listing that no longer lists the certificate
  // (x509); null when none.
  const VerifiedCrl* releaseOf(const VerifiedCrl& listing, x509_st* certificate) const;
  // Whether a hold that listing gives for the certificate still counts at some time of at.
  bool holdCounts(const VerifiedCrl& listing, const Crl::Revocation& hold, x509_st* certificate,
                  const SigningWindow& at) const;
  // The window a date of this chain's seal stands for (a 2D-Doc date: a day of its country).
  SigningWindow windowOf(const Iso22376::DateTime& at) const;
  // The instant validatePath judges the path at (see there).
  int64_t pathInstant(int anchorIndex, const SigningWindow& window) const;
  // Tells in the log each hold that a later CRL released (once the CRLs are read).
  void logReleasedHolds() const;
  int findCertificateByDigest(const std::string& sha256) const;
  // complete false: a certificate of the cached path has no CRL in the cache.
  int attachCachedCrls(bool& complete);
  // dowloadCrl; unavailable tells whether it failed only because no CRL could be fetched.
  int readCrls(Certificate& certificate, Crl& crl, bool skipCrlFreshness, bool& unavailable);
  // check(), recording the verified links in the download cache only when record is true.
  int verifyLinks(bool record);
  // The issuer of certificate from one directory entry or issuer address: 0 once taken;
  // kEntryUnusable (a certificate there that does not verify it: refused gets the reason, naming
  // where it came from), kAnswerNotCertificate (nothing usable there: notHad gets the reason), or
  // the fetch's code.
  int tryDirectoryEntry(Certificate& certificate, const CertificatsUriItem& entry, std::string& refused,
                        std::string& notHad);
  // The issuer of child among bytes: a certificate (DER or PEM), or a certs-only PKCS#7 whose
  // certificate of the child's issuer name that verifies the child is taken. 0 with issuer
  // loaded and child verified under it; kEntryUnusable when child does not verify under the
  // certificate there (a bundle's first of that name when none does), with issuer that
  // certificate and why the verification's error; else kAnswerNotCertificate (why, a few words,
  // or empty when the bytes hold no certificate at all).
  int loadIssuer(Certificate& child, const std::vector<unsigned char>& bytes, Certificate& issuer, std::string& why);
  // Logs that candidate, found at origin, does not verify certificate (error), and keeps the
  // reason in refused when it is the first.
  void refuseIssuer(const Certificate& certificate, const Certificate& candidate, const std::string& origin,
                    const std::string& error, std::string& refused);
  bool appendIssuer(const Certificate& issuer);
  void logLinkFailure(int index);
  // Logs line (which opens with one of the chain's own code locations) as an error with code
  // and keeps it as the check's failure (see keep); returns code.
  int fail(int code, const std::string& line, bool unavailable = false);
  int failFormat(int code, bool unavailable, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Keeps line as the check's failure when it is the first, or when it is a fault and the kept
  // one only a document that could not be had; without logging it.
  void keep(const std::string& line, bool unavailable);
  bool isBoundCrl(Crl& crl, int index);
  // Loads bytes as the CRL of the certificate at index and records it among the verified CRLs
  // when its issuer issued it, it covers the certificate and, when inHand is given (the stale
  // CRL a refresh answers for), it is proven later than inHand (Crl::standingAgainst): 0.
  // Otherwise -8016, or a positive status (not a CRL, not covering, not later), with the reason
  // in why; nothing is logged.
  int takeCrl(Crl& crl, std::vector<unsigned char>& bytes, int index, std::string& why,
              const Crl* inHand = nullptr);
  void recordVerifiedCrl(const Crl& crl, int index);
  // Records among the verified CRLs each CRL that a refresh replaced at the address earlier in
  // the verification (DownloadCache::replacedCrls) and that verifies under the issuer and covers
  // the certificate at index: it counts for revocation, never for freshness.
  void takeReplacedCrls(const std::string& address, int index);
  // The CRL at one distribution point of the certificate at index: a list not found is fetched
  // twice unless at the last point, a stale one once more when no revocation period applies. A
  // refresh that fails takeCrl (not a CRL, another issuer's, not covering, not proven later) is
  // refused: told as a warning, put back in the download cache for the CRL in hand, which stays
  // the answer, stale. A refresh taken leaves the CRL it replaced recorded for revocation.
  // 0 when it was taken (takeCrl) and is fresh, or freshness is not judged; otherwise -8016,
  // -8020 or the not-covering status, with the error in `error`. Only the refetch is logged.
  int fetchCrl(const std::string& address, int index, bool lastPoint, bool skipCrlFreshness, Crl& crl,
               std::string& error);
  int indexOf(const Certificate& certificate) const;
  // The directory entry's certificate: its bytes, or fetched from its address (fetchFailed then
  // tells whether the fetch failed or answered something that is no certificate).
  bool directoryCertificate(const CertificatsUriItem& entry, Certificate& out, bool* fetchFailed = nullptr);
  void recordVerifiedLink(int index);
  int endCheck(int status);

  Tavro& seal_;
  std::vector<Certificate> certificates_;
  Iso22376::Period period_;
  std::map<std::string, CertificatsUriItem> directory_;
  std::map<std::string, CertificatsUriItem> oldDirectory_;
  Iso22376::Log* log_;
  std::vector<VerifiedCrl> verifiedCrls_;
  bool requireDirectoryAnchor_ = false;
  Iso22376::DateTime revocationTime_;  // unset: the seal's signing time, else now
  Failure failure_;
  bool onlyCrlsMissing_ = false;
  // The address of the last issuer fetch that failed (dowloadNextCertificate), named when the
  // issuer could not be had; empty when none failed.
  std::string issuerAddress_;
};

// ---- The built-in CA directory

struct CertificatsUriRow {
  const char* name;
  const char* address;
};

extern const CertificatsUriRow certificats_uri_database[6];
// Earlier certificates of two authorities, consulted only as a second chance.
extern const CertificatsUriRow certificats_uri_old_database[2];

// The built-in https address of the Tunisian CA certificate, on the trust network's host.
extern const char* const defaultTunisianCaAddress;

// The directory that loadBuiltInDirectory loads: the built-in rows unless replaced, with the
// settings of the Tunisian CA.
struct CaDirectory {
  std::vector<CertificationChain::CertificatsUriItem> current;
  std::vector<CertificationChain::CertificatsUriItem> old;
  // The https address of the Tunisian CA certificate; its signers' certificates are in the
  // same folder.
  std::string tunisianCaAddress = defaultTunisianCaAddress;
  // The pin: SHA-256 (64 hexadecimal digits, any case) that the Tunisian CA certificate must
  // match; empty for no pin.
  std::string tunisianCaSha256;
  // Why the pin could not be read (a malformed environment variable): every Tunisian signature
  // check then fails with this message (logged after its code location). Empty when the pin
  // is usable.
  std::string tunisianCaPinError;
};

// Internal setting for tests, never exported: replaces the built-in directory until reset.
void setCaDirectoryOverride(const CaDirectory& directory);
void resetCaDirectoryOverride();
// The directory in use: the override when one is set (its pin as it stands, empty for none),
// else the built-in rows with the pin of the environment variable KORVTAVRO_TN_CA_SHA256, read
// once at first use.
CaDirectory caDirectory();

// SHA-256 of the directory in use (every row of both lists), naming what governance checks
// trusted when a result is kept for reuse.
std::string caDirectoryDigest();

// Loads the directory in use into chain: the current rows in order, then the old rows.
void loadBuiltInDirectory(CertificationChain& chain);

}  // namespace korvTavroCpp
