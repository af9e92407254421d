// What a governance check (LoTL, TSL, manifest, the national 2D-Doc TSL) that succeeded leaves
// for the next verification in the process that meets the same document under the same rules.
//
// A verification gives the same checks and codes whether or not an earlier one kept anything,
// for the same answers to its fetches. So on reuse everything that a fresh check fetches or
// judges is done again by the same code: the detached .p7s fetched, the LoTL pointer's signer
// rule applied, the signer's chain built, its CRLs fetched and judged for freshness and
// revocation, its top compared with the CA directory's certificate. Two steps are functions of
// bytes alone and are not done again: the signature pass over the document's exact bytes with
// the KeyInfo or SignerInfo certificate (VerifiedSignatures.h), and the whole-path validation of
// a signer's path byte-identical, certificate for certificate, to the one kept here (its
// certificates' dates are still checked now).
//
// The key holds SHA-256 of the document's exact bytes, the rules of its check (the LoTL
// pointer's signer certificates, the manifest's namespace rule, whether the chain must end at
// the CA directory, whether a detached signature may be looked for) and SHA-256 of the CA
// directory in force; the value is the signer's path (CertificationChain::keepPath). Only
// successes are kept, at most 64, behind a read-mostly lock held only for the look-up.
#pragma once

namespace korvTavroCpp {

// Empties the kept paths (part of the internal reset forgetValidDocuments).
void forgetKeptGovernance();

}  // namespace korvTavroCpp
