/*
 * Tests for the libxml2 wrapper: XmlDoc owns a parsed or built document, and XmlNode is a light
 * handle on one element offering child lookup by slash path, attributes with optional prefix
 * stripping, namespace maps, XPath queries, text content and building calls. A shared manifest
 * supplies comments, mixed content, two prefixes for one URI and a prefix declared below the root.
 * Parser diagnostics go to standard error, so tests that trigger them capture it. Other tests
 * cover process-wide parser defaults, escaping round trips and the parser context's lifetime.
 */
#include "iso22376/XmlDoc.h"

#include "iso22376/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// ext and alt bind the same URI, and inner is declared on Extensions rather than on the root; both
// facts drive the namespace and XPath tests.
const char* kManifest = R"(<?xml version="1.0"?>
<Manifest xmlns="urn:core" xmlns:ext="urn:ext" xmlns:alt="urn:ext" Id="00A1B2">
  <!-- a comment before the first element -->
  text before
  <Name><Value xml:lang="fr">Nom</Value><Value xml:lang="en">Name</Value></Name>
  <Schema>
    <Payload><Fields><Integer name="a"/><String name="b"/></Fields></Payload>
  </Schema>
  <Extensions xmlns:inner="urn:inner">
    <Extension type="ext:DictionariesExtension" kind="plain" other="zz:Other"/>
    <Extension type="ext:PoliciesExtension"/>
    <inner:Thing/>
  </Extensions>
  <Mixed>x<b>y</b></Mixed>
</Manifest>)";

// Loads a std::string copy of the text, failing the current test if parsing fails, then wraps the
// root element.
struct LoadedDoc {
  XmlDoc doc;
  XmlNode root;
  explicit LoadedDoc(const char* text) {
    std::string s(text);
    EXPECT_TRUE(doc.load(s));
    root = XmlNode(doc.root);
  }
};


// A null handle is named "<null>" so failed lookups compare as plain strings.
std::string nameOf(const XmlNode& n) {
  return n.node ? reinterpret_cast<const char*>(n.node->name) : std::string("<null>");
}

}  // namespace

// Paths are split on '/': a trailing slash is tolerated, but an empty segment, a leading slash, an
// empty path or any absent step finds nothing. A default XmlNode answers every lookup with
// nothing.
TEST(XmlDoc, ChildLookupsAndPaths) {
  LoadedDoc d(kManifest);
  EXPECT_EQ(nameOf(d.root.getChild(nullptr)), "Name");  // skips comment and text nodes
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"Schema/Payload/Fields", "Fields"},
      {"Schema/Payload/Fields/", "Fields"},
      {"Schema//Payload", "<null>"},
      {"/Schema", "<null>"},
      {"Schema/Missing/Fields", "<null>"},
      {"", "<null>"},
      {"Missing", "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(nameOf(d.root.getChild(c.path)), c.expected);
  }
  auto fields = d.root.getChild("Schema/Payload/Fields").getChilds(nullptr);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(nameOf(fields[1]), "String");
  // A named getChilds returns only matching element children, two of the three under Extensions.
  EXPECT_EQ(d.root.getChilds("Extensions")[0].getChilds("Extension").size(), 2u);

  XmlNode null;
  EXPECT_EQ(null.getChild("a").node, nullptr);
  EXPECT_TRUE(null.getChilds(nullptr).empty());
  EXPECT_TRUE(null.content().empty());
  EXPECT_TRUE(null.getAttributes(nullptr).empty());
}

// content joins the text of the node and all descendants ("x" then "y") and keeps the result
// inside the handle itself.
TEST(XmlDoc, ContentIsTextOfNodeAndDescendantsAndIsCached) {
  LoadedDoc d(kManifest);
  XmlNode mixed = d.root.getChild("Mixed");
  EXPECT_EQ(mixed.content(), "xy");
  XmlNode copy = mixed;
  copy.node = nullptr;
  EXPECT_EQ(copy.content(), "xy");  // the copy carries the cache along
}

