// XML Signature verification of trust lists and manifests, over xmlsec1.
#pragma once

#include "trust/XmlSecLib.h"

namespace korvTavroCpp {

class XmlSignatureVerification {
 public:
  // Process-wide start and stop of xmlsec1; the seal object counts its users.
  static int initXmlSecLib(Iso22376::Log* log) { return korvTavroCpp::initXmlSecLib(log); }
  static int shutdownXmlSecLib() { return korvTavroCpp::shutdownXmlSecLib(); }
};

}  // namespace korvTavroCpp
