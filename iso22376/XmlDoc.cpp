/*
 * Wraps libxml2 for reading and building the seal's XML documents. XmlDoc owns the parsed or
 * created document and a parser context that is made at first need and then reused. XmlNode holds
 * a raw pointer into that document and answers look-ups by child name, slash path, attribute,
 * namespace and XPath. XmlXPathObject only reads the node set of a result that evaluateXPath owns
 * and frees. Every builder passes its text through toXmlText, so characters XML cannot carry
 * become U+FFFD. The constructor registers customErrorHandler as libxml2's structured error
 * callback, so parser messages go to standard error.
 */
#include "iso22376/XmlDoc.h"

#include "iso22376/ConsoleText.h"
#include "iso22376/Utils.h"

#include <libxml/xpathInternals.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// No network; neither XML_PARSE_DTDLOAD nor XML_PARSE_NOENT: no external DTD is loaded and no
// entity is substituted.
constexpr int parseOptions = XML_PARSE_NONET;

// Deleters that let std::unique_ptr release libxml2 allocations through the library's own free
// functions.
struct XmlCharFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlString = std::unique_ptr<xmlChar, XmlCharFree>;

struct XPathContextFree {
  void operator()(xmlXPathContext* p) const { xmlXPathFreeContext(p); }
};
struct XPathObjectFree {
  void operator()(xmlXPathObject* p) const { xmlXPathFreeObject(p); }
};
using XPathResult = std::unique_ptr<xmlXPathObject, XPathObjectFree>;

// xmlChar is unsigned char, so these casts only change how the same bytes are typed.
const xmlChar* xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* str(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Takes ownership of a string that libxml2 allocated and frees it once it is copied; a null string
// gives an empty result.
std::string takeString(xmlChar* s) {
  XmlString owned(s);
  return owned ? std::string(str(owned.get())) : std::string();
}

// A null name matches any element; text, comment and attribute nodes never match.
bool isElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && (name == nullptr || std::strcmp(str(n->name), name) == 0);
}

// The Char production of XML 1.0: C0 controls other than tab, LF and CR, the surrogates, U+FFFE
// and U+FFFF are left out.
bool isXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Seal data may hold bytes that XML cannot carry (control characters, broken UTF-8):
// each such sequence becomes U+FFFD so that the document written stays well-formed.
std::string toXmlText(const char* text) { return Iso22376::replaceInvalidUtf8(text, isXmlChar); }

// Relative expressions start at node, because it becomes the context node. Only the namespaces
// declared on the root element itself are registered. The default namespace is always "ns", and a
// prefixed namespace keeps its prefix unless uriToPrefix maps its URI to another one. With
// xmlns="urn:a" xmlns:x="urn:b" on the root and a map {urn:b: y}, expressions use "ns:" and "y:".
// A null input or a failed evaluation gives a null result.
XPathResult evaluateXPath(xmlNode* node, const char* expr,
                          const std::map<std::string, std::string>* uriToPrefix) {
  if (node == nullptr || node->doc == nullptr || expr == nullptr) return nullptr;
  std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(node->doc));
  if (!context) return nullptr;
  context->node = node;
  xmlNode* root = xmlDocGetRootElement(node->doc);
  for (xmlNs* ns = root ? root->nsDef : nullptr; ns != nullptr; ns = ns->next) {
    if (ns->href == nullptr) continue;
    const char* prefix = "ns";
    if (ns->prefix != nullptr) {
      prefix = str(ns->prefix);
      if (uriToPrefix != nullptr) {
        auto it = uriToPrefix->find(str(ns->href));
        if (it != uriToPrefix->end()) prefix = it->second.c_str();
      }
    }
    xmlXPathRegisterNs(context.get(), xml(prefix), ns->href);
  }
  // The result object passes to the caller; the context is freed on return.
  return XPathResult(xmlXPathEvalExpression(xml(expr), context.get()));
}

}  // namespace

// ---------------------------------------------------------------- XmlNode