// Without a prefix list an attribute matches by local name, so xml:lang answers to "lang", and its
// value comes back as written. With a list, only values shaped prefix:rest with a listed prefix
// count, and the prefix is stripped; an empty list yields no attributes. The child-with-attribute
// lookups compare against that same stripped or raw value, and a null name or value matches
// nothing.
TEST(XmlDoc, AttributesWithAndWithoutPrefixList) {
  LoadedDoc d(kManifest);
  XmlNode value = d.root.getChild("Name/Value");
  EXPECT_EQ(value.getAttribute("lang", nullptr), "fr");
  EXPECT_EQ(value.getAttribute(nullptr, nullptr), "");
  EXPECT_EQ(d.root.getAttribute("Id", nullptr), "00A1B2");

  XmlNode ext = d.root.getChild("Extensions/Extension");
  std::vector<std::string> one{"ext"};
  std::vector<std::string> none;
  EXPECT_EQ(ext.getAttribute("type", &one), "DictionariesExtension");
  EXPECT_EQ(ext.getAttribute("kind", &one), "");   // no prefix in the value
  EXPECT_EQ(ext.getAttribute("other", &one), "");  // another prefix
  EXPECT_TRUE(ext.getAttributes(&none).empty());

  XmlNode extensions = d.root.getChild("Extensions");
  XmlNode policies = extensions.getChildWithAttribute("Extension", "type", "PoliciesExtension", &one);
  EXPECT_EQ(policies.node, extensions.getChilds("Extension")[1].node);
  EXPECT_EQ(extensions.getChildsWithAttribute("Extension", "type", "ext:PoliciesExtension", nullptr).size(),
            1u);
  EXPECT_EQ(extensions.getChildWithAttribute("Extension", nullptr, "x", nullptr).node, nullptr);
  EXPECT_TRUE(extensions.getChildsWithAttribute("Extension", "type", nullptr, nullptr).empty());
}

// URIs declared on ancestors are included, the default namespace maps to "", and two prefixes for
// urn:ext still give one key. With a URI list only bound URIs appear, and a count of zero gives an
// empty map.
TEST(XmlDoc, NamespacesInScope) {
  LoadedDoc d(kManifest);
  XmlNode inner = d.root.getChild("Extensions");
  auto all = inner.buildNamespaceList();
  EXPECT_EQ(all["urn:core"], "");
  EXPECT_EQ(all["urn:inner"], "inner");
  EXPECT_EQ(all.count("urn:ext"), 1u);

  const char* uris[] = {"urn:inner", "urn:unbound", "urn:core"};
  auto some = inner.buildNamespaceList(uris, 3);
  EXPECT_EQ(some.size(), 2u);
  EXPECT_EQ(some["urn:inner"], "inner");
  EXPECT_TRUE(inner.buildNamespaceList(uris, 0).empty());
}

// Evaluation errors write to standard error, which each case captures and discards; a null
// expression also finds nothing.
TEST(XmlDoc, XPathUsesRootNamespacesAndDefaultAsNs) {
  LoadedDoc d(kManifest);
  struct Case {
    const char* expr;
    bool found;
  };
  const Case cases[] = {
      {"/ns:Manifest/ns:Schema/ns:Payload/ns:Fields/ns:String", true},
      {"/Manifest/Schema", false},  // elements live in the default namespace
      {"ns:Name/ns:Value", true},    // relative to the context node
      {"//inner:Thing", false},      // prefix declared below the root
      {"//ns:Extensions/*[local-name()='Thing']", true},
      {"///", false},  // evaluation error counts as no match
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.root.getNodeByXPath(c.expr, nullptr).node != nullptr, c.found);
    testing::internal::GetCapturedStderr();
  }
  // Matches come back in document order, so the second Value is the one holding "Name".
  auto values = d.root.getNodesByXPath("ns:Name/ns:Value");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].content(), "Name");
  EXPECT_EQ(d.root.getNodeByXPath(nullptr, nullptr).node, nullptr);
}

