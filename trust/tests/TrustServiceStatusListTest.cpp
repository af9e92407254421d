/*
 * Tests how TrustServiceStatusList reads fixture lists from trust/tests/data. It looks up a
 * provider's certificate address and PEM by authority identifier, matched without regard to case,
 * or by trade name, matched exactly. The tests also cover reading the manifest base address from
 * the declared namespace, failing on unreadable or empty provider sections, forgetting state after
 * clear or a new load, refusing XML that is no list, and throwing when there is no log. Reader
 * pairs a Log with a list and loads a fixture. Each test then calls parse and requires it to
 * return 0 before any look-up. Failures are checked by status code and by exact log messages
 * through logHoldsError.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/tests/TrustListFixtures.h"

namespace {

using Iso22376::Status::BadInputTsl;
using Iso22376::Status::NoCertificateFound;

using korvTest::listFixture;
using korvTest::logHoldsError;

// text with the first from replaced by to.
std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced. If from is absent, the text comes back unchanged.
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The log is declared before the list, so it is constructed first and the list receives a pointer
// to a live Log, because members are initialised in declaration order.
struct Reader {
  Iso22376::Log log;
  korvTavroCpp::TrustServiceStatusList tsl{&log};
  explicit Reader(const char* file) {
    const std::string text = listFixture(file);
    // This uses the byte-pointer-and-length overload of load, unlike the C-string overload used by
    // the later tests.
    tsl.load(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  }
};

// The expected PEM keeps the blanks inside and around its body line, so the test expects the
// certificate text to be returned without being reflowed.
const char* const alphaPem =
    "-----BEGIN CERTIFICATE-----\n"
    "          MIIB CDEF          GHIJ==        \n"
    "-----END CERTIFICATE-----";

TEST(TrustServiceStatusListTest, FindsTheProviderByAuthorityIdentifierWithoutCase) {
  Reader reader("tsl-providers.xml");
  ASSERT_EQ(0, reader.tsl.parse());
  struct Case {
    const char* caReference;
    const char* uri;
    const char* pem;
  };
  const Case cases[] = {
      // Blanks and line breaks around the resource are trimmed and one '/' added.
      {"fral", "http://alpha.test/vds/KT01.cer", alphaPem},
      // kr01 and KR01 both match Kr01: the first provider in document order is taken.
      {"Kr01", "http://beta.test/vds/KT01.cer", "-----BEGIN CERTIFICATE-----\nQkVUQQ==\n-----END CERTIFICATE-----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caReference);
    std::string uri, pem;
    // true selects look-up by authority identifier, and "KT01" is the certificate name placed
    // after the provider's resource address.
    EXPECT_EQ(0, reader.tsl.findCerticateUri(c.caReference, "KT01", uri, pem, true));
    EXPECT_EQ(c.uri, uri);
    EXPECT_EQ(c.pem, pem);
  }
  std::string uri, pem;
  // A list read in full that names no such provider says so with a code of its own.
  EXPECT_EQ(NoCertificateFound, reader.tsl.findCerticateUri("FRALX", "KT01", uri, pem, true));
  // The failure is also logged as an error with the same code and a message naming the reference
  // as given.
  EXPECT_TRUE(logHoldsError(reader.log, NoCertificateFound,
                            "TrustServiceStatusList.findCerticateUri: certificate AC 'FRALX' not found"));
}

// false selects look-up by trade name. The match is case-sensitive, and an address that carries a
// query keeps it, with the name after "name=".
TEST(TrustServiceStatusListTest, FindsTheProviderByTradeNameExactly) {
  Reader reader("tsl-providers.xml");
  ASSERT_EQ(0, reader.tsl.parse());
  struct Case {
    const char* caReference;
    int status;
    const char* uri;
  };
  const Case cases[] = {
      {"Alpha AC", 0, "http://alpha.test/certs?op=get&&name=KT01"},  // second name, address with a query
      {"Beta", 0, "http://beta.test/certs?name=KT01"},
      {"alpha ac", NoCertificateFound, ""},
      {"FRAL", NoCertificateFound, ""},  // an authority identifier is no trade name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caReference);
    std::string uri, pem;
    EXPECT_EQ(c.status, reader.tsl.findCerticateUri(c.caReference, "KT01", uri, pem, false));
    EXPECT_EQ(c.uri, uri);
    // A header-prefixed PEM must come back exactly on success, and no such PEM on failure.
    EXPECT_EQ(c.status == 0, pem.rfind("-----BEGIN CERTIFICATE-----\n", 0) == 0);
  }
}

// A provider without information fails the whole look-up with BadInputTsl rather than
// NoCertificateFound, and the uri is left empty.
TEST(TrustServiceStatusListTest, StopsAtTheFirstProviderThatCannotBeRead) {
  Reader reader("tsl-provider-without-information.xml");
  ASSERT_EQ(0, reader.tsl.parse());
  std::string uri, pem;
  EXPECT_EQ(BadInputTsl, reader.tsl.findCerticateUri("GAMA", "KT01", uri, pem, true));
  EXPECT_TRUE(logHoldsError(reader.log, BadInputTsl,
                       "TrustServiceStatusList.parseTSPInformation: section "
                       "'TrustServiceStatusList/TrustServiceProviderList' not found"));
  EXPECT_EQ("", uri);

  // A list with no provider at all fails the same way but logs an "is empty" message instead.
  Reader empty("tsl-no-provider.xml");
  ASSERT_EQ(0, empty.tsl.parse());
  EXPECT_EQ(BadInputTsl, empty.tsl.findCerticateUri("GAMA", "KT01", uri, pem, true));
  EXPECT_TRUE(logHoldsError(empty.log, BadInputTsl,
                       "TrustServiceStatusList.findCerticateUri: section 'TrustServiceStatusList' is empty"));
}

// The manifest address is found only when its namespace is declared. Otherwise
// getVdsExtManifestUri returns false and leaves uri empty.
TEST(TrustServiceStatusListTest, GivesTheManifestBaseAddressFromTheDeclaredNamespace) {
  struct Case {
    const char* file;
    bool found;
    const char* uri;
  };
  const Case cases[] = {
      {"tsl-providers.xml", true, "http://manifests.test/base/"},
      {"tsl-other-prefix.xml", true, "http://manifests.test/other-prefix/"},
      {"tsl-undeclared-namespace.xml", false, ""},
      // The list's own namespace bound to a prefix (<tsl:TrustServiceStatusList>).
      {"tsl-prefixed.xml", true, "http://manifests.test/prefixed/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Reader reader(c.file);
    ASSERT_EQ(0, reader.tsl.parse());
    std::string uri;
    EXPECT_EQ(c.found, reader.tsl.getVdsExtManifestUri(uri));
    EXPECT_EQ(c.uri, uri);
  }
}

TEST(TrustServiceStatusListTest, ClearAndLoadForgetTheParsedDocument) {
  Reader reader("tsl-providers.xml");
  ASSERT_EQ(0, reader.tsl.parse());
  std::string uri, pem;
  // After clear, look-ups and the manifest address both fail as if nothing had been parsed.
  reader.tsl.clear();
  EXPECT_EQ(BadInputTsl, reader.tsl.findCerticateUri("FRAL", "KT01", uri, pem, true));
  EXPECT_FALSE(reader.tsl.getVdsExtManifestUri(uri));

  // The comma operator runs load and then parse, and only parse's result is asserted.
  ASSERT_EQ(0, (reader.tsl.load(listFixture("tsl-providers.xml").c_str()), reader.tsl.parse()));
  // Loading new text discards the earlier parse at once: the look-up fails even before parse is
  // called again.
  reader.tsl.load("<TrustServiceStatusList>");
  EXPECT_EQ(BadInputTsl, reader.tsl.findCerticateUri("FRAL", "KT01", uri, pem, true));
  // Parsing the malformed text fails, and look-ups keep failing afterwards, so uri is never
  // filled.
  EXPECT_EQ(BadInputTsl, reader.tsl.parse());
  EXPECT_EQ(BadInputTsl, reader.tsl.findCerticateUri("FRAL", "KT01", uri, pem, true));
  EXPECT_EQ("", uri);
}

// Only a TrustServiceStatusList in the list namespace is a list: well-formed XML of another kind
// (a login page, the same list in another namespace) is refused like malformed bytes, each time
// it is read, and answers no look-up. The control: a list whose elements carry a namespace prefix
// is read in full.
TEST(TrustServiceStatusListTest, RefusesDocumentsThatAreNoList) {
  // The control and the renamed-namespace case share this text, so they differ only in the
  // namespace URI.
  const std::string prefixed = listFixture("tsl-prefixed.xml");
  struct Case {
    const char* name;
    std::string text;
    bool isList;
  };
  const Case cases[] = {
      {"login page", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><form action=\"/login\"/></body></html>",
       false},
      {"manifest", "<Manifest/>", false},
      {"malformed", "<TrustServiceStatusList>", false},
      {"the list in another namespace", replaceOnce(prefixed, "http://uri.etsi.org/02231/v2#", "urn:example:other"),
       false},
      {"control: a prefixed list", prefixed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 2; ++round) {
      Iso22376::Log log;
      korvTavroCpp::TrustServiceStatusList list(&log);
      list.load(c.text.c_str());
      std::string uri;
      if (!c.isList) {
        EXPECT_EQ(BadInputTsl, list.parse());
        EXPECT_FALSE(list.getVdsExtManifestUri(uri));
        // A refused document gives no next-update date.
        EXPECT_EQ(korvTavroCpp::ListNextUpdate::State::NotGiven, list.readNextUpdate().state);
        continue;
      }
      ASSERT_EQ(0, list.parse());
      EXPECT_TRUE(list.getVdsExtManifestUri(uri));
      EXPECT_EQ("http://manifests.test/prefixed/", uri);
      EXPECT_EQ(korvTavroCpp::ListNextUpdate::State::Given, list.readNextUpdate().state);
      EXPECT_EQ("2099-12-31T00:00:00Z", list.readNextUpdate().dateTime);
      const korvTavroCpp::ListEdition edition = list.readEdition();
      EXPECT_EQ("7", edition.sequenceNumber);
      EXPECT_EQ("2024-06-01T00:00:00Z", edition.issued);
      std::string pem;
      // Both look-up modes read the provider through prefixed elements.
      EXPECT_EQ(0, list.findCerticateUri("PRFX", "KT01", uri, pem, true));
      EXPECT_EQ("http://prefixed.test/vds/KT01.cer", uri);
      EXPECT_EQ(0, list.findCerticateUri("Prefixed CA", "KT01", uri, pem, false));
      EXPECT_EQ("http://prefixed.test/certs?name=KT01", uri);
    }
  }
}

// Without a log, load throws invalid_argument with this exact message, and FAIL catches a load
// that returns normally.
TEST(TrustServiceStatusListTest, LoadWithoutLogThrows) {
  korvTavroCpp::TrustServiceStatusList tsl(nullptr);
  try {
    tsl.load("<TrustServiceStatusList/>");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("TrustServiceStatusList.load: TrustServiceStatusList object must have a valid log object", e.what());
  }
}

}  // namespace
