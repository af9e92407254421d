/*
 * Tests Log: items of each kind are added, their times fixed, and the log exported to JSON and
 * HTML, then compared with golden files from the test data directory. Other tests check escaping
 * and the export's buffer protocol, in which a building call makes a text that both exports share
 * and a copying call hands it out and empties it. They also cover access by index into a reusable
 * LogItem handle, and a caller's handle keeping the log alive after its owner lets go. The fixture
 * fixes the local time zone, so time stamps in the exports read the same on any machine.
 */
#include "core/Log.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/Utils.h"

using namespace korvTavroCpp;

namespace {

const char* const kHostileMessage = "<script>alert(\"x\")</script> & 'q'";

// Local time two hours ahead of UTC all year, so time-stamp texts do not depend on the machine.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TZ is saved so that TearDown can restore it, or unset it when there was none.
    const char* zone = getenv("TZ");
    hadZone_ = zone != nullptr;
    if (hadZone_) savedZone_ = zone;
    setenv("TZ", "KRV-2", 1);
    // tzset makes the C library read TZ again; without it, local-time conversion could keep the
    // old zone.
    tzset();
  }
  void TearDown() override {
    if (hadZone_)
      setenv("TZ", savedZone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // One item of each kind, one millisecond apart from 2023-11-14T22:13:20.120Z on.
  static void fill(Log& log) {
    log.addInfo("Seal read from text.");
    log.addDebudData("Header: ", std::vector<unsigned char>{0xDC, 0x03}, ".");
    log.addWarning("Manifest taken from the cache.");
    log.addError(DecodingFailed, kHostileMessage);
    // A cast type value outside the named item types.
    log.add(static_cast<Iso22376::LogItemType>(7), "Item of no known type.", Success);
    // An unknown code, for which LogItem gives an empty code text.
    log.addError(12345, "Error without a known code.");
    // Times are overwritten after adding so the exports do not depend on the clock: item i gets
    // 1700000000120 + i ms.
    for (int i = 0; i < log.getCount(); ++i) log.get(i)->time = 1700000000120LL + i;
  }

  static std::string golden(const char* name) {
    return readTextFile((std::string(KORV_TEST_DATA_DIR) + "/" + name).c_str());
  }

  bool hadZone_ = false;
  std::string savedZone_;
};

}  // namespace

TEST_F(LogTest, ExportsMatchGoldenFiles) {
  struct Case {
    const char* file;
    bool html;
    const char* indentation;
    bool debug;
  };
  const Case cases[] = {
      {"log_compact.json", false, nullptr, false},
      {"log_indented_debug.json", false, "  ", true},
      {"log.html", true, nullptr, false},
      {"log_debug.html", true, nullptr, true},
  };
  Log log;
  fill(log);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = "kept ";
    if (c.html) {
      EXPECT_EQ(log.exportToHtml(c.debug, text), Success);
      // The prefix is stripped so that only the exported part is compared with the golden file.
      ASSERT_EQ(text.compare(0, 5, "kept "), 0);  // the HTML export appends
      text.erase(0, 5);
    } else {
      EXPECT_EQ(log.exportToJson(c.indentation, c.debug, text), Success);  // the JSON export replaces
    }
    EXPECT_EQ(text, golden(c.file));
  }
}

TEST_F(LogTest, EmptyLogExports) {
  Log log;
  std::string text;
  log.exportToJson(nullptr, true, text);
  // Even with debug on, an empty log gives an empty array, and the HTML holds only its meta
  // header.
  EXPECT_EQ(text, "{\"log\":[]}");
  text.clear();
  log.exportToHtml(true, text);
  EXPECT_EQ(text, "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" />\n");
}

TEST_F(LogTest, MessagesAreEscapedInHtmlAndIntactInJson) {
  Log log;
  log.addError(DecodingFailed, kHostileMessage);
  log.addInfo("a\"b\\c\n\x01 \xC3\xA9");

  std::string html;
  log.exportToHtml(false, html);
  // No raw tag from the message reaches the HTML.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find(";&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;</font>"), std::string::npos);

  std::string json;
  log.exportToJson("\t", false, json);
  Json::Value root;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  // jsoncpp parses the output back, so the check is on the decoded strings: quotes, backslashes,
  // control and UTF-8 bytes come back unchanged.
  ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &root, &errors)) << errors;
  ASSERT_EQ(root["log"].size(), 2u);
  EXPECT_EQ(root["log"][0]["msg"].asString(), kHostileMessage);
  EXPECT_EQ(root["log"][1]["msg"].asString(), "a\"b\\c\n\x01 \xC3\xA9");
}