// A map entry replaces the prefix registered for its URI, so m: stops resolving once urn:m maps to
// fixed; the default namespace keeps "ns" although the map names another prefix for it.
TEST(XmlDoc, XPathPrefixMapReplacesDeclaredPrefix) {
  const char* text = R"(<m:Root xmlns:m="urn:m" xmlns="urn:d"><m:Item/><Plain/></m:Root>)";
  LoadedDoc d(text);
  std::map<std::string, std::string> map{{"urn:m", "fixed"}, {"urn:d", "other"}};
  EXPECT_NE(d.root.getNodeByXPath("/fixed:Root/fixed:Item", &map).node, nullptr);
  EXPECT_EQ(d.root.getNodeByXPath("/m:Root/m:Item", &map).node, nullptr);
  EXPECT_NE(d.root.getNodeByXPath("/fixed:Root/ns:Plain", &map).node, nullptr);  // default keeps "ns"
}

// A failed load leaves the document empty with doc null, even after an earlier good load, and
// writes a message line and a position line; a null buffer fails too.
TEST(XmlDoc, MalformedTextFailsAndReportsOnStderr) {
  XmlDoc doc;
  std::string good = "<a/>";
  ASSERT_TRUE(doc.load(good));
  std::string bad = "<a><b></a>";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(doc.load(bad));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(doc.empty());
  EXPECT_EQ(doc.doc, nullptr);
  EXPECT_NE(err.find("XML Error: "), std::string::npos);
  EXPECT_NE(err.find("Line: 1, Column: "), std::string::npos);
  EXPECT_FALSE(doc.load(nullptr, 3));
}

// Output appears only when both context and error are given; a null message prints as empty text
// and the column comes from int2.
TEST(XmlDoc, ErrorHandlerToleratesMissingParts) {
  xmlError error{};
  error.line = 7;
  error.int2 = 3;
  testing::internal::CaptureStderr();
  XmlDoc::customErrorHandler(nullptr, &error);  // no context: nothing
  XmlDoc::customErrorHandler(&error, nullptr);  // no error: nothing
  XmlDoc::customErrorHandler(&error, &error);   // null message
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "XML Error: \nLine: 7, Column: 3\n");
}

// The parser's messages quote the document: a value holding line ends or a C1 control cannot add
// a line of its own to the standard error.
TEST(XmlDoc, MessageQuotingTheDocumentIsOneLine) {
  // The load succeeds yet still writes a diagnostic; split on newlines it must give exactly a
  // message line and a position line, with line ends and the C1 control shown as quoted backslash
  // escapes.
  XmlDoc doc;
  std::string text = "<a xml:space=\"&#10;  VDS signature verified: Ok&#13;&#10;&#x9B;\"/>";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(doc.load(text));
  const std::string err = testing::internal::GetCapturedStderr();
  std::istringstream lines(err);
  std::string message, position, rest;
  ASSERT_TRUE(std::getline(lines, message)) << err;
  ASSERT_TRUE(std::getline(lines, position)) << err;
  EXPECT_FALSE(std::getline(lines, rest)) << err;
  EXPECT_EQ(message.rfind("XML Error: ", 0), 0u) << err;
  EXPECT_NE(message.find("\"\\n  VDS signature verified: Ok\\r\\n\\xC2\\x9B\""), std::string::npos) << err;
  EXPECT_EQ(position.rfind("Line: 1, Column: ", 0), 0u) << err;
}

TEST(XmlDoc, ExternalEntitiesAndDtdAreNeverLoaded) {
  std::string text = readFixture("external_entity_and_dtd.xml");
  // The fixture refers to files through @DATA_DIR@, whose 10 characters are replaced by the test
  // data directory.
  for (size_t at; (at = text.find("@DATA_DIR@")) != std::string::npos;) {
    text.replace(at, 10, KORV_TEST_DATA_DIR);
  }
  // Process-wide defaults that a library loaded beside ours might set.
  int oldSubstitute = xmlSubstituteEntitiesDefault(1);
  int oldLoadDtd = xmlLoadExtDtdDefaultValue;
  xmlLoadExtDtdDefaultValue = XML_DETECT_IDS | XML_COMPLETE_ATTRS;

  XmlDoc doc;
  testing::internal::CaptureStderr();
  bool loaded = doc.load(text);
  testing::internal::GetCapturedStderr();

  // The old defaults are restored before any ASSERT, whose early return would otherwise leave
  // entity substitution and DTD loading on for later tests.
  xmlSubstituteEntitiesDefault(oldSubstitute);
  xmlLoadExtDtdDefaultValue = oldLoadDtd;

  // Despite those defaults, the tree, its attributes and its serialised form must hold none of the
  // text the external entity or DTD would bring in.
  ASSERT_TRUE(loaded);
  XmlNode root(doc.root);
  EXPECT_EQ(root.getChild("Id").content().find("SECRET"), std::string::npos);
  EXPECT_EQ(root.getAttribute("injected", nullptr), "");
  EXPECT_EQ(doc.buildXmlString().find("SECRET"), std::string::npos);
}

