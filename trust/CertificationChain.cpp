#include "trust/CertificationChain.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "core/DateTime.h"
#include "core/Tavro.h"
#include "core/Utils.h"
#include "iso22376/StatusCodes.h"
#include "iso22376/Utils.h"
#include "trust/Download.h"
#include "trust/Pkcs7.h"

namespace korvTavroCpp {

namespace {

constexpr int kChainError = Iso22376::Status::InvalidCertificationChain;
constexpr int kNotFound = Iso22376::Status::ResourceNotFound;
constexpr int kCrlOutOfDate = Iso22376::Status::RevocationInfoValidityPeriod;
// A directory entry whose certificate did not load or did not verify the certificate below it.
constexpr int kEntryUnusable = 1;
// An issuer address whose answer is no certificate (an HTML page, nothing, garbage): the issuer
// could not be had there.
constexpr int kAnswerNotCertificate = 4;
// A CRL of the right issuer that does not cover the certificate it was fetched for.
constexpr int kCrlNotCovering = 2;
// Internal: the CRL could not be fetched, or its address answered something that is no CRL.
constexpr int kCrlUnavailable = 3;
// Internal: a refresh not proven later than the CRL in hand (older, or another edition), refused.
constexpr int kCrlNotLater = 5;

// The code locations that open the chain's own error lines.
const char* const kChainLocations[] = {"checkCertificationChain: ", "loadCertificationChain: ", "dowloadCrl: ",
                                       "dowloadNextCertificate: ", "checkDirectoryAnchor: "};

std::string withoutChainLocation(const std::string& line) {
  for (const char* location : kChainLocations) {
    const size_t length = std::strlen(location);
    if (line.compare(0, length, location) == 0) return line.substr(length);
  }
  return line;
}

// One list of the Certinomis authority is published in place of another of its lists.
const char* const certinomisRootG4CrlUrl = "https://crl.certinomis.com/ac_racine_g4.crl";
const char* const certinomisCorporateG5CrlUrl = "https://crl.certinomis.com/ac_corporate_g5.crl";
// The French 2D-Doc authority's plain-HTTP list, never fetched.
const char* const fr99CrlUrl = "http://crl.ants.gouv.fr/2d-doc/FR99.crl";

const char* const nextCertificateStep = "dowloadNextCertificate: get external resource";
const char* const crlStep = "dowloadCrl: get external resource";

// A CRL's next update as freshness is judged (9999, "no well-defined next update", as year 3000).
DateTime nextUpdateOf(const Crl& crl) {
  DateTime nextUpdate;
  crl.getNextUpdate(nextUpdate);
  if (nextUpdate.year == 9999) nextUpdate.year = 3000;
  return nextUpdate;
}

// The addresses of a certificate's CRL distribution points as they are fetched: one list of the
// Certinomis authority in place of another, and none from the French 2D-Doc list on.
std::vector<std::string> crlAddresses(const Certificate& certificate) {
  std::vector<std::string> addresses;
  for (int point = 0; point < certificate.getCrlDistributionPointsSize(); ++point) {
    const std::string address = certificate.getCrlDistributionPointsUri(point);
    if (address == fr99CrlUrl) break;
    addresses.push_back(address == certinomisRootG4CrlUrl ? certinomisCorporateG5CrlUrl : address);
  }
  return addresses;
}

}  // namespace

CertificationChain::CertificationChain(Tavro& seal) : seal_(seal), log_(seal.getLog()) {
  // Elements are never moved: a copied Certificate would lose its attached CRL.
  certificates_.reserve(maxChainLength);
}

void CertificationChain::clear() {
  certificates_.clear();
  verifiedCrls_.clear();
  period_ = Iso22376::Period();
}

void CertificationChain::setRevocationInfoValidityPeriod(const Iso22376::Period& period) { period_ = period; }

int CertificationChain::getExternalResource(ResourceCallbackArgs& args) {
  const int status = seal_.getExternalResource(args);
  if (status != 0) log_->addError(status, "CertificationChain.getExternalResource error.");
  return status;
}

int CertificationChain::fetch(const char* step, ResourceType type, const std::string& address, bool requiresUpdate,
                              std::vector<unsigned char>& bytes) {
  ResourceCallbackArgs args(type);
  args.setUri(address);
  args.setRequiresUpdate(requiresUpdate);
  args.convertUriToResourceName();
  const char* typeName = args.getResourceTypeAsString();
  log_->addInfoFormat("%s (%s, '%s', '%s')", step, typeName ? typeName : "", args.resourceName.c_str(),
                      address.c_str());
  int status = getExternalResource(args);
  // An address that may not be fetched (no http or https) is unavailable, like a missing
  // resource: the next issuer or CRL address is tried.
  if (status == Iso22376::Status::DownloadError && !isFetchableAddress(address)) status = kNotFound;
  if (status == 0) bytes.swap(args.outputData);
  return status;
}

bool CertificationChain::appendIssuer(const Certificate& issuer) {
  if (certificates_.size() >= static_cast<size_t>(maxChainLength)) return false;
  certificates_.push_back(issuer);
  return true;
}

// ---- Building and checking

int CertificationChain::checkCertificationChain(const unsigned char* data, unsigned long length,
                                                bool skipCrlFreshness, bool anyCertificate,
                                                const std::string& address) {
  // A chain object may be reused: each check starts from its own signer.
  certificates_.clear();
  verifiedCrls_.clear();
  failure_ = Failure();
  onlyCrlsMissing_ = false;
  log_->addInfo("Load first certificate.");
  const int logged = length > INT_MAX ? INT_MAX : static_cast<int>(length);
  log_->addDebudData("First certificate data: ", data, data ? logged : 0, nullptr);

  Certificate first(log_);
  const char* wanted = anyCertificate ? nullptr : seal_.getCertificateIdentifier();
  if (data == nullptr || length == 0 || !first.load(data, length, wanted)) {
    // Bytes fetched from an address that hold no certificate to take (an HTML page, nothing,
    // garbage, other certificates) say nothing of the signer: its certificate was not had.
    if (!address.empty()) {
      return failFormat(kChainError, true,
                        "checkCertificationChain: the answer at '%s' is not the signer's certificate (%s), so it "
                        "could not be had.",
                        address.c_str(), first.getLastErrorString().c_str());
    }
    return failFormat(kChainError, false, "checkCertificationChain: Wrong certificat format (%s).",
                                first.getLastErrorString().c_str());
  }
  log_->addInfo("Load first certificate ok.");
  appendIssuer(first);

  const std::string key = certificates_.front().computeSha256();
  std::string link;
  const DownloadCacheItemStatus cached = seal_.downloadCache.getStatus(key, &link);
  if (cached == DownloadCacheItemVerified) {
    if (followCachedChain(link)) {
      bool complete = true;
      const int status = attachCachedCrls(complete);
      if (complete) return endCheck(status);
    }
    // An incomplete cached path, or one whose CRLs are not all in the cache, is rebuilt like a
    // new one: what the cache lacks is fetched again.
    certificates_.resize(1);
    verifiedCrls_.clear();
  } else if (cached == DownloadCacheItemNone) {
    seal_.downloadCache.setData(key, data, length);
  }
  return endCheck(buildFromFirst(skipCrlFreshness));
}

int CertificationChain::buildFromFirst(bool skipCrlFreshness) {
  while (!certificates_.back().isRoot()) {
    const size_t before = certificates_.size();
    int status = before >= static_cast<size_t>(maxChainLength)
                     ? failFormat(kChainError, false,
                                            "checkCertificationChain: more than %d certificates in the chain.",
                                            maxChainLength)
                     : dowloadNextCertificate(certificates_.back());
    if (status == 0 && certificates_.size() == before) status = kChainError;
    if (status == 0) {
      const std::string added = certificates_.back().computeSha256();
      for (size_t i = 0; i + 1 < certificates_.size(); ++i) {
        if (certificates_[i].computeSha256() == added) {
          status = failFormat(kChainError, false, "checkCertificationChain: certificate '%s' appears twice in the chain.",
                                        certificates_.back().getSubjectDN().c_str());
          break;
        }
      }
    }
    if (status != 0) {
      // A code of its own is the fetch's, and an answer that was no certificate is kept as such:
      // either way the issuer could not be had.
      const bool notHad = status != kChainError || failure_.unavailable;
      if (notHad) {
        if (status != kChainError && issuerAddress_.empty()) {
          failFormat(status, true, "checkCertificationChain: the issuer certificate of '%s' could not be fetched (error %d).",
                     certificates_.back().getSubjectDN().c_str(), status);
        } else if (status != kChainError) {
          failFormat(status, true,
                     "checkCertificationChain: the issuer certificate of '%s' could not be fetched from '%s' (error %d).",
                     certificates_.back().getSubjectDN().c_str(), issuerAddress_.c_str(), status);
        }
        // What the CRLs below prove wrong is the fault it is with the issuer had.
        const int below = readCrlsBelowTop(skipCrlFreshness);
        if (below != 0) return fail(below, "checkCertificationChain: CRL download error");
      }
      return fail(status, "checkCertificationChain: Unable to download next certificate.", notHad);
    }
  }
  // Every link below verified as its issuer was taken; the top verifies under itself before
  // anything that it names is fetched.
  const int top = static_cast<int>(certificates_.size()) - 1;
  if (certificates_[top].getStatus() != Certificate::Verified && !certificates_[top].verify(nullptr)) {
    logLinkFailure(top);
    return fail(kChainError, "checkCertificationChain: Verify certificat chain error");
  }
  // Every CRL that can be had is read before anything is judged: a list that could not be
  // fetched leaves the chain unjudged, but a revocation in any list read still counts, and the
  // checks made on the whole path afterwards can still prove a fault.
  int missing = 0;
  int fault = 0;
  for (Certificate& certificate : certificates_) {
    Crl crl;
    bool unavailable = false;
    const int status = readCrls(certificate, crl, skipCrlFreshness, unavailable);
    if (status == 0) continue;
    if (!unavailable) {
      if (fault == 0) fault = fail(status, "checkCertificationChain: CRL download error");
    } else if (missing == 0) {
      missing = fail(status, "checkCertificationChain: CRL download error", true);
    }
  }
  logReleasedHolds();
  // A key compromise that a list read proves is the reason, before a stale or foreign list.
  if (fault != 0) return refuseCompromisedKeys() != 0 ? kChainError : fault;
  // Records the verified links in the download cache, only once every CRL of the path was had:
  // a later check of the same signer must not pass from the cache where this one could not.
  if (verifyLinks(missing == 0) != 0) return fail(kChainError, "checkCertificationChain: Verify certificat chain error");
  onlyCrlsMissing_ = missing != 0;
  return missing;
}

int CertificationChain::readCrlsBelowTop(bool skipCrlFreshness) {
  // Each certificate below the top verified under the next one, whose CRLs it reads. A CRL that
  // could not be had leaves the issuer not had as the failure (the first one kept); a CRL
  // proven wrong replaces it (keep), and a key compromise replaces everything.
  int fault = 0;
  for (size_t index = 0; index + 1 < certificates_.size(); ++index) {
    Crl crl;
    bool unavailable = false;
    const int status = readCrls(certificates_[index], crl, skipCrlFreshness, unavailable);
    if (status != 0 && !unavailable && fault == 0) fault = status;
  }
  logReleasedHolds();
  if (refuseCompromisedKeys() != 0) return kChainError;
  return fault;
}

void CertificationChain::keep(const std::string& line, bool unavailable) {
  // A fault proven later outweighs a document that could not be had.
  if (failure_.message.empty() || (failure_.unavailable && !unavailable))
    failure_ = Failure{unavailable, withoutChainLocation(line), false};
}

int CertificationChain::refuse(int code, const std::string& line) { return fail(code, line); }

int CertificationChain::fail(int code, const std::string& line, bool unavailable) {
  if (!unavailable) onlyCrlsMissing_ = false;
  keep(line, unavailable);
  return log_->addError(code, line.c_str());
}

int CertificationChain::failFormat(int code, bool unavailable, const char* format, ...) {
  std::string line;
  line.reserve(512);  // the va_list form writes at most the capacity, as the log's own formats do
  va_list args;
  va_start(args, format);
  Iso22376::format(line, format, args);
  va_end(args);
  return fail(code, line, unavailable);
}

void CertificationChain::logLinkFailure(int index) {
  const Certificate& certificate = certificates_[index];
  failFormat(kChainError, false, "checkCertificationChain: Verify certificat depth %d internal ssl error %d (%s)",
                       index, certificate.getLastErrorCode(), certificate.getLastErrorString().c_str());
}

int CertificationChain::endCheck(int status) {
  if ((status == 0 || onlyCrlsMissing_) && requireDirectoryAnchor_) {
    // A top that is not ours is a fault whatever CRL is missing.
    const int anchored = checkDirectoryAnchor();
    if (anchored != 0) return anchored;
  }
  return status;
}

bool CertificationChain::followCachedChain(std::string link) {
  while (!link.empty()) {
    const DownloadCacheItem* item = seal_.downloadCache.get(link);
    if (item == nullptr || item->status != DownloadCacheItemVerified) return false;
    Certificate issuer(log_);
    std::vector<unsigned char> bytes = item->bytes;
    if (!issuer.load(bytes)) return false;
    const std::string added = issuer.computeSha256();
    if (added != link) return false;
    for (const Certificate& held : certificates_) {
      if (held.computeSha256() == added) return false;
    }
    if (!appendIssuer(issuer)) return false;
    link = item->link;
  }
  return certificates_.back().isRoot();
}

int CertificationChain::attachCachedCrls(bool& complete) {
  // The lists were fetched, verified and judged when the path was first built in this
  // verification; they are read again from the download cache so that revocation stays known.
  // A point whose list was not usable then is left aside again. A certificate none of whose
  // lists is in the cache leaves the path incomplete: it is not taken from the cache.
  complete = true;
  for (size_t index = 0; index < certificates_.size(); ++index) {
    Certificate& certificate = certificates_[index];
    bool found = false;
    bool covered = false;
    const std::vector<std::string> addresses = crlAddresses(certificate);
    for (const std::string& address : addresses) {
      std::vector<unsigned char> bytes;
      if (!seal_.downloadCache.getData(address, bytes) || bytes.empty()) continue;
      found = true;
      takeReplacedCrls(address, static_cast<int>(index));
      Crl crl;
      crl.setUrl(address);
      std::string why;
      if (takeCrl(crl, bytes, static_cast<int>(index), why) != 0) {
        log_->addInfo(why.c_str());
        continue;
      }
      certificate.setCrl(crl);
      covered = true;
    }
    if (found && !covered) return fail(kChainError, "checkCertificationChain: CRL download error");
    if (!addresses.empty() && !found) {
      complete = false;
      return 0;
    }
  }
  return 0;
}

int CertificationChain::checkCertificationChain(std::vector<std::vector<unsigned char>>& certificates, bool) {
  certificates_.clear();
  verifiedCrls_.clear();
  failure_ = Failure();
  onlyCrlsMissing_ = false;
  if (certificates.size() > static_cast<size_t>(maxChainLength)) {
    return failFormat(kChainError, false, "checkCertificationChain: more than %d certificates in the chain.",
                                maxChainLength);
  }
  for (std::vector<unsigned char>& data : certificates) {
    Certificate certificate(log_);
    if (!certificate.load(data)) {
      return failFormat(kChainError, false, "checkCertificationChain: Wrong certificat format (%s).",
                                  certificate.getLastErrorString().c_str());
    }
    appendIssuer(certificate);
  }
  if (check() != 0) return fail(kChainError, "checkCertificationChain: Verify certificat chain error");
  return endCheck(0);
}

int CertificationChain::check() { return verifyLinks(true); }

int CertificationChain::verifyLinks(bool record) {
  const int count = static_cast<int>(certificates_.size());
  int counter = count - 1;
  for (int index = count - 1; index >= 0; --index) {
    Certificate& certificate = certificates_[index];
    if (certificate.getStatus() == Certificate::Verified) {
      // Verified already (under a directory certificate); its link is recorded all the same so
      // that a later check of the same signer finds the whole path in the cache.
      if (counter == index && record) recordVerifiedLink(index);
      --counter;
      continue;
    }
    Certificate* issuer = index == count - 1 ? nullptr : &certificates_[index + 1];
    const bool verified = certificate.verify(issuer);
    if (verified && counter == index) {
      if (record) recordVerifiedLink(index);
      --counter;
      continue;
    }
    logLinkFailure(index);
    if (verified) --counter;
  }
  return counter == -1 ? 0 : kChainError;
}

void CertificationChain::recordVerifiedLink(int index) {
  // A verified link is recorded under the certificate's digest, beside the answer it was taken
  // from, never over it: the bytes answered at an address stay as answered for every chain that
  // reads them (one bundle may hold the issuers of several chains). The entry keeps the
  // certificate's own DER, which a later check of the path loads.
  Certificate& certificate = certificates_[index];
  const std::string key = certificate.computeSha256();
  const std::string issuerKey =
      index + 1 < static_cast<int>(certificates_.size()) ? certificates_[index + 1].computeSha256() : std::string();
  const DownloadCacheItem* item = seal_.downloadCache.get(key);
  Certificate stored;
  std::vector<unsigned char> kept = item != nullptr ? item->bytes : std::vector<unsigned char>();
  std::vector<unsigned char> der;
  if ((kept.empty() || !stored.load(kept) || stored.computeSha256() != key) && certificate.getData(der)) {
    seal_.downloadCache.setData(key, der);
  }
  seal_.downloadCache.setStatus(key, issuerKey, DownloadCacheItemVerified);
}

// ---- Issuers

// A candidate becomes the issuer only once the certificate verifies under its key; until then
// nothing that the candidate names is followed. A candidate that fails is dropped: a certificate
// was found there and does not verify the certificate (error), which refused tells.
void CertificationChain::refuseIssuer(const Certificate& certificate, const Certificate& candidate,
                                      const std::string& origin, const std::string& error, std::string& refused) {
  log_->addWarningFormat("dowloadNextCertificate: '%s' from '%s' does not verify certificate depth %d (%s); dropped.",
                         candidate.getSubjectDN().c_str(), origin.c_str(), getCertificateListSize() - 1,
                         error.c_str());
  if (!refused.empty()) return;
  const std::string where = isFetchableAddress(origin) ? "at '" + origin + "'" : "in " + origin;
  Iso22376::format(refused,
                   "dowloadNextCertificate: the certificate '%s' found %s does not verify '%s' (%s), so it is not "
                   "its issuer.",
                   candidate.getSubjectDN().c_str(), where.c_str(), certificate.getSubjectDN().c_str(),
                   error.c_str());
}

int CertificationChain::loadIssuer(Certificate& child, const std::vector<unsigned char>& bytes, Certificate& issuer,
                                   std::string& why) {
  std::vector<unsigned char> copy = bytes;
  why.clear();
  if (issuer.load(copy)) {
    if (child.verify(&issuer)) return 0;
    why = child.getLastErrorString();
    return kEntryUnusable;
  }
  // A certs-only PKCS#7 (RFC 5280 4.2.2.1): the certificate of the child's issuer name that
  // issued the child, wherever it stands among them (a renewed CA's bundle holds its former
  // certificate of the same name too). The others in it are neither issuers nor anchors.
  std::vector<std::vector<unsigned char>> carried;
  if (copy.empty() || pkcs7_extract_certificats(nullptr, copy, carried) != 0) return kAnswerNotCertificate;
  // A certificate of that name that did not issue it is the fault it would be as DER.
  bool named = false;
  for (std::vector<unsigned char>& der : carried) {
    Certificate candidate(log_);
    if (!candidate.load(der) ||
        X509_NAME_cmp(X509_get_subject_name(candidate.getX509()), X509_get_issuer_name(child.getX509())) != 0) {
      continue;
    }
    if (child.verify(&candidate)) {
      issuer = candidate;
      why.clear();
      return 0;
    }
    if (!named) {
      issuer = candidate;
      why = child.getLastErrorString();
    }
    named = true;
  }
  ERR_clear_error();
  if (named) return kEntryUnusable;
  why = "it holds no certificate of that name";
  return kAnswerNotCertificate;
}

int CertificationChain::tryDirectoryEntry(Certificate& certificate, const CertificatsUriItem& entry,
                                          std::string& refused, std::string& notHad) {
  Certificate issuer(log_);
  std::string why;
  int loaded = 0;
  if (entry.isUri) {
    std::vector<unsigned char> bytes;
    const int status = fetch(nextCertificateStep, ResourceType::Certificate, entry.uriOrData, false, bytes);
    if (status != 0) {
      issuerAddress_ = entry.uriOrData;
      return status;
    }
    loaded = loadIssuer(certificate, bytes, issuer, why);
    if (loaded == kAnswerNotCertificate) {
      if (notHad.empty() && why.empty()) {
        Iso22376::format(notHad,
                         "dowloadNextCertificate: the answer at '%s' is not a certificate, so the issuer '%s' of '%s' "
                         "could not be had.",
                         entry.uriOrData.c_str(), certificate.getIssuerCN().c_str(),
                         certificate.getSubjectDN().c_str());
      } else if (notHad.empty()) {
        Iso22376::format(notHad,
                         "dowloadNextCertificate: the PKCS#7 at '%s' does not hold the issuer '%s' of '%s' (%s), so it "
                         "could not be had.",
                         entry.uriOrData.c_str(), certificate.getIssuerCN().c_str(),
                         certificate.getSubjectDN().c_str(), why.c_str());
      }
      return kAnswerNotCertificate;
    }
    issuer.setLink(entry.uriOrData);
  } else {
    const std::vector<unsigned char> data(entry.uriOrData.begin(), entry.uriOrData.end());
    loaded = loadIssuer(certificate, data, issuer, why);
    if (loaded == kAnswerNotCertificate) return kEntryUnusable;
  }
  if (loaded == kEntryUnusable) {
    // A look-alike of a bundle is refused as a certificate answered alone would be.
    refuseIssuer(certificate, issuer, entry.isUri ? entry.uriOrData : "the CA directory", why, refused);
    return kEntryUnusable;
  }
  return appendIssuer(issuer) ? 0 : kChainError;
}

int CertificationChain::dowloadNextCertificate(Certificate& certificate) {
  const std::string issuerName = certificate.getIssuerCN();
  const int addresses = certificate.getAuthorityInformationAccessListSize();
  issuerAddress_.clear();
  // The first answer that was no usable certificate: the issuer could not be had there, which
  // proves nothing against the certificate. The first certificate found that does not verify it:
  // a fault, told with where it came from.
  std::string notHad;
  std::string refused;
  if (addresses == 0) {
    const CertificatsUriItem* entry = findInCertificatDb(issuerName.c_str(), false);
    if (entry == nullptr) {
      return failFormat(kChainError, false, "dowloadNextCertificate: IssuerCN '%s' not found in certificat db.",
                                  issuerName.c_str());
    }
    for (int pass = 0; pass < 2 && entry != nullptr; ++pass) {
      const int status = tryDirectoryEntry(certificate, *entry, refused, notHad);
      if (status == 0) return 0;
      if (status != kNotFound && status != kEntryUnusable && status != kAnswerNotCertificate) return status;
      entry = findInCertificatDb(issuerName.c_str(), true);
    }
  } else {
    for (int i = 0; i < addresses; ++i) {
      const CertificatsUriItem* entry = findInCertificatDb(issuerName.c_str(), false);
      int status = 0;
      if (entry != nullptr && !entry->isUri) {
        status = tryDirectoryEntry(certificate, *entry, refused, notHad);
      } else {
        // A directory address of the issuer's name takes the place of the certificate's own.
        const CertificatsUriItem named(issuerName, entry != nullptr ? entry->uriOrData
                                                                     : certificate.getAuthorityInformationAccessUri(i));
        status = tryDirectoryEntry(certificate, named, refused, notHad);
        if (status == kNotFound && i + 1 < addresses) continue;
      }
      if (status != kEntryUnusable && status != kAnswerNotCertificate) return status;
    }
  }
  if (!notHad.empty()) return fail(kChainError, notHad, true);
  if (!refused.empty()) return fail(kChainError, refused);
  return failFormat(kChainError, false,
                              "dowloadNextCertificate: IssuerCN '%s' not found in Authority Information Access List.",
                              issuerName.c_str());
}

// ---- CRLs

// A CRL counts for the certificate at index only when issued and signed by that certificate's
// issuer: the next certificate of the verified path, or the top of the path for its own CRL.
// The issuer's key usage, where given, must allow signing CRLs. OpenSSL's revocation step is
// replaced (revocation is judged by date), so nothing else checks that binding.
bool CertificationChain::isBoundCrl(Crl& crl, int index) {
  const int last = getCertificateListSize() - 1;
  if (index < 0 || index > last) return false;
  const Certificate& issuer = certificates_[index < last ? index + 1 : index];
  const uint32_t usage = issuer.getKeyUsage();
  if (usage != UINT32_MAX && (usage & KU_CRL_SIGN) == 0) return false;
  return crl.verify(issuer);
}

int CertificationChain::takeCrl(Crl& crl, std::vector<unsigned char>& bytes, int index, std::string& why,
                                const Crl* inHand) {
  if (!crl.loadCrl(bytes)) {
    const Certificate* certificate = certificateAt(index);
    Iso22376::format(why, "dowloadCrl: the answer at '%s' for the CRL of '%s' is not a CRL (%s).", crl.getUrl().c_str(),
                     certificate ? certificate->getSubjectDN().c_str() : "", crl.getLastError().c_str());
    return kCrlUnavailable;
  }
  if (!isBoundCrl(crl, index)) {
    const Certificate* certificate = certificateAt(index);
    Iso22376::format(why, "checkCertificationChain: CRL '%s' is not issued by the issuer of '%s'.",
                     crl.getUrl().c_str(), certificate ? certificate->getSubjectDN().c_str() : "");
    return kChainError;
  }
  Certificate& certificate = certificates_[index];
  // A CRL of the right issuer may still answer for part of its certificates only (a delta,
  // another distribution point, CA or user certificates only): it says nothing of the others.
  const std::string gap = crl.coverageGap(certificate);
  if (!gap.empty()) {
    Iso22376::format(why, "checkCertificationChain: CRL '%s' does not cover '%s' (%s).", crl.getUrl().c_str(),
                     certificate.getSubjectDN().c_str(), gap.c_str());
    return kCrlNotCovering;
  }
  // Never back in time: a refresh replaces the CRL in hand only once it is proven later.
  if (inHand != nullptr) {
    switch (crl.standingAgainst(*inHand)) {
      case Crl::Standing::Later:
      case Crl::Standing::SameDocument:
        break;
      case Crl::Standing::Older:
        Iso22376::format(why, "dowloadCrl: the answer at '%s' is older than the CRL in hand (%s).",
                         crl.getUrl().c_str(), crl.describeOrder(*inHand).c_str());
        return kCrlNotLater;
      case Crl::Standing::SameEdition:
        Iso22376::format(why, "dowloadCrl: the answer at '%s' is another edition with the same number as the one in hand.",
                         crl.getUrl().c_str());
        return kCrlNotLater;
      case Crl::Standing::NotLater: {
        Iso22376::DateTime thisUpdate;
        crl.getThisUpdate(thisUpdate);
        Iso22376::format(why, "dowloadCrl: the answer at '%s' is not later than the CRL in hand (this update %s for both).",
                         crl.getUrl().c_str(), thisUpdate.toString().c_str());
        return kCrlNotLater;
      }
    }
  }
  recordVerifiedCrl(crl, index);
  return 0;
}

void CertificationChain::recordVerifiedCrl(const Crl& crl, int index) {
  const Certificate& certificate = certificates_[index];
  const Certificate& issuer = certificates_[index < getCertificateListSize() - 1 ? index + 1 : index];
  verifiedCrls_.push_back(VerifiedCrl{crl, crl.getUrl(), issuer.computeSha256(), certificate.computeSha256()});
}

void CertificationChain::takeReplacedCrls(const std::string& address, int index) {
  // A CRL that a refresh replaced earlier in the verification still speaks of the certificates it
  // covers: what it proved stays proven for every chain. It says nothing of freshness, and one that
  // this certificate's issuer did not sign, or that does not cover it, is left aside silently.
  if (index < 0 || index >= getCertificateListSize()) return;
  const std::string digest = certificates_[index].computeSha256();
  for (const std::vector<unsigned char>& bytes : seal_.downloadCache.replacedCrls(address)) {
    Crl crl;
    crl.setUrl(address);
    if (!crl.loadCrl(bytes.data(), bytes.size()) || !isBoundCrl(crl, index) ||
        !crl.coverageGap(certificates_[index]).empty()) {
      continue;
    }
    bool held = false;
    for (const VerifiedCrl& entry : verifiedCrls_) {
      held = held || (entry.certificateSha256 == digest && entry.address == address &&
                      crl.standingAgainst(entry.crl) == Crl::Standing::SameDocument);
    }
    if (!held) recordVerifiedCrl(crl, index);
  }
}

int CertificationChain::indexOf(const Certificate& certificate) const {
  for (size_t i = 0; i < certificates_.size(); ++i) {
    if (&certificates_[i] == &certificate) return static_cast<int>(i);
  }
  return -1;
}

int CertificationChain::fetchCrl(const std::string& address, int index, bool lastPoint, bool skipCrlFreshness,
                                 Crl& crl, std::string& error) {
  bool requiresUpdate = false;
  // The CRL in hand once its first answer was stale: a refresh that cannot be had or used leaves
  // it as it is, a stale CRL (a fault), not a document that could not be had.
  std::string staleError;
  Crl inHand;
  std::vector<unsigned char> inHandBytes;
  for (int attempt = 0;; ++attempt) {
    std::vector<unsigned char> bytes;
    const int status = fetch(crlStep, ResourceType::Crl, address, requiresUpdate, bytes);
    if (status == kNotFound && !lastPoint && attempt == 0) continue;
    if (status != 0) {
      if (!staleError.empty()) {
        error = staleError;
        return kCrlOutOfDate;
      }
      Iso22376::format(error, "dowloadCrl: the CRL '%s' of '%s' could not be fetched (error %d).", address.c_str(),
                       certificateAt(index) ? certificateAt(index)->getSubjectDN().c_str() : "", status);
      return kCrlUnavailable;
    }
    if (staleError.empty()) takeReplacedCrls(address, index);
    if (!staleError.empty() && bytes == inHandBytes) {
      // The refresh answered the CRL in hand itself: it stays as it is, stale.
      error = staleError;
      return kCrlOutOfDate;
    }
    crl.setUrl(address);
    const int taken = takeCrl(crl, bytes, index, error, staleError.empty() ? nullptr : &inHand);
    if (taken != 0 && !staleError.empty()) {
      // A refresh that fails its own checks or is not proven later is refused: it proves nothing
      // against the chain, is not the address's answer for any other chain of the verification,
      // and the CRL in hand is judged as it is.
      seal_.downloadCache.putBack(address, inHandBytes);
      log_->addWarning(error.c_str());
      crl = inHand;
      error = staleError;
      return kCrlOutOfDate;
    }
    // The CRL it replaces still speaks of the certificates it covers, for every later chain too.
    if (taken == 0 && !staleError.empty()) seal_.downloadCache.recordReplacedCrl(address, inHandBytes);
    if (taken != 0 || skipCrlFreshness) return taken;

    DateTime nextUpdate = nextUpdateOf(crl);
    DateTime now;
    if (checkDateGMT(&nextUpdate, &now)) return 0;
    if (attempt == 0 && period_.unit == Iso22376::PeriodNone) {
      Iso22376::format(staleError, "loadCertificationChain: CRL is not up to date (%s / %s): '%s'.",
                       nextUpdate.toString().c_str(), now.toString().c_str(), address.c_str());
      log_->addWarning(staleError.c_str());
      inHand = crl;
      inHandBytes.swap(bytes);
      requiresUpdate = true;
      continue;
    }
    if (attempt == 0) {
      DateTime extended = nextUpdate;
      computePeriod(period_, &extended);
      if (checkDateGMT(&extended, &now)) return 0;
      Iso22376::format(error, "checkCertificationChain: revocation info validity period exceeded (%s / %s): '%s'.",
                       extended.toString().c_str(), now.toString().c_str(), address.c_str());
      return kCrlOutOfDate;
    }
    Iso22376::format(error, "loadCertificationChain: CRL is not up to date (%s / %s): '%s'.",
                     nextUpdate.toString().c_str(), now.toString().c_str(), address.c_str());
    return kCrlOutOfDate;
  }
}

int CertificationChain::dowloadCrl(Certificate& certificate, Crl& crl, bool skipCrlFreshness) {
  bool unavailable = false;
  return readCrls(certificate, crl, skipCrlFreshness, unavailable);
}

int CertificationChain::readCrls(Certificate& certificate, Crl& crl, bool skipCrlFreshness, bool& unavailable) {
  unavailable = false;
  const std::vector<std::string> addresses = crlAddresses(certificate);
  if (addresses.empty()) return 0;
  const int index = indexOf(certificate);
  // CAs publish one list at several addresses that are not all refreshed at once: any point
  // that gives a fresh CRL covering the certificate answers for it, and every CRL taken counts
  // for revocation, a stale one too. With several points each point that gives none is a
  // warning, and the first one's error is the certificate's when no point answers; with one
  // point its error is told as it happens.
  const bool several = addresses.size() > 1;
  int firstCode = 0;
  std::string firstError;
  bool notHad = true;  // every point failed only because its CRL could not be fetched
  Crl answer;
  for (size_t point = 0; point < addresses.size(); ++point) {
    std::string error;
    int code = fetchCrl(addresses[point], index, point + 1 == addresses.size(), skipCrlFreshness, crl, error);
    if (code == 0) {
      answer = crl;
      continue;
    }
    // A list that does not cover the certificate is no list of it: told as information alone.
    const bool notCovering = code == kCrlNotCovering;
    const bool notFetched = code == kCrlUnavailable;
    if (notCovering || notFetched) code = kChainError;
    notHad = notHad && notFetched;
    if (several) {
      log_->addWarningFormat("dowloadCrl: '%s' gives no fresh CRL that covers '%s': %s", addresses[point].c_str(),
                             certificate.getSubjectDN().c_str(), error.c_str());
    } else if (notCovering) {
      log_->addInfo(error.c_str());
      keep(error, false);
    } else {
      fail(code, error, notFetched);
    }
    if (firstCode == 0) {
      firstCode = code;
      firstError = error;
    }
  }
  if (answer.isLoaded()) {
    certificate.setCrl(answer);
    return 0;
  }
  unavailable = notHad;
  return several ? fail(firstCode, firstError, notHad) : firstCode;
}

// ---- The path as a whole

namespace {

// The signer's own validity is judged against the signing date by the seal check itself.
int ignoreSignerTimes(int ok, X509_STORE_CTX* context) {
  if (ok) return ok;
  const int error = X509_STORE_CTX_get_error(context);
  if (X509_STORE_CTX_get_error_depth(context) == 0 &&
      (error == X509_V_ERR_CERT_NOT_YET_VALID || error == X509_V_ERR_CERT_HAS_EXPIRED)) {
    return 1;
  }
  return ok;
}

}  // namespace

int CertificationChain::validatePath(int anchorIndex, const Iso22376::DateTime& at) {
  const Certificate* anchor = certificateAt(anchorIndex);
  if (anchor == nullptr || anchor->getX509() == nullptr) {
    return failFormat(kChainError, false, "checkCertificationChain: no anchor at depth %d of the certification path.",
                                anchorIndex);
  }
  const std::string subject = certificates_.front().getSubjectDN();
  auto refuse = [&](int depth, const char* reason) {
    return failFormat(kChainError, false,
                                "checkCertificationChain: the certification path of '%s' is not valid at depth %d (%s).",
                                subject.c_str(), depth, reason);
  };
  // OpenSSL takes the trusted certificate's CA flag for granted unless checks are made strict,
  // which real chains may fail in other ways.
  if (anchorIndex > 0 && X509_check_ca(anchor->getX509()) != 1) {
    ERR_clear_error();
    return refuse(anchorIndex, "the anchor is not a CA certificate");
  }
  using Store = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
  using Context = std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)>;
  using Stack = std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)>;
  Store store(X509_STORE_new(), X509_STORE_free);
  Context context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  Stack untrusted(sk_X509_new_null(), [](STACK_OF(X509) * stack) { sk_X509_free(stack); });
  bool ready = store && context && untrusted && X509_STORE_add_cert(store.get(), anchor->getX509()) == 1;
  for (int i = 1; ready && i < anchorIndex; ++i) ready = sk_X509_push(untrusted.get(), certificates_[i].getX509()) > 0;
  ready = ready && X509_STORE_CTX_init(context.get(), store.get(), certificates_.front().getX509(), untrusted.get()) == 1;
  if (!ready) {
    ERR_clear_error();
    return refuse(0, "internal error");
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
  X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_PARTIAL_CHAIN);
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(pathInstant(anchorIndex, windowOf(at))));
  X509_STORE_CTX_set_verify_cb(context.get(), ignoreSignerTimes);
  const int result = X509_verify_cert(context.get());
  ERR_clear_error();
  if (result == 1) return 0;
  const int error = X509_STORE_CTX_get_error(context.get());
  return refuse(X509_STORE_CTX_get_error_depth(context.get()), X509_verify_cert_error_string(error));
}

