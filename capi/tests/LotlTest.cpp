#include "capi/Lotl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trust/tests/TestKit.h"

namespace {

using korvTavroCpp::BadInputLotl;
using korvTavroCpp::BadInputTsl;
using korvTavroCpp::InsufficientBuffer;
using korvTavroCpp::InvalidParameter;
using korvTavroCpp::Lotl;
using korvTavroCpp::Success;

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The bytes of a document, never null: an empty document is a length of 0, not missing data.
const unsigned char* dataOf(const std::vector<unsigned char>& data) {
  static const unsigned char none = 0;
  return data.empty() ? &none : data.data();
}

// A LoTL whose only pointer serves agency AGCY for the identifiers 1 to 0xFFFFF.
const char* const kOnePointerLotl =
    "<TrustServiceStatusList xmlns=\"http://uri.etsi.org/02231/v2#\"><SchemeInformation>"
    "<PointersToOtherTSL><OtherTSLPointer><TSLLocation>https://lists.test/agcy.xml</TSLLocation>"
    "<AdditionalInformation><OtherInformation><Extension><Code_IAC>AGCY</Code_IAC>"
    "<ManifestScope><ManifestType>VDS</ManifestType><Range><from>0x000001</from><to>0x0FFFFF</to>"
    "</Range></ManifestScope></Extension></OtherInformation></AdditionalInformation>"
    "</OtherTSLPointer></PointersToOtherTSL></SchemeInformation></TrustServiceStatusList>";

// One object in a handle, as a caller of the shared library holds it.
class LotlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Success, Lotl::initialize(&handle_));
    ASSERT_EQ(Success, Lotl::checkHandle(handle_));
    lotl_ = Lotl::getObject(handle_);
  }
  void TearDown() override { Lotl::dispose(&handle_); }

  struct Answer {
    int status;  // of the building call, or of the copying call after a -1
    std::string text;
  };

  // The usual pair of calls: build with a null buffer and size 0, then copy.
  template <class Build>
  Answer twoCalls(Build build) {
    int size = 0;
    const int status = build(nullptr, &size);
    if (status != InsufficientBuffer) return {status, std::string()};
    std::vector<char> buffer(static_cast<size_t>(size), 'x');
    const int copied = build(buffer.data(), &size);
    EXPECT_EQ(static_cast<size_t>(size), std::string(buffer.data()).size());
    return {copied, buffer.data()};
  }
  Answer url(const std::vector<unsigned char>& data, const char* manifestId, const char* iac) {
    return twoCalls([&](char* buffer, int* size) {
      return lotl_->getUrl(dataOf(data), static_cast<int>(data.size()), manifestId, iac, buffer, size);
    });
  }
  Answer manifestUrl(const std::vector<unsigned char>& data) {
    return twoCalls([&](char* buffer, int* size) {
      return lotl_->getManifestUrl(dataOf(data), static_cast<int>(data.size()), buffer, size);
    });
  }
  // The copying call alone: what the object kept.
  std::string kept() {
    char buffer[256] = "untouched";
    int size = sizeof buffer;
    EXPECT_EQ(Success, lotl_->getUrl(nullptr, 0, nullptr, nullptr, buffer, &size));
    return buffer;
  }
  bool isTsl() {
    bool value = false;
    EXPECT_EQ(Success, lotl_->getIsTsl(&value));
    return value;
  }
  // The items of the object's log as "code message", errors only unless all is set.
  std::vector<std::string> errors(bool all = false) {
    korvTavroCpp::korvTavroLog* log = nullptr;
    korvTavroCpp::Log::initialize(&log);
    EXPECT_EQ(Success, lotl_->getLog(log));
    std::vector<std::string> found;
    for (const auto& item : log->object->items)
      if (all || item.type == Iso22376::LogError) found.push_back(std::to_string(item.code) + " " + item.message);
    korvTavroCpp::Log::dispose(&log);
    return found;
  }

  korvTavroCpp::korvTavroLotl* handle_ = nullptr;
  Lotl* lotl_ = nullptr;
};