TEST_F(LogTest, TwoCallProtocol) {
  Log log;
  fill(log);
  std::string html;
  log.exportToHtml(true, html);
  std::string json;
  log.exportToJson(nullptr, false, json);
  const int htmlLength = static_cast<int>(html.size());

  // A null buffer together with a null size is rejected.
  EXPECT_EQ(log.exportToHtml(true, nullptr, nullptr), InvalidParameter);

  // The building call reports the size; a size already large enough gets the length and -8002.
  int size = 0;
  EXPECT_EQ(log.exportToHtml(true, nullptr, &size), InsufficientBuffer);
  EXPECT_EQ(size, htmlLength + 1);
  size = 1 << 20;
  EXPECT_EQ(log.exportToHtml(true, nullptr, &size), InvalidParameter);
  EXPECT_EQ(size, htmlLength);

  // A second building call rebuilt the text rather than appending to it; a
  // too small buffer leaves the text in place for the next try.
  std::vector<char> buffer(static_cast<size_t>(htmlLength) + 1);
  size = htmlLength;
  // A size equal to the length leaves no room for the terminator, so the call fails and asks for
  // length + 1.
  EXPECT_EQ(log.exportToHtml(true, buffer.data(), &size), InsufficientBuffer);
  EXPECT_EQ(size, htmlLength + 1);
  EXPECT_EQ(log.exportToHtml(true, buffer.data(), &size), Success);
  EXPECT_EQ(size, htmlLength);
  EXPECT_EQ(std::string(buffer.data()), html);

  // The copying call emptied the text: a further copy hands out nothing.
  size = htmlLength + 1;
  EXPECT_EQ(log.exportToHtml(true, buffer.data(), &size), Success);
  EXPECT_EQ(size, 0);
  EXPECT_STREQ(buffer.data(), "");

  // Both exports share the text; the JSON building call replaces the HTML one.
  size = 0;
  log.exportToHtml(false, nullptr, &size);
  size = 0;
  // The HTML building call above left a text behind; the JSON building call replaces it, and its
  // size matches the JSON alone.
  EXPECT_EQ(log.exportToJson(nullptr, false, nullptr, &size), InsufficientBuffer);
  EXPECT_EQ(size, static_cast<int>(json.size()) + 1);
  std::vector<char> jsonBuffer(static_cast<size_t>(size));
  EXPECT_EQ(log.exportToJson(nullptr, false, jsonBuffer.data(), &size), Success);
  EXPECT_EQ(std::string(jsonBuffer.data()), json);
}

TEST_F(LogTest, ItemsAndCount) {
  Log log;
  fill(log);
  int count = 0;
  EXPECT_EQ(log.getCount(&count), Success);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(log.getCount(nullptr), InvalidParameter);

  korvTavroLogItem* item = nullptr;
  ASSERT_EQ(LogItem::initialize(&item), Success);
  // Six items exist, so 6 and -1 are out of range, and the failed calls leave the handle without
  // an item.
  EXPECT_EQ(log.get(6, item), InvalidParameter);
  EXPECT_EQ(log.get(-1, item), InvalidParameter);
  EXPECT_EQ(LogItem::getObject(item), nullptr);
  EXPECT_EQ(log.get(0, nullptr), InvalidParameter);

  // Item 3 is the hostile error, with time 1700000000120 + 3.
  EXPECT_EQ(log.get(3, item), Success);
  LogItem* copy = LogItem::getObject(item);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->message, kHostileMessage);
  EXPECT_EQ(copy->time, 1700000000123LL);
  EXPECT_EQ(copy->code, DecodingFailed);

  // The item is a snapshot, refilled in place by the next get.
  log.clear();
  EXPECT_EQ(copy->message, kHostileMessage);
  log.addInfo("next");
  EXPECT_EQ(log.get(0, item), Success);
  EXPECT_EQ(LogItem::getObject(item), copy);
  EXPECT_EQ(copy->message, "next");
  LogItem::dispose(&item);
}

TEST_F(LogTest, CallerHandleOutlivesTheOwner) {
  auto* owned = new Log();  // the owner's reference
  owned->addInfo("kept");
  korvTavroLog* handle = nullptr;
  Log::initialize(&handle);
  // storeSharedObject gives the handle its own reference, so releasing the owner's reference
  // leaves the log alive.
  ASSERT_EQ(storeSharedObject(handle, owned), Success);
  owned->decrementReferenceCount();

  Log* held = Log::getObject(handle);
  held->addWarning("after the owner");
  int count = 0;
  held->getCount(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Log::dispose(&handle), Success);
  // A second dispose on the emptied handle still returns Success.
  EXPECT_EQ(Log::dispose(&handle), Success);
  EXPECT_EQ(handle, nullptr);
}