int CertificationChain::validatePath(int anchorIndex) {
  DateTime now;
  getCurrentDateTimeGMT(now);
  return validatePath(anchorIndex, now);
}

SigningWindow CertificationChain::windowOf(const Iso22376::DateTime& at) const {
  return SigningWindow::of(at, seal_.is2dDoc() ? seal_.header.documentIssuingCountry.c_str() : nullptr);
}

int64_t CertificationChain::pathInstant(int anchorIndex, const SigningWindow& window) const {
  // The path is judged at one instant of the window: the earliest at which every certificate
  // above the signer has begun (the window's start when all had). A path valid at some instant
  // of the window is valid there; one that is valid at none fails there, with the reason of
  // the certificate that ended before or began after it.
  int64_t latestStart = window.first;
  for (int i = 1; i <= anchorIndex; ++i) {
    Iso22376::DateTime notBefore;
    if (getNotBefore(i, &notBefore)) latestStart = std::max(latestStart, convertDate2SecondFromRef(notBefore));
  }
  return window.clamp(latestStart);
}

// ---- Revocation

Iso22376::DateTime CertificationChain::revocationTime() const {
  if (revocationTime_.isDateValid()) return revocationTime_;
  const Iso22376::DateTime* signedAt = seal_.getSignatureDate();
  if (signedAt != nullptr && signedAt->isDateValid()) return *signedAt;
  DateTime now;
  getCurrentDateTimeGMT(now);
  return now;
}

