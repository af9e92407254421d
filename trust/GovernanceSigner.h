// The certification chain of the signer of a governance document (LoTL, TSL, manifest) or of a
// detached signature: built like any other chain, its top a certificate of the CA directory,
// none of its certificates revoked.
#pragma once

#include <string>
#include <vector>

#include "trust/CertificationChain.h"

namespace korvTavroCpp {

class Tavro;
struct SignedDocumentRules;

// Loads the CA directory in use into chain, gives it the seal manifest's revocation-information
// validity period and requires (or not) that its top be a directory certificate.
void prepareGovernanceChain(Tavro& seal, CertificationChain& chain, bool requireDirectoryAnchor);

// Checks the chain of the first certificate of data (DER or PEM) and validates its path now up
// to its top: 0, the chain's code, or -8016 when that certificate is not valid now or a
// certificate of the chain is revoked. A chain that failed only because a CRL could not be had
// is still validated and its revocations read: a fault found so is its failure and code. One
// whose issuer could not be had is refused when a CRL read below it revokes a certificate, and
// fails as the fault it is when such a CRL is proven wrong (another issuer's, stale). A hold
// counts as it stands now (prepareGovernanceChain).
// The chain is built, its CRLs fetched and judged and its
// top compared every time; the whole-path validation alone is skipped when the path just built
// is byte-identical to validatedPath (CertificationChain::keepPath of a path validated before)
// and every certificate of it is within its dates now.
int checkGovernanceSigner(Tavro& seal, CertificationChain& chain, const unsigned char* data, unsigned long length,
                          bool skipCrlFreshness, const std::vector<std::string>* validatedPath = nullptr);

// After the signer's chain failed: tells the governance check's caller (rules.unavailable,
// rules.notHad) whether it failed only because a document could not be had, and which one, in
// the words of the chain's failure (naming the document's address).
void tellSignerChainFailure(const CertificationChain& chain, const SignedDocumentRules& rules);

}  // namespace korvTavroCpp