const std::string& XmlNode::content() {
  // The text is cached on first call; an element whose content is empty is fetched again on every
  // call.
  if (text.empty() && node != nullptr) text = takeString(xmlNodeGetContent(node));
  return text;
}

// Looks only at direct children and returns the first match in document order.
XmlNode XmlNode::firstChildNamed(const char* name) const {
  if (node == nullptr) return XmlNode();
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (isElement(c, name)) return XmlNode(c);
  }
  return XmlNode();
}

// A name with '/' is a path of child names, one level per piece: "a/b" follows the first child
// "a", then its first child "b". There is no backtracking to a later "a". An empty piece (from
// "a//b" or a leading '/') matches no element and ends the walk with a null node.
XmlNode XmlNode::getChild(const char* name) {
  if (name == nullptr || std::strchr(name, '/') == nullptr) return firstChildNamed(name);
  XmlNode current = *this;
  for (const std::string& piece : Iso22376::split(name, '/')) {
    current = current.firstChildNamed(piece.c_str());
    if (current.node == nullptr) break;
  }
  return XmlNode(current.node);
}

// A null name returns every element child; only direct children are returned, in document order.
std::vector<XmlNode> XmlNode::getChilds(const char* name) {
  std::vector<XmlNode> result;
  if (node == nullptr) return result;
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (isElement(c, name)) result.emplace_back(c);
  }
  return result;
}

// Without prefixes, every attribute maps from its name to its value. With prefixes, only
// attributes whose value carries one of the listed prefixes are kept, under their local part; all
// the others are dropped. With prefixes {"ext"}, type="ext:Foo" yields type: "Foo", while
// name="bar" is left out.
std::map<std::string, std::string> XmlNode::getAttributes(std::vector<std::string>* prefixes) {
  std::map<std::string, std::string> result;
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return result;
  for (xmlAttr* a = node->properties; a != nullptr; a = a->next) {
    std::string value = takeString(xmlNodeListGetString(node->doc, a->children, 1));
    if (prefixes == nullptr) {
      result[str(a->name)] = value;
      continue;
    }
    // A qualified-name value such as "ext:DictionariesExtension" reads as its local part.
    size_t colon = value.find(':');
    // Only the first colon splits, so "a:b:c" has the prefix "a" and the local part "b:c".
    if (colon == std::string::npos) continue;
    std::string prefix = value.substr(0, colon);
    for (const std::string& p : *prefixes) {
      if (p == prefix) {
        result[str(a->name)] = value.substr(colon + 1);
        break;
      }
    }
  }
  return result;
}

// Builds the whole attribute map on each call. A missing attribute and one dropped by the prefix
// filter both read as "".
std::string XmlNode::getAttribute(const char* name, std::vector<std::string>* prefixes) {
  if (name == nullptr) return std::string();
  auto attributes = getAttributes(prefixes);
  auto it = attributes.find(name);
  return it == attributes.end() ? std::string() : it->second;
}

// The first match in document order, or a null node.
XmlNode XmlNode::getChildWithAttribute(const char* childName, const char* attrName,
                                       const char* value, std::vector<std::string>* prefixes) {
  auto matches = getChildsWithAttribute(childName, attrName, value, prefixes);
  return matches.empty() ? XmlNode() : matches.front();
}

// Values are compared exactly, after any prefix stripping, so an attribute dropped by the prefix
// filter never matches.
std::vector<XmlNode> XmlNode::getChildsWithAttribute(const char* childName, const char* attrName,
                                                     const char* value,
                                                     std::vector<std::string>* prefixes) {
  std::vector<XmlNode> result;
  if (attrName == nullptr || value == nullptr) return result;
  for (XmlNode& child : getChilds(childName)) {
    if (child.getAttribute(attrName, prefixes) == value) result.push_back(child);
  }
  return result;
}