const CertificationChain::VerifiedCrl* CertificationChain::releaseOf(const VerifiedCrl& listing,
                                                                     x509_st* certificate) const {
  for (const VerifiedCrl& other : verifiedCrls_) {
    Crl::Revocation again;
    if (other.issuerSha256 == listing.issuerSha256 && other.certificateSha256 == listing.certificateSha256 &&
        other.crl.isLaterThan(listing.crl) && other.crl.hasSameScope(listing.crl) &&
        !other.crl.getRevocation(certificate, again)) {
      return &other;
    }
  }
  return nullptr;
}

bool CertificationChain::holdCounts(const VerifiedCrl& listing, const Crl::Revocation& hold, x509_st* certificate,
                                    const SigningWindow& at) const {
  if (releaseOf(listing, certificate) == nullptr) return true;
  // Released: the hold was in force only from its date up to this CRL's this-update, as far as
  // this CRL proves it; it counts when the signing may have fallen in that span.
  Iso22376::DateTime thisUpdate;
  if (!listing.crl.getThisUpdate(thisUpdate)) return false;
  return at.overlaps(convertDate2SecondFromRef(hold.effectiveDate()), convertDate2SecondFromRef(thisUpdate));
}

void CertificationChain::logReleasedHolds() const {
  // A list taken twice (a stale one fetched again) is told once.
  std::set<std::pair<std::string, X509_CRL*>> told;
  for (const VerifiedCrl& listing : verifiedCrls_) {
    const int index = findCertificateByDigest(listing.certificateSha256);
    if (index < 0 || !told.insert({listing.address, listing.crl.get()}).second) continue;
    x509_st* certificate = certificates_[index].getX509();
    Crl::Revocation hold;
    if (!listing.crl.getRevocation(certificate, hold) || hold.reason != CRL_REASON_CERTIFICATE_HOLD) continue;
    const VerifiedCrl* release = releaseOf(listing, certificate);
    Iso22376::DateTime thisUpdate;
    if (release == nullptr || !listing.crl.getThisUpdate(thisUpdate)) continue;
    log_->addInfoFormat("checkCertificationChain: '%s' was on hold from %s in the CRL '%s'; the later CRL '%s' no "
                        "longer lists it, so the hold counts only up to %s.",
                        certificates_[index].getSubjectDN().c_str(), hold.effectiveDate().toString().c_str(),
                        listing.address.c_str(), release->address.c_str(), thisUpdate.toString().c_str());
  }
}

