#include "trust/GovernanceSigner.h"

#include "core/Tavro.h"
#include "core/Utils.h"
#include "trust/Certificate.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

void prepareGovernanceChain(Tavro& seal, CertificationChain& chain, bool requireDirectoryAnchor) {
  loadBuiltInDirectory(chain);
  if (seal.manifest != nullptr) chain.setRevocationInfoValidityPeriod(seal.manifest->revocationInfoValidityPeriod);
  chain.setRequireDirectoryAnchor(requireDirectoryAnchor);
  // A governance document is trusted now: a hold counts as it stands today.
  DateTime now;
  getCurrentDateTimeGMT(now);
  chain.setRevocationTime(now);
}

namespace {

// The outcome of validatePath depends on the path's bytes and on the time alone, and time enters
// it only through the certificates' dates (the signer's are judged before the chain is built).
bool validatedBefore(CertificationChain& chain, const std::vector<std::string>* validatedPath) {
  if (validatedPath == nullptr || validatedPath->empty() || chain.keepPath() != *validatedPath) return false;
  DateTime now;
  getCurrentDateTimeGMT(now);
  for (int index = 1; index < chain.getCertificateListSize(); ++index)
    if (chain.checkTimes(index, now, nullptr) != 0) return false;
  return true;
}

// Names the first revoked certificate of the chain and the CRL that lists it.
int refuseRevoked(CertificationChain& chain) {
  std::string line = "checkGovernanceSigner: a certificate of the signer's chain is revoked.";
  for (int index = 0; index < chain.getCertificateListSize(); ++index) {
    Crl::Revocation revocation;
    std::string address;
    if (!chain.getRevocation(index, revocation, &address)) continue;
    std::string details;
    Iso22376::format(details, " The CRL '%s' lists '%s' as revoked on %s (%s).", address.c_str(),
                     chain.getSubjectDN(index).c_str(), revocation.date.toString().c_str(),
                     Crl::reasonName(revocation.reason));
    line += details;
    break;
  }
  return chain.refuse(InvalidCertificationChain, line);
}

}  // namespace

int checkGovernanceSigner(Tavro& seal, CertificationChain& chain, const unsigned char* data, unsigned long length,
                          bool skipCrlFreshness, const std::vector<std::string>* validatedPath) {
  // The signer's own dates, now, before anything of its chain is fetched; the chain check judges
  // those of its issuers.
  Certificate signer(seal.getLog());
  if (data != nullptr && length > 0 && signer.load(data, length, nullptr)) {
    DateTime now;
    getCurrentDateTimeGMT(now);
    DateTime bound;
    const int times = signer.checkTimes(now, &bound);
    if (times != 0)
      return seal.getLog()->addErrorFormat(InvalidCertificationChain,
                                           "checkGovernanceSigner: the signer's certificate is not valid now "
                                           "('%s' %s, now %s).",
                                           times < 0 ? "Not Before" : "Not After", bound.toString().c_str(),
                                           now.toString().c_str());
  }
  const int status = chain.checkCertificationChain(data, length, skipCrlFreshness, true);
  // A path complete but for a CRL that could not be had is judged all the same: a fault it
  // proves outweighs the missing list. With an issuer that could not be had, the CRLs read
  // below it from the issuers in hand still refuse a revoked signer: genuine or not, that
  // issuer leaves it untrusted.
  if (status != Success && !chain.onlyCrlsMissing()) {
    if (chain.failure().unavailable && chain.isRevoked()) return refuseRevoked(chain);
    return status;
  }
  // The path as a whole, now, up to its top: a directory certificate or the root reached today.
  if (status == Success && validatedBefore(chain, validatedPath)) {
    seal.getLog()->addInfoFormat("checkGovernanceSigner: path of these %d exact certificates validated before for "
                                 "this document; their dates checked now.",
                                 chain.getCertificateListSize());
  } else {
    const int validated = chain.validatePath(chain.getCertificateListSize() - 1);
    if (validated != Success) return validated;
  }
  // Any revocation in a CRL read, a stale one included, refuses the signer of a governance document.
  if (chain.isRevoked()) return refuseRevoked(chain);
  return status;
}

void tellSignerChainFailure(const CertificationChain& chain, const SignedDocumentRules& rules) {
  const CertificationChain::Failure& failure = chain.failure();
  if (rules.unavailable != nullptr) *rules.unavailable = failure.unavailable;
  if (rules.notHad == nullptr || !failure.unavailable) return;
  // Told inside the caller's own sentence: without its closing period.
  std::string text = failure.message;
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  *rules.notHad = text;
}

}  // namespace korvTavroCpp
