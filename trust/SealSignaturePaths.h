// The three ways of finding and checking a seal's signing certificate (ISO 22376 / XP Z42-105
// through the seal's TSL, French 2D-Doc through the national TSL, Tunisian 2D-Doc through the
// built-in certificate folder) and the helpers they share. Internal to the seal signature check.
#pragma once

#include <string>
#include <vector>

#include "core/VerificationResult.h"
#include "core/ResourceCallbackArgs.h"

namespace korvTavroCpp {

class Tavro;
class CertificationChain;

namespace sealsig {

// Where a path left the check: ended with status, or go on to the date and signature steps
// with the signature size (validityJudged: the path judged the signer's validity at signing
// itself).
struct PathOutcome {
  int status = 0;
  bool goOn = false;
  int signatureSize = 0;
  bool signatureIsDer = false;
  bool validityJudged = false;

  static PathOutcome end(int code) { return PathOutcome{code, false, 0, false, false}; }
  static PathOutcome proceed(int size, bool isDer, bool validityJudged = false) {
    return PathOutcome{0, true, size, isDer, validityJudged};
  }
};

// What a path works with; its findings go into the seal (Tavro::note).
struct PathInput {
  Tavro& seal;
  CertificationChain& chain;
  std::string caReference;
  std::string certificateId;
  int signatureLength;
  bool verifyGovernance;
  bool skipCrlFreshness;
};

PathOutcome isoPath(PathInput& in);
PathOutcome frenchPath(PathInput& in);
PathOutcome tunisianPath(PathInput& in);

// Logs the fetch, then fetches address through the seal (with requiresUpdate, past every
// cache); 0 or the fetch's code.
int fetch(Tavro& seal, ResourceType type, const std::string& address, std::vector<unsigned char>& bytes,
          bool requiresUpdate = false);

// The identifier as it goes into an address: letters, digits, '-', '_' and '~' as they are,
// every other byte as %XX.
std::string percentEncode(const std::string& text);

// Puts the CA certificate into the chain's directory under its own subject common name
// (fallbackName when it has none) and gives its DER bytes; false when it does not load.
bool putCaIntoDirectory(CertificationChain& chain, const std::string& certificate, const std::string& fallbackName,
                        std::vector<unsigned char>& der);

// The seal's chain is trusted only when it holds the CA certificate that the trust list gives,
// the path up to it validates at the seal's signing time (validatePath) and none of its
// certificates was revoked for a key compromise: 0, or -8016 logged with the chain's fault
// noted (and the seal not valid for a compromised key).
int checkAnchor(PathInput& in, const std::vector<unsigned char>& caDer);

// What judgeChain found: status 0 when the chain is trusted; signerProven when the signer's
// certificate, and so its key, is proven: the chain trusted, or its path up to the trust list's
// CA holds and only a CRL or a certificate above that CA could not be had (the chain could not
// run, and the seal's signature is still checked). A certificate not proven has no signature
// judged: the chain's finding decides.
struct ChainOutcome {
  int status = 0;
  bool signerProven = false;
};

// The seal's chain once its check ended with chainStatus. A whole path (chainStatus 0, or only
// CRLs missing) has checkAnchor, whose fault decides. A path whose issuer could not be had is
// judged the same way up to the trust list's CA certificate (caDer) when it holds it; any other
// failure of the chain is refused as it stands. A chain that passed checkAnchor but misses a
// document could not run: the seal's dates that fit are not told, the signer is proven.
ChainOutcome judgeChain(PathInput& in, int chainStatus, const std::vector<unsigned char>& caDer);

// Notes the chain's failure as the chain's finding: a fault, or a check that could not run when
// a document could not be had or used; returns status.
int refuseChain(PathInput& in, int status);
// A fault of the chain that the path itself found: text logged and noted; returns code.
int refuseChain(PathInput& in, int code, const std::string& text);
// Ends the path before the chain could be judged (a document could not be had, the list names no
// such signer): text logged and noted as a chain that could not run.
PathOutcome couldNotRun(PathInput& in, int status, const std::string& text);
// couldNotRun for a trust list that names no certificate of that identifier and authority; a
// fault (refuseChain) when the list passed its governance check and names no such authority
// (status -8029 of findCerticateUri).
PathOutcome signerNotListed(PathInput& in, int status);
// couldNotRun for a signer or CA certificate that could not be fetched from address.
PathOutcome signerNotFetched(PathInput& in, int status, const std::string& address);

// The signer certificate's validity at the seal's signature date: 0 inside, else -1 (before
// Not Before, or no signing date) or 1 (after Not After) with the reason written into text
// (without code location).
int validityAtSigning(PathInput& in, std::string& text);
// Logs the reason validityAtSigning or the revocation step gave as the error that makes the seal
// not valid ("vdsNotExpired = 0" after it in the log), noted as the dates' finding; returns its code.
int logNotValidAtSigning(Tavro& seal, const std::string& text);

// The signer's signature size: the seal's signature length when not 0, else the key's; logged
// with tag ("101") and stored in the seal.
int twoDDocSignatureSize(PathInput& in);

}  // namespace sealsig
}  // namespace korvTavroCpp