int CertificationChain::findCertificateByDigest(const std::string& sha256) const {
  for (size_t i = 0; i < certificates_.size(); ++i) {
    if (certificates_[i].computeSha256() == sha256) return static_cast<int>(i);
  }
  return -1;
}

bool CertificationChain::getRevocation(int index, Crl::Revocation& revocation, std::string* address) const {
  const Certificate* certificate = certificateAt(index);
  if (certificate == nullptr || certificate->getX509() == nullptr) return false;
  const Certificate* issuer = certificateAt(index + 1);
  const std::string issuerDigest = (issuer ? issuer : certificate)->computeSha256();
  const std::string digest = certificate->computeSha256();
  const SigningWindow at = windowOf(revocationTime());
  bool found = false;
  for (const VerifiedCrl& entry : verifiedCrls_) {
    Crl::Revocation listed;
    if (entry.issuerSha256 != issuerDigest || entry.certificateSha256 != digest ||
        !entry.crl.getRevocation(certificate->getX509(), listed)) {
      continue;
    }
    // Revocation is permanent; a hold is not.
    if (listed.reason == CRL_REASON_CERTIFICATE_HOLD && !holdCounts(entry, listed, certificate->getX509(), at)) {
      continue;
    }
    const bool before = listed.effectiveDate() < revocation.effectiveDate();
    if (!found || (listed.isCompromise() && !revocation.isCompromise()) ||
        (listed.isCompromise() == revocation.isCompromise() && before)) {
      revocation = listed;
      if (address != nullptr) *address = entry.address;
    }
    found = true;
  }
  return found;
}