TEST_F(LotlTest, WalksFromTheKitLotlToTheManifestBase) {
  const std::string base = korvTest::kitBaseUrl();
  ASSERT_FALSE(base.empty()) << "test kit missing";
  const auto lotl = korvTest::readKitFile("lotl.xml");
  const auto tsl = korvTest::readKitFile("tsl.xml");

  struct Case {
    const char* manifestId;
    const char* iac;
    int status;
    const char* answer;  // after the base address
  };
  const Case cases[] = {
      {"0a", "KORV", Success, "/tsl.xml"},
      {"0x0000FF", "KORV", Success, "/tsl.xml"},   // upper bound, 0x prefix
      {" 1", "KORV", Success, "/tsl.xml"},         // leading blank
      {"100", "KORV", BadInputLotl, ""},           // one past the agency's range
      {"1ff", "KORW", Success, "/tsl-other.xml"},  // the other agency
      {"ab", "NONE", BadInputLotl, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.manifestId) + " " + c.iac);
    const Answer answer = url(lotl, c.manifestId, c.iac);
    EXPECT_EQ(c.status, answer.status);
    EXPECT_EQ(c.status == Success ? base + c.answer : "", answer.text);
    EXPECT_FALSE(isTsl());
    EXPECT_EQ(c.status == Success ? base + c.answer : "", kept());
    EXPECT_EQ(c.status == Success ? 0u : 1u, errors().size());
  }

  // The TSL handed to the LoTL look-up answers nothing and says what it is.
  int size = 0;
  EXPECT_EQ(InsufficientBuffer, lotl_->getUrl(tsl.data(), static_cast<int>(tsl.size()), "1", "KORV", nullptr, &size));
  EXPECT_EQ(1, size);
  EXPECT_EQ("", kept());
  EXPECT_TRUE(isTsl());

  const Answer manifestBase = manifestUrl(tsl);
  EXPECT_EQ(Success, manifestBase.status);
  EXPECT_EQ(base + "/", manifestBase.text);
  EXPECT_TRUE(isTsl());  // the TSL look-up leaves the flag alone
  EXPECT_TRUE(errors().empty());
}

TEST_F(LotlTest, AnswersThePointerOfOneAgencyForItsIdentifiers) {
  const auto lotl = bytesOf(kOnePointerLotl);
  EXPECT_EQ("https://lists.test/agcy.xml", url(lotl, "0a1b2c", "AGCY").text);
  EXPECT_FALSE(isTsl());
  EXPECT_EQ(BadInputLotl, url(lotl, "1fffff", "AGCY").status);
  EXPECT_EQ(std::vector<std::string>{"-8010 Lotl.getUri: manifest 1fffff not found in LoTL"}, errors());
}

TEST_F(LotlTest, BuildingCallWithRoomButNoBufferKeepsTheAnswer) {
  const auto lotl = bytesOf(kOnePointerLotl);
  const std::string expected = "https://lists.test/agcy.xml";
  int size = 1000;
  EXPECT_EQ(InvalidParameter, lotl_->getUrl(lotl.data(), static_cast<int>(lotl.size()), "1", "AGCY", nullptr, &size));
  EXPECT_EQ(static_cast<int>(expected.size()), size);
  // Too small a buffer on the copying call: the needed size, nothing copied.
  char small[4] = "abc";
  size = 4;
  EXPECT_EQ(InsufficientBuffer, lotl_->getUrl(nullptr, 0, nullptr, nullptr, small, &size));
  EXPECT_EQ(static_cast<int>(expected.size()) + 1, size);
  EXPECT_STREQ("abc", small);
  EXPECT_EQ(expected, kept());
  EXPECT_EQ(expected, kept());  // copying changes nothing
}

TEST_F(LotlTest, ACopyingCallOnANewObjectCopiesAnEmptyText) {
  char buffer[1] = {'x'};
  int size = 1;
  EXPECT_EQ(Success, lotl_->getUrl(nullptr, 0, nullptr, nullptr, buffer, &size));
  EXPECT_EQ(0, size);
  EXPECT_EQ('\0', buffer[0]);
  EXPECT_FALSE(isTsl());
}

