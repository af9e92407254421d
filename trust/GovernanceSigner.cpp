#include "trust/GovernanceSigner.h"

#include "core/Tavro.h"

namespace korvTavroCpp {

void prepareGovernanceChain(Tavro& seal, CertificationChain& chain, bool requireDirectoryAnchor) {
  loadBuiltInDirectory(chain);
  if (seal.manifest != nullptr) chain.setRevocationInfoValidityPeriod(seal.manifest->revocationInfoValidityPeriod);
  chain.setRequireDirectoryAnchor(requireDirectoryAnchor);
}

int checkGovernanceSigner(Tavro& seal, CertificationChain& chain, const unsigned char* data, unsigned long length,
                          bool skipCrlFreshness) {
  int status = chain.checkCertificationChain(data, length, skipCrlFreshness, true);
  // The path as a whole, now, up to its top: a directory certificate or the root reached today.
  if (status == Success) status = chain.validatePath(chain.getCertificateListSize() - 1);
  if (status != Success) return status;
  if (chain.isRevoked())
    return seal.getLog()->addError(InvalidCertificationChain,
                                   "checkGovernanceSigner: a certificate of the signer's chain is revoked.");
  return Success;
}

}  // namespace korvTavroCpp