bool CertificationChain::getRevocationDate(int index, Iso22376::DateTime& date) const {
  Crl::Revocation revocation;
  if (!getRevocation(index, revocation)) return false;
  date = revocation.effectiveDate();
  return true;
}

int CertificationChain::refuseCompromisedKeys() {
  for (int index = 0; index < getCertificateListSize(); ++index) {
    Crl::Revocation revocation;
    std::string address;
    if (getRevocation(index, revocation, &address) && revocation.isCompromise()) {
      // Whatever else failed, the compromise is the reason.
      failure_ = Failure();
      const int code = failFormat(kChainError, false,
                                  "checkCertificationChain: '%s' was revoked for key compromise on %s; no signature "
                                  "made with it is trusted. The CRL '%s' lists it.",
                                  certificates_[index].getSubjectDN().c_str(), revocation.date.toString().c_str(),
                                  address.c_str());
      failure_.compromise = true;
      return code;
    }
  }
  return 0;
}

bool CertificationChain::getOldestRevocationDate(Iso22376::DateTime& date) {
  DateTime now;
  getCurrentDateTimeGMT(now);
  date = now;
  bool taken = false;
  for (int index = 0; index < getCertificateListSize(); ++index) {
    Iso22376::DateTime revoked;
    if (getRevocationDate(index, revoked) && revoked < date) {
      date = revoked;
      taken = true;
    }
  }
  return taken;
}