// Lists every namespace in scope at the node. libxml2 allocates the list as a null-terminated
// array, and only the array itself is freed here.
std::map<std::string, std::string> XmlNode::buildNamespaceList() {
  std::map<std::string, std::string> result;
  if (node == nullptr || node->doc == nullptr) return result;
  struct NsListFree {
    void operator()(xmlNs** p) const { xmlFree(p); }
  };
  std::unique_ptr<xmlNs*, NsListFree> list(xmlGetNsList(node->doc, node));
  for (xmlNs** ns = list.get(); ns != nullptr && *ns != nullptr; ++ns) {
    if ((*ns)->href == nullptr) continue;
    // Innermost first, so an outer binding of the same URI overwrites an inner one.
    result[str((*ns)->href)] = (*ns)->prefix ? str((*ns)->prefix) : "";
  }
  return result;
}

// n counts the entries of uris. Each URI resolves to its nearest in-scope declaration, and a URI
// that is not declared is left out of the map.
std::map<std::string, std::string> XmlNode::buildNamespaceList(const char** uris, int n) {
  std::map<std::string, std::string> result;
  if (node == nullptr || uris == nullptr) return result;
  for (int i = 0; i < n; ++i) {
    if (uris[i] == nullptr) continue;
    xmlNs* ns = xmlSearchNsByHref(node->doc, node, xml(uris[i]));
    if (ns != nullptr) result[uris[i]] = ns->prefix ? str(ns->prefix) : "";
  }
  return result;
}

// The XPath result is freed on return, but the returned node still points into the document, so it
// stays valid while the document is held.
XmlNode XmlNode::getNodeByXPath(const char* expr, std::map<std::string, std::string>* uriToPrefix) {
  XPathResult result = evaluateXPath(node, expr, uriToPrefix);
  return XmlXPathObject(result.get()).getFirstNode();
}

// Prefixes are never renamed here, so expressions must use the root's own prefixes or "ns".
std::vector<XmlNode> XmlNode::getNodesByXPath(const char* expr) {
  XPathResult result = evaluateXPath(node, expr, nullptr);
  return XmlXPathObject(result.get()).getNodes();
}

// The element is created empty and its text is then appended as a text node after toXmlText.
// Returns a null node when the parent or the name is null.
XmlNode XmlNode::addChild(const char* name, const char* content) {
  if (node == nullptr || name == nullptr) return XmlNode();
  xmlNode* child = xmlNewChild(node, nullptr, xml(name), nullptr);
  if (child != nullptr && content != nullptr) xmlNodeAddContent(child, xml(toXmlText(content).c_str()));
  return XmlNode(child);
}

// Does nothing for a null node, name or value.
void XmlNode::addAttribute(const char* name, const char* value) {
  if (node == nullptr || name == nullptr || value == nullptr) return;
  xmlNewProp(node, xml(name), xml(toXmlText(value).c_str()));
}

// Setting null content first removes every existing child, elements included, so this replaces the
// content rather than adding to it.
void XmlNode::addContent(const char* content) {
  if (node == nullptr || content == nullptr) return;
  xmlNodeSetContent(node, nullptr);
  xmlNodeAddContent(node, xml(toXmlText(content).c_str()));
}

// format writes through the "C" locale, so -12 is always written as "-12".
void XmlNode::addContent(int value) {
  std::string digits;
  addContent(Iso22376::format(digits, "%d", value));
}

// ---------------------------------------------------------------- XmlXPathObject

XmlNode XmlXPathObject::getFirstNode() const {
  // A non-node-set result such as a number has no node set, so it yields a null node, as do a null
  // object and an empty set.
  if (xpathObject == nullptr || xpathObject->nodesetval == nullptr ||
      xpathObject->nodesetval->nodeNr <= 0) {
    return XmlNode();
  }
  return XmlNode(xpathObject->nodesetval->nodeTab[0]);
}

