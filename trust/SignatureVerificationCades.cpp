#include "core/Tavro.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

// Placeholder until the detached-signature check is built.
int SignatureVerification::verifyCades(Tavro&, const char*, std::string&, bool) { return FunctionNotImplemented; }

int SignatureVerification::verifyDetached(Tavro&, const std::vector<unsigned char>&, const std::vector<unsigned char>&,
                                          bool) {
  return FunctionNotImplemented;
}

}  // namespace korvTavroCpp