// ---- A kept path

std::vector<std::string> CertificationChain::keepPath() const {
  std::vector<std::string> path;
  for (const Certificate& certificate : certificates_) path.push_back(certificate.computeExactSha256());
  return path;
}

bool CertificationChain::isRevoked() const {
  Iso22376::DateTime revoked;
  for (int index = 0; index < getCertificateListSize(); ++index) {
    if (getRevocationDate(index, revoked)) return true;
  }
  return false;
}

// ---- Getters by index

const Certificate* CertificationChain::certificateAt(int index) const {
  if (index < 0 || index >= static_cast<int>(certificates_.size())) return nullptr;
  return &certificates_[index];
}

int CertificationChain::getCertificateListSize() const { return static_cast<int>(certificates_.size()); }

Certificate CertificationChain::getCertificate(int index) const {
  const Certificate* certificate = certificateAt(index);
  return certificate ? Certificate(*certificate) : Certificate();
}

bool CertificationChain::getCertificateData(int index, std::vector<unsigned char>& data) const {
  const Certificate* certificate = certificateAt(index);
  if (certificate == nullptr) {
    data.clear();
    return false;
  }
  return certificate->getData(data);
}

int CertificationChain::checkTimes(int index, const Iso22376::DateTime& t, Iso22376::DateTime* bound) const {
  const Certificate* certificate = certificateAt(index);
  return certificate ? certificate->checkTimes(t, bound) : 0;
}

