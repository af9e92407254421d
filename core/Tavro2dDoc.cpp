// Placeholders until the 2D-Doc decoding is built.
#include "core/Tavro.h"

namespace korvTavroCpp {

int Tavro::decodeHeader2DDocAscii() {
  format = TavroFormat::VdsAfnorXpZ42_101;
  return log->addError(UnsupportedAfnorXpZ42_101Id, "decode header: 2D-Doc decoding is not available");
}

int Tavro::decodePayload2dDoc() { return FunctionNotImplemented; }

int Tavro::getSupportedLanguages2dDoc(korvTavroStringArray* list) {
  if (list == nullptr) return InvalidParameter;
  return FunctionNotImplemented;
}

int Tavro::getDocumentName2dDoc(const char*, std::string&) { return FunctionNotImplemented; }

}  // namespace korvTavroCpp