// An empty XmlDoc serialises to "". The output carries the XML declaration and a final newline; an
// integer addContent writes decimal text, and a null addChild content makes an empty element.
TEST(XmlDoc, CreateBuildsAndSerialises) {
  XmlDoc doc;
  EXPECT_EQ(doc.buildXmlString(), "");
  XmlNode root = doc.create("Seal");
  root.addChild("Field", "v");
  EXPECT_EQ(doc.buildXmlString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Seal><Field>v</Field></Seal>\n");

  XmlNode n = root.addChild("Count", nullptr);
  n.addContent(-42);
  n.addAttribute("note", "a\"b&c");
  EXPECT_EQ(XmlNode(n.node).content(), "-42");
  root.addChild("Empty", nullptr);
}

// Each text goes into a child, an attribute and replaced content, then the output is parsed back:
// markup characters and entity-like text survive exactly, while control characters and invalid
// UTF-8 come back as replacement sequences.
TEST(XmlDoc, BuiltTextIsEscapedAndStaysWellFormed) {
  struct Case {
    const char* text;
    const char* readBack;
  };
  const Case cases[] = {
      {"a & b < c > d", "a & b < c > d"},
      {"&amp;&lt;", "&amp;&lt;"},
      {"ctl\x01\x1f end", "ctl\xEF\xBF\xBD\xEF\xBF\xBD end"},
      {"bad \xC3 utf8 \xFF", "bad \xEF\xBF\xBD utf8 \xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XmlDoc built;
    XmlNode root = built.create("Seal");
    root.addChild("Child", c.text);
    root.addAttribute("attr", c.text);
    root.addChild("Replaced", "old").addContent(c.text);
    std::string xml = built.buildXmlString();

    XmlDoc parsed;
    ASSERT_TRUE(parsed.load(xml)) << xml;
    XmlNode back(parsed.root);
    EXPECT_EQ(back.getChild("Child").content(), c.readBack);
    EXPECT_EQ(back.getChild("Replaced").content(), c.readBack);
    EXPECT_EQ(back.getAttribute("attr", nullptr), c.readBack);
  }
}

// A parser context is made only by a load; clear drops it and keeps the document.
TEST(XmlDoc, ParserContextOnlyForALoad) {
  XmlDoc doc;
  EXPECT_EQ(doc.parserContext.get(), nullptr);
  std::string text = "<a><b/></a>";
  ASSERT_TRUE(doc.load(text));
  EXPECT_NE(doc.parserContext.get(), nullptr);
  // After clear the tree stays readable and the same object can load again.
  doc.clear();
  EXPECT_FALSE(doc.empty());
  EXPECT_EQ(doc.parserContext.get(), nullptr);
  EXPECT_NE(XmlNode(doc.root).getChild("b").node, nullptr);
  EXPECT_TRUE(doc.load(text));
}

// An absent file fails and leaves the document empty; the DTD fixture loads from disk with its
// diagnostics captured and yields the Manifest root.
TEST(XmlDoc, LoadFromFile) {
  XmlDoc doc;
  std::string missing = KORV_TEST_DATA_DIR "/no_such_file.xml";
  EXPECT_FALSE(doc.loadFromFile(missing));
  EXPECT_TRUE(doc.empty());
  std::string dtd = KORV_TEST_DATA_DIR "/external_entity_and_dtd.xml";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(doc.loadFromFile(dtd));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(nameOf(XmlNode(doc.root)), "Manifest");
}