// Getters that forward to the certificate at an index, or give the empty value.
#define KORV_CHAIN_GETTER(type, name)                          \
  type CertificationChain::name(int index) const {             \
    const Certificate* certificate = certificateAt(index);     \
    return certificate ? certificate->name() : type();         \
  }
KORV_CHAIN_GETTER(std::string, getIssuerCN)
KORV_CHAIN_GETTER(std::string, getIssuerDN)
KORV_CHAIN_GETTER(std::string, getIssuerC)
KORV_CHAIN_GETTER(std::string, getIssuerO)
KORV_CHAIN_GETTER(std::string, getIssuerOU)
KORV_CHAIN_GETTER(std::string, getSubjectCN)
KORV_CHAIN_GETTER(std::string, getSubjectDN)
KORV_CHAIN_GETTER(std::string, getSubjectC)
KORV_CHAIN_GETTER(std::string, getSubjectO)
KORV_CHAIN_GETTER(std::string, getSubjectOU)
KORV_CHAIN_GETTER(std::vector<unsigned char>, getSerialNumber)
KORV_CHAIN_GETTER(std::string, getSignatureAlgorithmOid)
KORV_CHAIN_GETTER(int, getVersion)
KORV_CHAIN_GETTER(std::vector<unsigned char>, getPublicKey)
KORV_CHAIN_GETTER(int, getUsageListSize)
KORV_CHAIN_GETTER(int, computeSignatureSize)
#undef KORV_CHAIN_GETTER

