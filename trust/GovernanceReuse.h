// Governance documents (LoTL, TSL, manifest, the national 2D-Doc TSL) whose whole check
// succeeded, kept for the next verification in the process that meets the same bytes under the
// same trust.
//
// The key holds SHA-256 of the document's exact bytes, the rules of its check (the LoTL
// pointer's signer certificates, the manifest's namespace rule, whether the chain must end at
// the CA directory, whether a detached signature may be looked for) and SHA-256 of the CA
// directory in force. The kept result holds the digest of the detached .p7s bytes
// for a CAdES-signed list, and the signer's path with the CRLs it was checked against. On
// reuse the signature and the path are not verified again; the path's validity dates, the
// CRLs' next update and revocation are checked every time, and anything that fails there
// verifies the document in full. Only successes are kept, at most 64, behind a read-mostly lock
// held only for the look-up.
#pragma once

#include <string>
#include <vector>

#include "trust/CertificationChain.h"

namespace korvTavroCpp {

struct KeptGovernance {
  std::string detachedDigest;  // SHA-256 of the .p7s bytes; empty for an XML Signature
  CertificationChain::KeptPath path;  // the signer first
};

// Empties the kept results (part of the internal reset forgetValidDocuments).
void forgetKeptGovernance();

}  // namespace korvTavroCpp
