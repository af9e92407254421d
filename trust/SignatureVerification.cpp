#include "trust/SignatureVerification.h"

#include "core/Tavro.h"

namespace korvTavroCpp {

// Placeholder until the seal signature check is built: nothing is verified, the record stays -1.
int SignatureVerification::verify(Tavro& seal, VerificationResult*, const unsigned char*, int, const unsigned char*,
                                  int, bool, bool) {
  seal.getLog()->addWarning("SignatureVerification.verify: seal signature check not available");
  return Success;
}

}  // namespace korvTavroCpp