bool CertificationChain::getNotBefore(int index, Iso22376::DateTime* date) const {
  const Certificate* certificate = certificateAt(index);
  return certificate && certificate->getNotBefore(date);
}

bool CertificationChain::getNotAfter(int index, Iso22376::DateTime* date) const {
  const Certificate* certificate = certificateAt(index);
  return certificate && certificate->getNotAfter(date);
}

std::string CertificationChain::getSerialNumber(int index, char separator) const {
  const Certificate* certificate = certificateAt(index);
  return certificate ? certificate->getSerialNumber(separator) : std::string();
}

uint32_t CertificationChain::getKeyUsages(int index) const {
  const Certificate* certificate = certificateAt(index);
  return certificate ? certificate->getKeyUsage() : 0;
}

bool CertificationChain::getUsageUUID(int certificateIndex, int index, std::vector<unsigned char>& value) const {
  const Certificate* certificate = certificateAt(certificateIndex);
  value.clear();
  if (certificate == nullptr) return false;
  value = certificate->getUsageUUID(index);
  return true;
}

bool CertificationChain::getPoliciesOid(std::vector<std::string>& oids) const {
  const Certificate* signer = certificateAt(0);
  if (signer == nullptr) {
    oids.clear();
    return false;
  }
  return signer->getPoliciesOid(oids);
}

int CertificationChain::getExtensionsCount() const {
  const Certificate* signer = certificateAt(0);
  return signer ? signer->getExtensionCount() : 0;
}

bool CertificationChain::getExtension(int index, CertificateExtension* extension) const {
  const Certificate* signer = certificateAt(0);
  return signer && signer->getExtension(index, extension);
}

int CertificationChain::verifySignature(std::vector<unsigned char>& digest, const unsigned char* signature,
                                        int signatureSize, int signatureLength, bool signatureIsDer) {
  if (certificates_.empty()) return -1;
  return certificates_.front().verifySignature(digest, signature, signatureSize, signatureLength, signatureIsDer);
}

}  // namespace korvTavroCpp
