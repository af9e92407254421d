// Renderings of a decoded seal: JSON, XML and the HTML presentation view.
#pragma once

#include <string>

namespace korvTavroCpp {
class Tavro;
}

namespace PresentationViewBuilder {

int buildVdsAsJson(korvTavroCpp::Tavro& seal, std::string& out, const char* indentation, const char* language);
int buildVdsAsXml(korvTavroCpp::Tavro& seal, std::string& out, const char* language);
int buildHtmlView(korvTavroCpp::Tavro& seal, std::string& out, const char* language, bool flag);

}  // namespace PresentationViewBuilder
