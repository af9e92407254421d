#include "trust/VdsExtension.h"

#include "iso22376/XmlDoc.h"

namespace korvTavroCpp {

bool selectText(XmlDoc& document, const char* xpath, std::string& out, NamespaceMap* namespaces) {
  if (document.empty() || xpath == nullptr) return false;
  XmlNode found = XmlNode(document.root).getNodeByXPath(xpath, namespaces);
  if (found.node == nullptr) return false;
  out = found.content();
  return true;
}

bool selectUri(XmlDoc& document, const char* xpath, std::string& out, NamespaceMap* namespaces) {
  if (!selectText(document, xpath, out, namespaces)) return false;
  appendSlash(out);
  return true;
}

bool selectVdsManifestUri(XmlDoc& document, std::string& uri) {
  NamespaceMap namespaces{{kVdsExtensionNamespace, kVdsExtensionPrefix}};
  return selectUri(document,
                   "/ns:TrustServiceStatusList/ns:SchemeInformation/ns:SchemeExtensions/"
                   "ns:Extension/vdsext:VDSManifestResource",
                   uri, &namespaces);
}

void appendSlash(std::string& uri) {
  if (uri.empty() || uri.back() != '/') uri += '/';
}

}  // namespace korvTavroCpp
