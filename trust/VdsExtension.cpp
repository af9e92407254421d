#include "trust/VdsExtension.h"

#include "iso22376/XmlDoc.h"

#include <cstring>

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

namespace {

bool sameNamespace(const xmlNs* ns, const xmlChar* href) {
  const xmlChar* own = ns != nullptr ? ns->href : nullptr;
  return own == href || (own != nullptr && href != nullptr && xmlStrEqual(own, href));
}

// The first element, in document order, below node along path: each step an element of that local
// name in namespace href, the last one in namespace last.
xmlNode* findAlong(xmlNode* node, const char* const* path, size_t steps, const xmlChar* href,
                   const xmlChar* last) {
  if (steps == 0) return node;
  const xmlChar* wanted = steps == 1 ? last : href;
  for (xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(child->name), path[0]) != 0 ||
        !sameNamespace(child->ns, wanted)) {
      continue;
    }
    if (xmlNode* found = findAlong(child, path + 1, steps - 1, href, last)) return found;
  }
  return nullptr;
}

}  // namespace

bool isTrustListDocument(const XmlDoc& document) {
  const xmlNode* root = document.empty() ? nullptr : document.root;
  return root != nullptr && std::strcmp(reinterpret_cast<const char*>(root->name), "TrustServiceStatusList") == 0 &&
         sameNamespace(root->ns, reinterpret_cast<const xmlChar*>(kTrustListNamespace));
}

bool selectVdsManifestUri(XmlDoc& document, std::string& uri) {
  // Read by local names and namespaces, not by prefixes: a list may bind its own namespace as
  // the default or to a prefix (<tsl:TrustServiceStatusList xmlns:tsl=...>). The extension
  // namespace is the one its root declares.
  xmlNode* root = document.empty() ? nullptr : document.root;
  if (root == nullptr || std::strcmp(reinterpret_cast<const char*>(root->name), "TrustServiceStatusList") != 0)
    return false;
  const xmlChar* extension = reinterpret_cast<const xmlChar*>(kVdsExtensionNamespace);
  bool declared = false;
  for (const xmlNs* ns = root->nsDef; ns != nullptr && !declared; ns = ns->next)
    declared = sameNamespace(ns, extension);
  if (!declared) return false;
  static const char* const path[] = {"SchemeInformation", "SchemeExtensions", "Extension", "VDSManifestResource"};
  xmlNode* found = findAlong(root, path, 4, root->ns != nullptr ? root->ns->href : nullptr, extension);
  if (found == nullptr) return false;
  uri = XmlNode(found).content();
  appendSlash(uri);
  return true;
}

void appendSlash(std::string& uri) {
  if (uri.empty() || uri.back() != '/') uri += '/';
}

}  // namespace korvTavroCpp
