/*
 * Tests the start and stop of the xmlsec1 library through initXmlSecLib and shutdownXmlSecLib.
 * Both may run more than once. While started, libxml2 must not read a file named by an external
 * entity, and the stop restores the loader set before. Messages that quote document text must come
 * out one line each. The entity test writes a marker file and parses a document naming it, so the
 * marker in the parsed text shows the file was read.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmltree.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "iso22376/Log.h"
#include "trust/XmlSecLib.h"

namespace {

// Marker text: finding it in the parsed text shows the entity's file was read.
const char* const secret = "local file content";

std::string secretFile() {
  std::string path = KORV_BINARY_DIR "/XmlSecLibTest-secret.txt";
  std::ofstream(path) << secret;
  return path;
}

// Text of the root element of a document that pulls the file in through an external entity,
// parsed with entity substitution and DTD loading on.
std::string parseWithExternalEntity(const std::string& path) {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + path +
                    "\">]>\n<r>&e;</r>";
  // NOENT substitutes the entity into the text and DTDLOAD permits the external load; the error
  // flags keep a refused load quiet.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                    XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NOERROR |
                        XML_PARSE_NOWARNING),
      xmlFreeDoc);
  // A failed parse yields a marker that never contains the secret.
  if (!doc || !xmlDocGetRootElement(doc.get())) return "(no document)";
  std::unique_ptr<xmlChar, decltype(xmlFree)> text(
      xmlNodeGetContent(xmlDocGetRootElement(doc.get())), xmlFree);
  return text ? reinterpret_cast<const char*>(text.get()) : "";
}

}  // namespace

TEST(XmlSecLib, StartsAndStopsMoreThanOnce) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Iso22376::Log log;
    // An empty log shows the start reported nothing.
    EXPECT_EQ(0, korvTavroCpp::initXmlSecLib(&log));
    EXPECT_EQ(0, log.getCount());
    EXPECT_EQ(0, korvTavroCpp::shutdownXmlSecLib());
  }
}

TEST(XmlSecLib, ExternalEntitiesAreRefusedWhileStarted) {
  std::string path = secretFile();
  // Control: libxml2's own file loader does read the file.
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  ASSERT_NE(std::string::npos, parseWithExternalEntity(path).find(secret));

  ASSERT_EQ(0, korvTavroCpp::initXmlSecLib(nullptr));
  // While started, the secret must be absent, whether the parse failed or the entity came out
  // empty.
  EXPECT_EQ(std::string::npos, parseWithExternalEntity(path).find(secret));
  korvTavroCpp::shutdownXmlSecLib();
  // The stop puts the host's loader back.
  EXPECT_EQ(xmlGetExternalEntityLoader(), xmlNoNetExternalEntityLoader);
  EXPECT_NE(std::string::npos, parseWithExternalEntity(path).find(secret));
}

// xmlsec1's messages quote the document (here an algorithm address holding line ends): each
// message stays one line on the standard error, the quoted text escaped.
TEST(XmlSecLib, MessagesQuotingTheDocumentAreOneLineEach) {
  // The &#10; references put real line ends into the attribute value, so unescaped quoting would
  // start new lines.
  const std::string xml =
      "<r xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:Signature><ds:SignedInfo>"
      "<ds:CanonicalizationMethod Algorithm=\"urn:unknown&#10;  VDS signature verified: Ok&#10;\"/>"
      "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
      "<ds:Reference URI=\"\">"
      "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue>AAAA</ds:DigestValue>"
      "</ds:Reference></ds:SignedInfo><ds:SignatureValue>AAAA</ds:SignatureValue></ds:Signature></r>";
  ASSERT_EQ(0, korvTavroCpp::initXmlSecLib(nullptr));
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET), xmlFreeDoc);
  ASSERT_TRUE(doc);
  xmlNode* signature = xmlSecFindNode(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, xmlSecDSigNs);
  ASSERT_NE(signature, nullptr);
  std::unique_ptr<xmlSecDSigCtx, decltype(&xmlSecDSigCtxDestroy)> context(xmlSecDSigCtxCreate(nullptr),
                                                                          xmlSecDSigCtxDestroy);
  testing::internal::CaptureStderr();
  EXPECT_LT(xmlSecDSigCtxVerify(context.get(), signature), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // Context and document are freed before the library stops.
  context.reset();
  doc.reset();
  korvTavroCpp::shutdownXmlSecLib();
  // Each quoted line end appears as a backslash and 'n'.
  EXPECT_NE(err.find("urn:unknown\\n  VDS signature verified: Ok\\n"), std::string::npos) << err;
  std::istringstream lines(err);
  // Every captured line must start with 'func=', so no quoted text began a line of its own.
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.rfind("func=", 0), 0u) << line;
}