TEST_F(LotlTest, RejectedArgumentsOfALookUpClearTheLastAnswer) {
  const auto lotl = bytesOf(kOnePointerLotl);
  struct Case {
    const char* name;
    const unsigned char* data;
    const char* manifestId;
  };
  const Case cases[] = {
      {"letters beyond f", lotl.data(), "xyz"},
      {"empty identifier", lotl.data(), ""},
      {"null identifier", lotl.data(), nullptr},
      {"beyond int", lotl.data(), "1ffffffff"},
      {"null data", nullptr, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Success, url(lotl, "1", "AGCY").status);
    ASSERT_FALSE(errors(true).empty());  // the reader's debug item
    int size = 0;
    EXPECT_EQ(InvalidParameter,
              lotl_->getUrl(c.data, static_cast<int>(lotl.size()), c.manifestId, "AGCY", nullptr, &size));
    EXPECT_EQ("", kept());
    EXPECT_TRUE(errors(true).empty());
  }
}

TEST_F(LotlTest, ANullSizeChangesNothing) {
  const auto lotl = bytesOf(kOnePointerLotl);
  ASSERT_EQ(Success, url(lotl, "1", "AGCY").status);
  EXPECT_EQ(InvalidParameter, lotl_->getUrl(lotl.data(), static_cast<int>(lotl.size()), "xyz", "AGCY", nullptr, nullptr));
  EXPECT_EQ(InvalidParameter, lotl_->getManifestUrl(nullptr, 0, nullptr, nullptr));
  EXPECT_EQ("https://lists.test/agcy.xml", kept());
}

TEST_F(LotlTest, MalformedDocumentsLeaveTheirErrorItemsOnly) {
  const auto lotl = bytesOf(kOnePointerLotl);
  struct Case {
    const char* name;
    std::string document;
    bool manifestLookUp;
    int status;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"no xml for the LoTL look-up", "not a list", false, BadInputLotl,
       {"-8010 Lotl.load: malformed xml data"}},
      {"empty document", "", false, BadInputLotl, {"-8010 Lotl.load: malformed xml data"}},
      {"another root", "<Other/>", false, BadInputLotl, {"-8010 Lotl.load: TrustServiceStatusList tag not found"}},
      {"no xml for the TSL look-up", "<TrustServiceStatusList", true, BadInputTsl,
       {"-8011 Lotl.getManifestUrl: malformed xml data"}},
      {"a LoTL for the TSL look-up", kOnePointerLotl, true, BadInputTsl,
       {"-8011 'vdsext:VDSManifestResource' not found in tsl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(BadInputLotl, url(lotl, "1fffff", "AGCY").status);  // an earlier failure's item
    const auto data = bytesOf(c.document);
    const Answer answer = c.manifestLookUp ? manifestUrl(data) : url(data, "1", "AGCY");
    EXPECT_EQ(c.status, answer.status);
    EXPECT_EQ("", kept());
    EXPECT_EQ(c.errors, errors());
    // The LoTL look-up found no LoTL; the TSL look-up leaves the flag as it was.
    EXPECT_EQ(!c.manifestLookUp, isTsl());
  }
}

TEST_F(LotlTest, TheLogOutlivesTheObject) {
  korvTavroCpp::korvTavroLog* log = nullptr;
  korvTavroCpp::Log::initialize(&log);
  EXPECT_EQ(InvalidParameter, lotl_->getLog(nullptr));
  ASSERT_EQ(Success, lotl_->getLog(log));
  ASSERT_EQ(Success, lotl_->getLog(log));  // the same handle again: still one reference of its own
  EXPECT_EQ(2, log->object->getReferenceCount());
  ASSERT_EQ(BadInputLotl, url(bytesOf("junk"), "1", "AGCY").status);
  Lotl::dispose(&handle_);
  EXPECT_EQ(nullptr, handle_);
  EXPECT_EQ(1, log->object->getReferenceCount());
  EXPECT_FALSE(log->object->items.empty());
  korvTavroCpp::Log::dispose(&log);
}

}  // namespace
