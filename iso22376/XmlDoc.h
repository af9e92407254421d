// Thin value-style face on libxml2: a document, its elements and XPath results.
// Every look-up answers with a value (a null node, an empty text or list), never an error code.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// One element of a document held by an XmlDoc; valid only while that document is held.
class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(xmlNode* n) : node(n) {}

  // Text content of the node and its descendants, fetched once and then kept.
  const std::string& content();

  XmlNode getChild(const char* name);
  std::vector<XmlNode> getChilds(const char* name);
  std::map<std::string, std::string> getAttributes(std::vector<std::string>* prefixes);
  std::string getAttribute(const char* name, std::vector<std::string>* prefixes);
  XmlNode getChildWithAttribute(const char* childName, const char* attrName, const char* value,
                                std::vector<std::string>* prefixes);
  std::vector<XmlNode> getChildsWithAttribute(const char* childName, const char* attrName,
                                              const char* value, std::vector<std::string>* prefixes);

  // Namespace URI -> prefix ("" for the default namespace).
  std::map<std::string, std::string> buildNamespaceList();
  std::map<std::string, std::string> buildNamespaceList(const char** uris, int n);

  // The root's namespaces are usable in expr; the default namespace is "ns".
  // uriToPrefix, when given, renames the prefix of a declared namespace by its URI.
  XmlNode getNodeByXPath(const char* expr, std::map<std::string, std::string>* uriToPrefix);
  std::vector<XmlNode> getNodesByXPath(const char* expr);

  // Builders. Texts are always written as text: '&' and '<' come out escaped.
  XmlNode addChild(const char* name, const char* content);
  void addAttribute(const char* name, const char* value);
  void addContent(const char* text);
  void addContent(int value);

  xmlNode* node = nullptr;
  std::string text;

 private:
  XmlNode firstChildNamed(const char* name) const;
};

// One XPath result; the xmlXPathObject belongs to whoever evaluated the expression.
class XmlXPathObject {
 public:
  explicit XmlXPathObject(xmlXPathObject* object) : xpathObject(object) {}

  XmlNode getFirstNode() const;
  std::vector<XmlNode> getNodes() const;

  xmlXPathObject* xpathObject = nullptr;
};

class XmlDoc {
 public:
  XmlDoc();
  XmlDoc(const XmlDoc&) = delete;
  XmlDoc& operator=(const XmlDoc&) = delete;

  void clear();
  bool load(const char* bytes, int size);
  bool load(std::string& text);
  bool loadFromFile(std::string& path);
  bool empty() const;
  XmlNode create(const char* rootName);
  std::string buildXmlString() const;

  // Prints the library's message and position to standard error.
  static void customErrorHandler(void* context, xmlError* error);
  static void customErrorHandler(xmlError* error);

  struct ParserContextFree {
    void operator()(xmlParserCtxt* p) const { xmlFreeParserCtxt(p); }
  };
  struct DocFree {
    void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
  };

  std::unique_ptr<xmlParserCtxt, ParserContextFree> parserContext;
  std::unique_ptr<xmlDoc, DocFree> doc;
  xmlNode* root = nullptr;
};
