// Signatures already found valid in this process, by the digests of what was signed and of the
// certificate that verified it.
//
// The same CRL is checked under the same issuer by every chain of a verification (the seal's
// and each trust document's), and again for every seal a host verifies. Only successes are
// kept, under SHA-256 digests of the exact encodings (a certificate's with its trust settings,
// Certificate::computeExactSha256), so a changed CRL, another issuer or another form of the
// same issuer is always verified anew.
#pragma once

#include <string>
#include <vector>

namespace korvTavroCpp {

// Whether the pair (signed data digest, signer certificate digest) was verified before.
bool isKnownValidSignature(const std::string& signedDigest, const std::string& signerDigest);

// Records a signature just verified; empty digests are not recorded.
void rememberValidSignature(const std::string& signedDigest, const std::string& signerDigest);

// Governance documents (LoTL, TSL, manifest) whose signature, made with the key of the signer
// certificate, was found valid over these exact bytes by a verification that then succeeded in
// full. The key is the SHA-256 of the document's bytes (with the detached signature's bytes for
// a CAdES-signed list) and of the signer certificate's DER. Only the signature pass is skipped
// on reuse: everything that depends on time, revocation or what is trusted (the signer's dates
// and chain with its CRLs, the CA directory, the LoTL pointer's signers, the lists' next update,
// the manifest's namespaces) is checked again every time.
bool isKnownValidDocument(const std::vector<std::string>& digests);
void rememberValidDocument(const std::vector<std::string>& digests);

// Empties the governance documents kept above and the signers' paths kept for reuse
// (GovernanceReuse.h), not the signatures of CRLs and certificates, so that a verification can
// be measured cold. Internal, never exported.
void forgetValidDocuments();

}  // namespace korvTavroCpp