// Nodes are returned in the node set's order; the result is empty for a non-node-set result.
std::vector<XmlNode> XmlXPathObject::getNodes() const {
  std::vector<XmlNode> result;
  if (xpathObject == nullptr || xpathObject->nodesetval == nullptr) return result;
  for (int i = 0; i < xpathObject->nodesetval->nodeNr; ++i) {
    result.emplace_back(xpathObject->nodesetval->nodeTab[i]);
  }
  return result;
}

// ---------------------------------------------------------------- XmlDoc

XmlDoc::XmlDoc() { xmlSetStructuredErrorFunc(this, customErrorHandler); }

// The parser context is made by the next load: a seal clears every document slot, and most
// verifications load few documents or none (a 2D-Doc text), while making and freeing a context
// takes libxml2's process-wide dictionary lock.
void XmlDoc::clear() { parserContext.reset(); }

// The previous document is freed when doc is reset, so every XmlNode taken from it is invalid
// afterwards. A document that parses but has no root is kept, yet load returns false and empty()
// reports true.
bool XmlDoc::load(const char* bytes, int size) {
  if (bytes == nullptr || size < 0) return false;
  if (!parserContext) parserContext.reset(xmlNewParserCtxt());
  if (!parserContext) return false;
  // A new parser context copies the host's process-wide defaults (entity substitution, DTD
  // loading) into its options, and a read only adds to them: start from none and give every
  // option here, so that the parsed text never reaches the file system or the network,
  // whatever defaults the host set.
  parserContext->options = 0;
  // No URL and no encoding are given, so the encoding comes from the document's declaration or
  // from detection.
  xmlDoc* parsed = xmlCtxtReadMemory(parserContext.get(), bytes, size, nullptr, nullptr,
                                     parseOptions);
  doc.reset(parsed);
  root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  return doc != nullptr && root != nullptr;
}

bool XmlDoc::load(std::string& text) {
  // libxml2 takes the size as an int, so longer text is refused before the cast.
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  return load(text.data(), static_cast<int>(text.size()));
}

// Reads the whole file as bytes. bad() catches a failed read, and an empty file fails in load
// because it yields no document.
bool XmlDoc::loadFromFile(std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return false;
  return load(text);
}

bool XmlDoc::empty() const { return !doc || root == nullptr; }

// Replaces any held document and invalidates its nodes. root is cleared first, so a failure leaves
// the XmlDoc empty.
XmlNode XmlDoc::create(const char* rootName) {
  if (rootName == nullptr) return XmlNode();
  doc.reset(xmlNewDoc(xml("1.0")));
  root = nullptr;
  if (!doc) return XmlNode();
  root = xmlNewDocNode(doc.get(), nullptr, xml(rootName), nullptr);
  if (root != nullptr) xmlDocSetRootElement(doc.get(), root);
  return XmlNode(root);
}

// Serialises the document as UTF-8 with its XML declaration. The size libxml2 reports bounds the
// copy, and a failure gives "".
std::string XmlDoc::buildXmlString() const {
  if (!doc) return std::string();
  xmlChar* bytes = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc.get(), &bytes, &size, "UTF-8");
  XmlString owned(bytes);
  if (!owned || size <= 0) return std::string();
  return std::string(str(owned.get()), static_cast<size_t>(size));
}

// The context is the XmlDoc pointer given at registration; a null context is ignored.
void XmlDoc::customErrorHandler(void* context, xmlError* error) {
  if (context == nullptr) return;
  customErrorHandler(error);
}

void XmlDoc::customErrorHandler(xmlError* error) {
  if (error == nullptr) return;
  // The parser's message quotes the document: one line, without its own line end, escaped.
  std::string message = error->message != nullptr ? error->message : "";
  // One trailing newline is dropped so that each report fits on one line.
  if (!message.empty() && message.back() == '\n') message.pop_back();
  std::fprintf(stderr, "XML Error: %s\n", Iso22376::consoleText(message).c_str());
  // In libxml2's xmlError, int2 holds the column.
  std::fprintf(stderr, "Line: %d, Column: %d\n", error->line, error->int2);
}
