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

namespace korvTavroCpp {

// Whether the pair (signed data digest, signer certificate digest) was verified before.
bool isKnownValidSignature(const std::string& signedDigest, const std::string& signerDigest);

// Records a signature just verified; empty digests are not recorded.
void rememberValidSignature(const std::string& signedDigest, const std::string& signerDigest);

}  // namespace korvTavroCpp
