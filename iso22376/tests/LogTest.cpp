/*
 * Tests Log and LogItem: the code each adder returns, the 511-character cut of formatted messages,
 * null texts, Base64 data messages, containErrors and clear, the millisecond clock stamp, and
 * timestampStr in local time. The last test sets TZ in the POSIX environment and restores it,
 * because timestampStr follows the process time zone.
 */
#include "iso22376/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "iso22376/StatusCodes.h"

using Iso22376::Log;
using Iso22376::LogItem;

TEST(LogTest, AddersReturnTheirCodeAndSetTypes) {
  Log log;
  struct Case {
    int returned;
    Iso22376::LogItemType type;
    int code;
    const char* message;
  };
  // Array elements are initialised in order, so each call's item has the index of its case.
  const Case cases[] = {
      {log.addInfo("info"), Iso22376::LogInformation, 0, "info"},
      {log.addWarning("warn"), Iso22376::LogWarning, 0, "warn"},
      {log.addError(-8012, "bad"), Iso22376::LogError, -8012, "bad"},
      {log.addInfoFormat("n=%d", 3), Iso22376::LogInformation, 0, "n=3"},
      {log.addInfoFormat(1024, "%s", "big"), Iso22376::LogInformation, 0, "big"},
      {log.addWarningFormat("w%c", 'x'), Iso22376::LogWarning, 0, "wx"},
      {log.addErrorFormat(Iso22376::Status::InvalidInputFormat, "e%02d", 7), Iso22376::LogError,
       -8009, "e07"},
      {log.add(Iso22376::LogDebug, "dbg", 5), Iso22376::LogDebug, 5, "dbg"},
  };
  ASSERT_EQ(log.getCount(), 8);
  for (int i = 0; i < log.getCount(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    // The info and warning adders return 0, the others return the code they were given, and
    // Status::InvalidInputFormat is -8009.
    EXPECT_EQ(c.returned, c.code);
    EXPECT_EQ(log.get(i)->type, c.type);
    EXPECT_EQ(log.get(i)->code, c.code);
    EXPECT_STREQ(log.get(i)->getMessage(), c.message);
  }
  // An index outside 0..count-1 gives null.
  EXPECT_EQ(log.get(-1), nullptr);
  EXPECT_EQ(log.get(log.getCount()), nullptr);
}

TEST(LogTest, FormattedMessagesAreCutAt511UnlessReserved) {
  const std::string text(600, 'z');
  Log log;
  log.addInfoFormat("%s", text.c_str());
  log.addInfoFormat(1024, "%s", text.c_str());
  log.addErrorFormat(-8009, "%s", text.c_str());
  // The first argument reserves room for the message: 1024 keeps all 600 characters, while 100
  // does not lower the 511 cut.
  log.addInfoFormat(100, "%s", text.c_str());
  EXPECT_EQ(log.get(0)->message, text.substr(0, 511));
  EXPECT_EQ(log.get(1)->message, text);
  EXPECT_EQ(log.get(2)->message, text.substr(0, 511));
  EXPECT_EQ(log.get(3)->message, text.substr(0, 511));
}

TEST(LogTest, NullTextsAreTakenAsEmpty) {
  Log log;
  log.addInfo(nullptr);
  log.addError(-8002, nullptr);
  log.addDebudData(nullptr, std::string("\x01", 1), nullptr);
  log.addInfoFormat(nullptr);
  EXPECT_EQ(log.get(0)->message, "");
  EXPECT_EQ(log.get(1)->message, "");
  // A null prefix and suffix are dropped, leaving the Base64 of the byte 0x01.
  EXPECT_EQ(log.get(2)->message, "AQ==");
  EXPECT_EQ(log.get(3)->message, "");
  EXPECT_STREQ(LogItem(Iso22376::LogWarning, nullptr, 0).getMessage(), "");
}

TEST(LogTest, DataMessagesAreBase64BetweenPrefixAndSuffix) {
  struct Case {
    std::vector<unsigned char> bytes;
    const char* suffix;
    const char* message;
  };
  // The last case shows the + and / of the standard Base64 alphabet, and "=" padding when the
  // length is not a multiple of three.
  const Case cases[] = {
      {{0x01, 0x02, 0x03}, nullptr, "DATA=AQID"},
      {{0x01, 0x02}, nullptr, "DATA=AQI="},
      {{}, ";", "DATA=;"},
      {{0xFB, 0xFF, 0xBF, 0x00}, "!", "DATA=+/+/AA==!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Log log;
    // The vector, string and pointer forms and add with a type all give the same text; add returns
    // its code and addDebudData returns 0.
    EXPECT_EQ(log.addDebudData("DATA=", c.bytes, c.suffix), 0);
    log.addDebudData("DATA=", std::string(c.bytes.begin(), c.bytes.end()), c.suffix);
    log.addDebudData("DATA=", c.bytes.data(), static_cast<int>(c.bytes.size()), c.suffix);
    EXPECT_EQ(log.add(Iso22376::LogError, "DATA=", c.bytes, c.suffix, -8014), -8014);
    for (int i = 0; i < log.getCount(); ++i) EXPECT_EQ(log.get(i)->message, c.message);
    EXPECT_EQ(log.get(0)->type, Iso22376::LogDebug);
    EXPECT_EQ(log.get(3)->type, Iso22376::LogError);
  }
  Log log;
  // A null pointer or a negative length puts nothing between the prefix and the suffix.
  log.addDebudData("P", nullptr, 5, "S");
  log.addDebudData("P", reinterpret_cast<const unsigned char*>("abc"), -1, "S");
  EXPECT_EQ(log.get(0)->message, "PS");
  EXPECT_EQ(log.get(1)->message, "PS");
}

TEST(LogTest, ContainErrorsAndClear) {
  Log log;
  EXPECT_FALSE(log.containErrors());
  log.addInfo("i");
  log.addWarning("w");
  log.addDebudData("d", nullptr, 0, nullptr);
  // Info, warning and debug items are not errors; only addError makes containErrors true.
  EXPECT_FALSE(log.containErrors());
  log.addError(-8014, "e");
  EXPECT_TRUE(log.containErrors());
  log.exportText = "cached";
  // clear also drops the cached exportText.
  log.clear();
  EXPECT_FALSE(log.containErrors());
  EXPECT_EQ(log.getCount(), 0);
  EXPECT_EQ(log.exportText, "");
}

TEST(LogTest, ItemsAreStampedWithTheClock) {
  using namespace std::chrono;
  const int64_t before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The second argument reserves message capacity, and time is milliseconds since 1970 from the
  // system clock.
  const LogItem item(Iso22376::LogInformation, 64, 0);
  const int64_t after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_GE(item.time, before);
  EXPECT_LE(item.time, after);
  EXPECT_GE(item.message.capacity(), 64u);
  EXPECT_EQ(LogItem().type, Iso22376::LogUndefined);
}

TEST(LogTest, TimestampTextIsLocalTimeWithMilliseconds) {
  const char* oldTz = getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    int64_t time;
    const char* text;
  };
  // -1 ms shows as .999 of the previous second, so the millisecond part is never negative.
  const Case cases[] = {
      {1709647629042, "2024-03-05 14:07:09.042"},
      {5, "1970-01-01 00:00:00.005"},
      {1709647629999, "2024-03-05 14:07:09.999"},
      {-1, "1969-12-31 23:59:59.999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    LogItem item;
    item.time = c.time;
    std::string out = "old";
    EXPECT_STREQ(item.timestampStr(out), c.text);
  }
  // The POSIX zone "CET-1" is one hour east of UTC, so the same instant reads 15:07.
  setenv("TZ", "CET-1", 1);
  tzset();
  LogItem item;
  item.time = 1709647629042;
  std::string out;
  EXPECT_EQ(std::string(item.timestampStr(out)), "2024-03-05 15:07:09.042");
  // Restoring TZ keeps later tests in the process on the old zone.
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}
