/*
 * Tests LotlParser over small fixtures, inline XML and the kit's lists. One group covers how a
 * pointer's inclusive ranges and exact agency code pick an address, and how the first matching
 * pointer in document order wins. Another covers how pointers that cannot be read are dropped with
 * one logged error each, and how documents that are not lists in the ETSI namespace are rejected.
 * When a TSL is parsed in the LoTL's place, getUri gives the manifest base address. Further tests
 * check the parser's own log and its sharing by copy, what clear keeps, the pointer signers and
 * next update read, and a walk from the kit's LoTL to its TSL and CA certificate.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Utils.h"
#include "iso22376/Base64.h"
#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"
#include "trust/tests/TestKit.h"
#include "trust/tests/TrustListFixtures.h"

namespace {

using Iso22376::Status::BadInputLotl;
using Iso22376::Status::BadInputTsl;

using korvTest::listFixture;
using korvTest::logHoldsError;

// Counts only LogError items; each match adds the bool as 1.
int errorCount(const Iso22376::Log& log) {
  int count = 0;
  for (const Iso22376::LogItem& item : log.items) count += item.type == Iso22376::LogError;
  return count;
}

std::string kitString(const std::string& name) {
  const std::vector<unsigned char> bytes = korvTest::readKitFile(name);
  return std::string(bytes.begin(), bytes.end());
}

// log is declared before parser, so the parser gets the address of a log that is already built;
// the constructor loads and parses the text and keeps the status.
struct Parsed {
  Iso22376::Log log;
  TavroLotl::LotlParser parser{&log};
  int status = 0;
  explicit Parsed(const std::string& text) {
    parser.load(text.c_str());
    status = parser.parse();
  }
};

// An item with no agency code and no ranges accepts any identifier, even a negative one, and any
// code. Once set, the code rejects "fra2" but still accepts null; ranges include both ends, so
// 0x0f, 0x20, 0x29 and 0x2b fall outside.
TEST(LotlParserTest, ChecksRangesAndAgencyOfOnePointer) {
  TavroLotl::TslListItem item;
  EXPECT_TRUE(item.checkInRange(-5));
  EXPECT_TRUE(item.checkIAC("ANY"));
  item.issuingAgencyCode = "FRA2";
  item.ranges = {{0x10, 0x1f}, {0x2a, 0x2a}};
  EXPECT_TRUE(item.checkIAC(nullptr));
  EXPECT_FALSE(item.checkIAC("fra2"));
  for (int id : {0x10, 0x1f, 0x2a}) EXPECT_TRUE(item.checkInRange(id)) << id;
  for (int id : {0x0f, 0x20, 0x29, 0x2b}) EXPECT_FALSE(item.checkInRange(id)) << id;
}

TEST(LotlParserTest, PicksTheFirstPointerForIdentifierAndAgency) {
  Parsed lotl(listFixture("lotl-pointers.xml"));
  ASSERT_EQ(0, lotl.status);
  EXPECT_TRUE(lotl.parser.isLotl());

  struct Case {
    int id;
    const char* iac;
    const char* expected;  // null: no pointer serves it
  };
  // A null expected address means getUri must fail with BadInputLotl and leave uri as it was.
  const Case cases[] = {
      {0x10, "FRA2", "https://lists.test/fra2.xml"},   // the scope's own code decides
      {0x1f, "FRA2", "https://lists.test/fra2.xml"},   // upper bound inclusive
      {0x2a, "FRA2", "https://lists.test/fra2.xml"},   // from = to, bounds in either case
      {0x20, "FRA2", nullptr},                         // one past the bound
      {0x10, "FRA1", nullptr},                         // the code beside the scope is replaced
      {0x10, "fra2", nullptr},                         // codes compare exactly
      {0x100, "AGCY", "https://lists.test/agcy-a.xml"},  // " 0X" prefix with leading blank
      {0x150, "AGCY", "https://lists.test/agcy-a.xml"},  // two ranges hold it: first pointer wins
      {0x200, "AGCY", "https://lists.test/agcy-b.xml"},
      {0x3, nullptr, "https://lists.test/open.xml"},   // a null code passes every agency test
      {0x123456, "OPEN", "https://lists.test/open.xml"},  // no scope: every identifier
      {0x3, "BAD", nullptr},                           // pointers with unreadable ranges are gone
      {0x3, "NOLOC", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + (c.iac ? c.iac : "(null)"));
    std::string uri = "untouched";
    // Pointers are tried in document order, and the first whose ranges and code match supplies the
    // address.
    const int status = lotl.parser.getUri(c.id, c.iac, uri);
    if (c.expected == nullptr) {
      EXPECT_EQ(BadInputLotl, status);
      EXPECT_EQ("untouched", uri);
    } else {
      EXPECT_EQ(0, status);
      EXPECT_EQ(c.expected, uri);
    }
  }
  // A failed lookup logs the identifier as six hex digits: 0x20 becomes "000020".
  EXPECT_TRUE(logHoldsError(lotl.log, BadInputLotl, "Lotl.getUri: manifest 000020 not found in LoTL"));
}

TEST(LotlParserTest, DropsPointersThatCannotBeReadAndLogsWhy) {
  Parsed lotl(listFixture("lotl-pointers.xml"));
  ASSERT_EQ(0, lotl.status);
  // Four pointers survive reading; none of them carries the code "BAD".
  ASSERT_EQ(4u, lotl.parser.pointers.size());
  for (const TavroLotl::TslListItem& item : lotl.parser.pointers) EXPECT_NE("BAD", item.issuingAgencyCode);
  EXPECT_EQ("VDS", lotl.parser.pointers[0].manifestType);
  EXPECT_EQ("unknown", lotl.parser.pointers[1].manifestType);
  // manifestType is empty for a pointer that gives none.
  EXPECT_EQ("", lotl.parser.pointers[3].manifestType);
  const char* messages[] = {
      "Lotl.loadOtherTSLPointer: invalid hex string 'zz' in section 'Range/from'",
      "Lotl.loadOtherTSLPointer: section 'Range/to' not found",
      "Lotl.loadOtherTSLPointer: invalid hex string 'FFFFFFFF' in section 'Range/to'",
      "Lotl.loadOtherTSLPointer: section 'TSLLocation' not found",
  };
  for (const char* message : messages) EXPECT_TRUE(logHoldsError(lotl.log, BadInputLotl, message)) << message;
  // Exactly four errors: each dropped pointer logs one line, and nothing else does.
  EXPECT_EQ(4, errorCount(lotl.log));
}

TEST(LotlParserTest, RejectsDocumentsThatAreNoList) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Empty text counts as malformed XML; the root element has to be TrustServiceStatusList in the
  // ETSI namespace, and a list without pointers is rejected too.
  const Case cases[] = {
      {"malformed", "<TrustServiceStatusList><SchemeInformation>", "Lotl.load: malformed xml data"},
      {"empty", "", "Lotl.load: malformed xml data"},
      {"other root", "<Manifest/>", "Lotl.load: TrustServiceStatusList tag not found"},
      // A list is its root in the list namespace: the same element in another one, or in none, is
      // another document.
      {"root in another namespace",
       "<TrustServiceStatusList xmlns=\"urn:example:not-a-trust-list\"><SchemeInformation><PointersToOtherTSL>"
       "<OtherTSLPointer><TSLLocation>https://lists.test/a.xml</TSLLocation></OtherTSLPointer></PointersToOtherTSL>"
       "</SchemeInformation></TrustServiceStatusList>",
       "Lotl.load: TrustServiceStatusList tag not found"},
      {"root in no namespace",
       "<TrustServiceStatusList><SchemeInformation/><TrustServiceProviderList/></TrustServiceStatusList>",
       "Lotl.load: TrustServiceStatusList tag not found"},
      {"no pointer", listFixture("lotl-no-pointer.xml"), "Lotl.load: TSL list empty"},
      {"neither", listFixture("lotl-no-list.xml"),
       "Lotl.load: section 'TrustServiceStatusList/SchemeInformation/PointersToOtherTSL' not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed lotl(c.text);
    EXPECT_EQ(BadInputLotl, lotl.status);
    EXPECT_TRUE(logHoldsError(lotl.log, BadInputLotl, c.message));
    // Each rejected document logs exactly one error.
    EXPECT_EQ(1, errorCount(lotl.log));
  }
}

// In these TSL fixtures, getUri gives the manifest base address for any identifier and code. With
// an undeclared namespace, parse still returns 0, but getUri fails with BadInputTsl and leaves uri
// untouched.
TEST(LotlParserTest, TslInTheLotlsPlaceGivesTheManifestBaseAddress) {
  struct Case {
    const char* file;
    int status;
    const char* uri;
  };
  const Case cases[] = {
      {"tsl-providers.xml", 0, "http://manifests.test/base/"},
      {"tsl-other-prefix.xml", 0, "http://manifests.test/other-prefix/"},
      {"tsl-undeclared-namespace.xml", BadInputTsl, "untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Parsed tsl(listFixture(c.file));
    ASSERT_EQ(0, tsl.status);
    EXPECT_FALSE(tsl.parser.isLotl());
    std::string uri = "untouched";
    EXPECT_EQ(c.status, tsl.parser.getUri(0x999, "ANY", uri));
    EXPECT_EQ(c.uri, uri);
  }
}

TEST(LotlParserTest, MakesAndKeepsItsOwnLogWhenGivenNone) {
  // Built without a log, the parser makes one itself, so getLog is not null and holds the parse
  // error.
  TavroLotl::LotlParser parser;
  parser.load("<Manifest/>");
  EXPECT_EQ(BadInputLotl, parser.parse());
  ASSERT_NE(nullptr, parser.getLog());
  EXPECT_TRUE(logHoldsError(*parser.getLog(), BadInputLotl, "Lotl.load: TrustServiceStatusList tag not found"));

  // A copy shares that log and may outlive the parser that made it.
  TavroLotl::LotlParser copy;
  {
    TavroLotl::LotlParser source;
    const std::string text = listFixture("lotl-catch-all.xml");
    source.load(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    ASSERT_EQ(0, source.parse());
    // Assignment copies the log pointer, not the log, so the log outlives source and copy keeps
    // using it.
    copy = source;
    EXPECT_EQ(source.getLog(), copy.getLog());
  }
  std::string uri;
  // A null agency code passes the agency test, so the catch-all pointer answers identifier 7.
  EXPECT_EQ(0, copy.getUri(7, nullptr, uri));
  EXPECT_EQ("https://lists.test/any.xml", uri);
  EXPECT_GE(copy.getLog()->getCount(), 1);
}

TEST(LotlParserTest, ClearKeepsTheDocumentButForgetsThePointers) {
  Parsed lotl(listFixture("lotl-catch-all.xml"));
  ASSERT_EQ(0, lotl.status);
  // clear empties source and the pointers, so isLotl turns false, but the loaded document stays
  // readable through XPath.
  lotl.parser.clear();
  EXPECT_TRUE(lotl.parser.source.empty());
  EXPECT_FALSE(lotl.parser.isLotl());
  std::string text;
  EXPECT_TRUE(lotl.parser.get("/ns:TrustServiceStatusList/ns:SchemeInformation/ns:PointersToOtherTSL/"
                              "ns:OtherTSLPointer/ns:TSLLocation",
                              text, nullptr));
  EXPECT_EQ("https://lists.test/any.xml", text);
  // This getUri overload reads an XPath and returns the text with a "/" appended, as the expected
  // value shows.
  EXPECT_TRUE(lotl.parser.getUri("//ns:TSLLocation", text, nullptr));
  EXPECT_EQ("https://lists.test/any.xml/", text);
}

// A pointer's ServiceDigitalIdentities name the signer of the list it points to; a list's next
// update is read as the list gives it.
TEST(LotlParserTest, ReadsPointerSignersAndNextUpdate) {
  Parsed named(kitString("seal/lotl.xml"));
  ASSERT_EQ(0, named.status);
  // findPointer returns null when no pointer serves the identifier and code, as for 0x000100.
  const TavroLotl::TslListItem* pointer = named.parser.findPointer(0x000001, "KRV");
  ASSERT_NE(nullptr, pointer);
  EXPECT_TRUE(pointer->namesSigners);
  // The signer certificates are the DER bytes decoded from the pointer, compared with the kit's
  // listsigner.der.
  EXPECT_EQ(std::vector<std::vector<unsigned char>>{korvTest::readKitFile("listsigner.der")},
            pointer->signerCertificates);
  EXPECT_EQ("2099-12-31T00:00:00Z", named.parser.nextUpdate.dateTime);
  EXPECT_EQ(nullptr, named.parser.findPointer(0x000100, "KRV"));

  // A pointer without ServiceDigitalIdentities names no signers and carries no certificates.
  Parsed unnamed(kitString("seal-lotl-unnamed.xml"));
  ASSERT_EQ(0, unnamed.status);
  pointer = unnamed.parser.findPointer(0x000001, "KRV");
  ASSERT_NE(nullptr, pointer);
  EXPECT_FALSE(pointer->namesSigners);
  EXPECT_TRUE(pointer->signerCertificates.empty());

  // One identity that is no base64 still names a signer: none can match it.
  Parsed garbled(
      "<TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\"><SchemeInformation><PointersToOtherTSL>"
      "<OtherTSLPointer><ServiceDigitalIdentities>"
      "<ServiceDigitalIdentity><DigitalId><X509Certificate>*</X509Certificate></DigitalId></ServiceDigitalIdentity>"
      "</ServiceDigitalIdentities><TSLLocation>https://lists.test/a.xml</TSLLocation></OtherTSLPointer>"
      "</PointersToOtherTSL></SchemeInformation></TrustServiceStatusList>");
  // The undecodable identity leaves no certificate but keeps namesSigners true; without
  // NextUpdate, the list's state is NotGiven.
  ASSERT_EQ(0, garbled.status);
  ASSERT_EQ(1u, garbled.parser.pointers.size());
  EXPECT_TRUE(garbled.parser.pointers[0].namesSigners);
  EXPECT_TRUE(garbled.parser.pointers[0].signerCertificates.empty());
  EXPECT_EQ(korvTavroCpp::ListNextUpdate::State::NotGiven, garbled.parser.nextUpdate.state);
}

// The kit's signed LoTL leads to its signed TSL, which names the manifest base address and the CA.
TEST(LotlParserTest, WalksTheKitsSignedLists) {
  const std::string base = korvTest::kitBaseUrl();
  // The walk needs the kit's base address; without it, the expected addresses cannot be formed.
  ASSERT_FALSE(base.empty());
  const std::vector<unsigned char> lotlBytes = korvTest::readKitFile("lotl.xml");
  Iso22376::Log log;
  TavroLotl::LotlParser parser(&log);
  parser.load(lotlBytes.data(), static_cast<int>(lotlBytes.size()));
  ASSERT_EQ(0, parser.parse());
  ASSERT_TRUE(parser.isLotl());
  std::string tslUri;
  ASSERT_EQ(0, parser.getUri(0x000001, "KORV", tslUri));
  EXPECT_EQ(base + "/tsl.xml", tslUri);
  std::string otherUri;
  // For the same identifier, the codes KORV and KORW lead to different TSLs.
  ASSERT_EQ(0, parser.getUri(0x000001, "KORW", otherUri));
  EXPECT_EQ(base + "/tsl-other.xml", otherUri);

  // kitFileOf maps the TSL's address to its file in the kit, so the walk never fetches over the
  // network.
  const std::string tslText = readTextFile(korvTest::kitFileOf(tslUri).c_str());
  // clear comes before loading the TSL into the same parser.
  parser.clear();
  parser.load(tslText.c_str());
  ASSERT_EQ(0, parser.parse());
  EXPECT_FALSE(parser.isLotl());
  std::string manifestBase;
  ASSERT_EQ(0, parser.getUri(0x000001, "KORV", manifestBase));
  EXPECT_EQ(base + "/", manifestBase);

  korvTavroCpp::TrustServiceStatusList tsl(&log);
  tsl.load(tslText.c_str());
  ASSERT_EQ(0, tsl.parse());
  std::string certificateUri, pem;
  // The lookup returns the certificate's address and the CA certificate as PEM: the expected value
  // puts base64 of int.der between the markers, with one newline on each side.
  ASSERT_EQ(0, tsl.findCerticateUri("korv", "KT01", certificateUri, pem, true));
  EXPECT_EQ(base + "/KT01.cer", certificateUri);
  const std::vector<unsigned char> intDer = korvTest::readKitFile("int.der");
  std::string body;
  base64_encode(body, intDer.data(), static_cast<int>(intDer.size()));
  EXPECT_EQ("-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----", pem);
  // The whole walk, both parsers included, must leave no error in the shared log.
  EXPECT_FALSE(log.containErrors());
}

}  // namespace
