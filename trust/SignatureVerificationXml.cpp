#include "core/Tavro.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

// Placeholder until the XML Signature check is built.
int SignatureVerification::verifyXmlSignature(Tavro&, std::string&, bool) { return FunctionNotImplemented; }

}  // namespace korvTavroCpp
