/*
 * Tests two helpers used for the VDS extension. appendSlash adds a slash to a URI only when one is
 * not already last. The selectors leave their output alone on an empty document and give a lone
 * slash for an empty manifest resource element.
 */
#include <gtest/gtest.h>

#include <string>

#include "iso22376/XmlDoc.h"
#include "trust/VdsExtension.h"

namespace {

TEST(VdsExtensionTest, AppendsExactlyOneSlash) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Empty input gains a slash as well, and a URI already ending in one comes back unchanged.
  const Case cases[] = {{"", "/"}, {"http://a.test/x", "http://a.test/x/"}, {"http://a.test/x/", "http://a.test/x/"}};
  for (const Case& c : cases) {
    std::string uri = c.in;
    korvTavroCpp::appendSlash(uri);
    EXPECT_EQ(c.out, uri);
  }
}

TEST(VdsExtensionTest, SelectsNothingFromAnEmptyDocumentOrAnEmptyResource) {
  XmlDoc document;
  std::string out = "untouched";
  // A failed selection must not write the output, which the preset text checks.
  EXPECT_FALSE(korvTavroCpp::selectText(document, "/ns:TrustServiceStatusList", out, nullptr));
  EXPECT_EQ("untouched", out);

  std::string text =
      "<TrustServiceStatusList xmlns='http://uri.etsi.org/02231/v2#' xmlns:v='http://trust.korvtavro.org/xsd'><SchemeInformation>"
      "<SchemeExtensions><Extension><v:VDSManifestResource/></Extension></SchemeExtensions>"
      "</SchemeInformation></TrustServiceStatusList>";
  ASSERT_TRUE(document.load(text));
  // An empty VDSManifestResource still counts as found, and its result is '/'.
  EXPECT_TRUE(korvTavroCpp::selectVdsManifestUri(document, out));
  EXPECT_EQ("/", out);
}

}  // namespace
