#include "core/PresentationViewBuilder.h"

#include "core/Tavro.h"

// Placeholders until the renderings are built.
namespace PresentationViewBuilder {

int buildVdsAsJson(korvTavroCpp::Tavro&, std::string&, const char*, const char*) {
  return korvTavroCpp::FunctionNotImplemented;
}

int buildVdsAsXml(korvTavroCpp::Tavro&, std::string&, const char*) { return korvTavroCpp::FunctionNotImplemented; }

int buildHtmlView(korvTavroCpp::Tavro&, std::string&, const char*, bool) {
  return korvTavroCpp::FunctionNotImplemented;
}

}  // namespace PresentationViewBuilder
