/*
 * Tests the helper functions: the caller-buffer protocol for texts, bytes, element arrays and
 * single values; texts built in two calls; bounded formatting; replacement; path and text helpers;
 * hex and integer parsing; wide-text conversion; whole-file input and output; and calendar
 * arithmetic and conversion between dates and seconds since 1970. Tests that depend on the clock
 * or the calendar run under a TimeZone guard. The guard's constructor saves TZ and sets it, and
 * its destructor restores or unsets it. Both call tzset so the C library rereads the zone.
 */
#include "core/Utils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using korvTavroCpp::DateTime;

namespace {

// Sets TZ for one test and restores the previous value, so that results can be
// shown not to depend on the machine's time zone.
class TimeZone {
 public:
  // The old value is copied into a std::string before setenv, because the pointer getenv returns
  // may not stay valid once the environment changes; hadOld_ tells an unset TZ from one that was
  // set.
  explicit TimeZone(const char* zone) {
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

// Temporary files go under the build directory given by KORV_BINARY_DIR, each name prefixed
// "UtilsTest-".
std::string tempPath(const char* name) { return std::string(KORV_BINARY_DIR) + "/UtilsTest-" + name; }

}  // namespace

// The caller-buffer protocol, once for texts, bytes and element arrays.
TEST(Utils, TextOutParameter) {
  struct Case {
    const char* text;
    bool withBuffer;
    int givenSize;
    int result;
    int sizeAfter;
  };
  // Size goes in as the capacity. Too small, counting the terminator, gives -1 with size set to
  // length plus one, so "abc" with 3 gives -1 and 4. A fit copies and sets size to the length
  // without the terminator, so "abc" with 4 gives 0 and 3. A null buffer gives -8002 with size set
  // to the length.
  const Case cases[] = {
      {"abc", true, 0, -1, 4},   {"abc", true, 3, -1, 4},    {"abc", true, 4, 0, 3},
      {"abc", true, 10, 0, 3},   {"abc", false, 4, -8002, 3}, {"", true, 0, -1, 1},
      {"", true, 1, 0, 0},       {"", false, 1, -8002, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.givenSize));
    char buffer[16];
    // Filling with 'x' lets the refused cases show that the buffer was not touched.
    memset(buffer, 'x', sizeof buffer);
    int size = c.givenSize;
    EXPECT_EQ(getCodegenApiString(c.text, c.withBuffer ? buffer : nullptr, &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.result == 0)
      EXPECT_STREQ(buffer, c.text);
    else
      EXPECT_EQ(buffer[0], 'x');
  }
  char buffer[4];
  // A null size pointer is refused even when a buffer is given.
  EXPECT_EQ(getCodegenApiString("abc", buffer, nullptr), -8002);
}

TEST(Utils, ByteOutParameter) {
  const std::vector<unsigned char> three = {1, 2, 3};
  struct Case {
    std::vector<unsigned char> bytes;
    bool withBuffer;
    int givenSize;
    int result;
    int sizeAfter;
  };
  // Bytes carry no terminator, so 3 bytes fit a size of 3. Empty input succeeds with size 0 even
  // with a null buffer, which a text does not.
  const Case cases[] = {
      {three, true, 2, -1, 3},  {three, true, 3, 0, 3},     {three, true, 10, 0, 3},
      {three, false, 3, -8002, 3}, {{}, false, 0, 0, 0},     {{}, true, 5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes.size()) + " bytes, size " + std::to_string(c.givenSize));
    unsigned char buffer[10] = {};
    int size = c.givenSize;
    EXPECT_EQ(getCodegenApiBinary(c.bytes, c.withBuffer ? buffer : nullptr, &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    // The buffer starts zeroed, so any write outside a successful copy would show up as non-zero
    // bytes.
    const bool copied = c.result == 0 && !c.bytes.empty();
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + c.bytes.size()),
              copied ? c.bytes : std::vector<unsigned char>(c.bytes.size(), 0));
  }
  EXPECT_EQ(getCodegenApiBinary(three, nullptr, nullptr), -8002);
}

TEST(Utils, ElementArrayOutParameter) {
  const std::vector<int> values = {7, -8, 9};
  int buffer[3] = {};
  int size = 1;
  // Size counts elements, not bytes. A size of 1 is refused, and size becomes the 3 needed with
  // the buffer untouched; the next call keeps that 3.
  EXPECT_EQ(getCodegenApiArray(values, buffer, &size), -1);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(getCodegenApiArray(values, static_cast<int*>(nullptr), &size), -8002);
  EXPECT_EQ(getCodegenApiArray(values, buffer, &size), 0);
  EXPECT_EQ(std::vector<int>(buffer, buffer + 3), values);
  EXPECT_EQ(getCodegenApiArray(values, buffer, nullptr), -8002);

  int value = 0;
  // A single value is written through the pointer; a null pointer gives -8002.
  EXPECT_EQ(getCodegenApiValue(&value, 42), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(getCodegenApiValue(static_cast<int*>(nullptr), 42), -8002);
}

// A text built in two calls: the building call alone builds; the copying call
// keeps or empties the kept text as asked.
TEST(Utils, TextBuiltInTwoCalls) {
  for (KeptText afterCopy : {KeptText::Keep, KeptText::EmptyAfterCopy}) {
    SCOPED_TRACE(afterCopy == KeptText::Keep ? "keep" : "empty after copy");
    std::string kept = "stale";
    int builds = 0;
    const auto build = [&](std::string& text) {
      ++builds;
      text = "abc";
      return 0;
    };
    char buffer[8];
    // A null size pointer is refused before anything is built.
    EXPECT_EQ(getCodegenApiBuiltString(kept, nullptr, nullptr, afterCopy, build), -8002);
    int size = 0;
    // Size 0 is too small, so the call reports the 4 needed, as for a plain text.
    EXPECT_EQ(getCodegenApiBuiltString(kept, nullptr, &size, afterCopy, build), -1);
    EXPECT_EQ(size, 4);
    // A null buffer with room enough gives -8002 with size set to the length; the kept text
    // already holds the built "abc".
    EXPECT_EQ(getCodegenApiBuiltString(kept, nullptr, &size, afterCopy, build), -8002);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(kept, "abc");
    size = 3;
    // The copying call follows the same size rules, here from the kept text.
    EXPECT_EQ(getCodegenApiBuiltString(kept, buffer, &size, afterCopy, build), -1);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(getCodegenApiBuiltString(kept, buffer, &size, afterCopy, build), 0);
    EXPECT_EQ(size, 3);
    EXPECT_STREQ(buffer, "abc");
    // Of the five calls, build runs exactly twice.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(kept, afterCopy == KeptText::Keep ? "abc" : "");

    // A failing build hands its status on and leaves the kept text alone.
    kept = "previous";
    // The build returns -8023 after writing "partial"; that status is passed back unchanged, and
    // the kept text is not replaced.
    EXPECT_EQ(getCodegenApiBuiltString(kept, nullptr, &size, afterCopy, [](std::string& text) {
                text = "partial";
                return -8023;
              }),
              -8023);
    EXPECT_EQ(kept, "previous");
  }
}

TEST(Utils, FormatCutsAt511AndAsformatAppends) {
  const std::string long600(600, 'x');
  std::string out = "old";
  // format replaces the old content and returns the result's text.
  EXPECT_STREQ(format(out, "%s-%d", "abc", 42), "abc-42");
  // The result is cut to its first 511 characters.
  format(out, "%s", long600.c_str());
  EXPECT_EQ(out, long600.substr(0, 511));

  out = "head:";
  // asformat appends to what is there, and each appended piece is also cut at 511 characters.
  EXPECT_STREQ(asformat(out, "%d/%s", 7, "x"), "head:7/x");
  asformat(out, "%s", long600.c_str());
  EXPECT_EQ(out, "head:7/x" + long600.substr(0, 511));
}

TEST(Utils, ReplaceString) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
    bool replaced;
  };
  // Matches are replaced left to right without overlap, so "aaa" with "aa" to "b" gives "ba".
  // Inserted text is not searched again, so "X" to "XX" ends. An empty or null search text returns
  // false and changes nothing.
  const Case cases[] = {
      {"aXbX", "X", "XX", "aXXbXX", true}, {"aXbX", "X", "", "ab", true},
      {"abc", "d", "e", "abc", false},     {"abc", "", "e", "abc", false},
      {"aaa", "aa", "b", "ba", true},      {"abc", nullptr, "e", "abc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(replaceString(text, c.from, c.to), c.replaced);
    EXPECT_EQ(text, c.expected);
  }
  std::string text = "a-b";
  // The replacement may also be given as a std::string.
  EXPECT_TRUE(replaceString(text, "-", std::string("+")));
  EXPECT_EQ(text, "a+b");
}

TEST(Utils, PathsAndTexts) {
  struct ExtensionCase {
    const char* path;
    const char* expected;  // empty: no extension to change
  };
  // Only a dot in the last path segment counts, so dots in a directory, query or fragment are
  // ignored and the query and fragment are kept after the new extension. A backslash separates
  // segments too. No extension gives an empty result.
  const ExtensionCase extensionCases[] = {
      {"x/0000AB.xml", "x/0000AB.pkcs7.p7s"},
      {"https://a.example/m/0000AB.xml", "https://a.example/m/0000AB.pkcs7.p7s"},
      {"https://a.example/m/0001", ""},
      {"https://a.example/m.d/0001", ""},
      {"https://a.example/m/a.xml?v=1.2#p.3", "https://a.example/m/a.pkcs7.p7s?v=1.2#p.3"},
      {"https://a.example/m/0001?f=a.xml", ""},
      {"dir\\file.xml", "dir\\file.pkcs7.p7s"},
      {"noext", ""},
  };
  for (const auto& c : extensionCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(changeExtension(c.path, "pkcs7.p7s"), c.expected);
  }
  // A null new extension gives an empty result.
  EXPECT_EQ(changeExtension("a.xml", nullptr), "");

  // The name after the last slash or backslash is returned, empty when the path ends in a
  // separator.
  EXPECT_EQ(extractFilename("a/b\\c.xml"), "c.xml");
  EXPECT_EQ(extractFilename("c.xml"), "c.xml");
  EXPECT_EQ(extractFilename("a/"), "");
  // Control characters, including tab, CR, LF, 0x1F and DEL, are dropped. The literal is split so
  // that 'c' is not read as part of the \x7f escape.
  EXPECT_EQ(removeTextFormatting("a\tb\r\n\x7f" "c\x1f"), "abc");
  EXPECT_EQ(removeTextFormatting(nullptr), "");
  // Each byte becomes two upper-case hex digits, and a separator of 0 means none.
  EXPECT_EQ(formatAsString({0x01, 0xAB}, ':'), "01:AB");
  EXPECT_EQ(formatAsString({0x01, 0xAB}, 0), "01AB");
  EXPECT_EQ(formatAsString({}, ':'), "");
}

TEST(Utils, HexAndIntegerParsing) {
  struct HexCase {
    const char* text;
    bool ok;
    std::vector<unsigned char> bytes;
  };
  // Hex digits in pairs are accepted in either case, with at most one space between pairs; a
  // trailing odd digit is dropped, so "ABC" gives one byte. On failure the output is emptied, not
  // left as {9, 9}.
  const HexCase hexCases[] = {
      {"0A ff", true, {0x0A, 0xFF}}, {"0aFF10", true, {0x0A, 0xFF, 0x10}}, {"ABC", true, {0xAB}},
      {"", true, {}},                {"0G", false, {}},                   {"0A  ff", false, {}},
      {"zz", false, {}},             {"0A-ff", false, {}},
  };
  for (const auto& c : hexCases) {
    SCOPED_TRACE(c.text);
    std::vector<unsigned char> bytes = {9, 9};
    EXPECT_EQ(hexstr_to_bytes(c.text, bytes), c.ok);
    EXPECT_EQ(bytes, c.bytes);
  }

  struct IntCase {
    const char* text;
    bool (*parse)(const char*, int&);
    bool ok;
    int value;
  };
  // decString2Integer skips leading spaces, takes a sign and stops at the first non-digit. It
  // fails when there is no digit, when the value is above INT_MAX or when the text is null.
  // decHexString2Integer does the same for hex with an optional 0x. Each failure leaves value at
  // 0.
  const IntCase intCases[] = {
      {"42abc", decString2Integer, true, 42},        {" -17", decString2Integer, true, -17},
      {"x1", decString2Integer, false, 0},           {"2147483648", decString2Integer, false, 0},
      {nullptr, decString2Integer, false, 0},        {"1F", decHexString2Integer, true, 31},
      {"0x1f", decHexString2Integer, true, 31},      {"-a", decHexString2Integer, true, -10},
      {"g1", decHexString2Integer, false, 0},        {"80000000", decHexString2Integer, false, 0},
      {"7fffffff", decHexString2Integer, true, 0x7fffffff}, {nullptr, decHexString2Integer, false, 0},
  };
  for (const auto& c : intCases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    int value = 0;
    EXPECT_EQ(c.parse(c.text, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

TEST(Utils, WideTextConversions) {
  std::wstring out;
  // A BOM is put in front and counted, so two characters return 3; an invalid byte throws
  // std::range_error.
  EXPECT_EQ(convertUtf8WithBom(out, "a\xC3\xA9"), 3u);
  EXPECT_EQ(out, L"\xFEFF" L"a\xE9");
  EXPECT_THROW(convertUtf8WithBom(out, "\xFF"), std::range_error);

  // The locale name is copied, because a later setlocale call may overwrite the text it points to.
  const std::string previous = setlocale(LC_CTYPE, nullptr);
  // These checks run only where a C.UTF-8 locale exists. An invalid byte returns -1 and leaves the
  // output as it was.
  if (setlocale(LC_CTYPE, "C.UTF-8") != nullptr) {
    EXPECT_EQ(convertUtf8_locale(out, "\xC3\xA9z"), 2);
    EXPECT_EQ(out, L"\xE9z");
    EXPECT_EQ(convertUtf8_locale(out, "\xFF"), -1);
    EXPECT_EQ(out, L"\xE9z");
  }
  setlocale(LC_CTYPE, previous.c_str());
  EXPECT_EQ(convertUtf8_locale(out, nullptr), -1);
  // The test expects a little-endian host.
  EXPECT_TRUE(isLittleEndian());
}

TEST(Utils, WholeFiles) {
  const std::string textPath = tempPath("text.txt");
  const std::string binaryPath = tempPath("bytes.bin");
  // The one-argument readTextFile returns the content, or an empty text when the file cannot be
  // read.
  ASSERT_TRUE(writeTextFile(textPath.c_str(), "line one\nline two"));
  EXPECT_EQ(readTextFile(textPath.c_str()), "line one\nline two");

  // Zero and 0xFF bytes survive the round trip, and the stale {7} is replaced, not appended to.
  const unsigned char data[] = {0, 1, 0xFF, 0};
  ASSERT_TRUE(writeBinaryFile(binaryPath.c_str(), data, sizeof data));
  std::vector<unsigned char> bytes = {7};
  ASSERT_TRUE(readBinaryFile(binaryPath, bytes));
  EXPECT_EQ(bytes, std::vector<unsigned char>(data, data + sizeof data));

  // A zero length with null data writes an empty file; null data with a non-zero length is
  // refused.
  ASSERT_TRUE(writeBinaryFile(binaryPath.c_str(), nullptr, 0));
  ASSERT_TRUE(readBinaryFile(binaryPath, bytes));
  EXPECT_TRUE(bytes.empty());

  // Failures leave the output as it was.
  std::string text = "kept";
  // The two-argument readTextFile returns false on a missing file or a null path, and leaves the
  // text as it was.
  EXPECT_FALSE(readTextFile(tempPath("missing").c_str(), text));
  EXPECT_FALSE(readTextFile(nullptr, text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(readTextFile(tempPath("missing").c_str()), "");
  EXPECT_FALSE(writeTextFile((tempPath("no-such-dir") + "/f").c_str(), "x"));
  EXPECT_FALSE(writeTextFile(textPath.c_str(), nullptr));
  EXPECT_FALSE(writeBinaryFile(binaryPath.c_str(), nullptr, 3));
  remove(textPath.c_str());
  remove(binaryPath.c_str());
}

TEST(Utils, ComputePeriod) {
  struct Case {
    int unit;
    int count;
    DateTime from;
    DateTime expected;
  };
  // The cases fix the units: 1 is minutes (23:00 plus 90 is 00:30 the next day), 2 hours, 3 days,
  // 4 weeks (back 7 days), 5 months and 6 years; 0 and 7 leave an empty DateTime. Month and year
  // results are normalised, so 2024-01-31 plus one month is February 31st, which becomes March 2
  // in a leap year and March 3 in 2023.
  const Case cases[] = {
      // Impossible calendar results become the real date they stand for.
      {5, 1, DateTime(2024, 1, 31, 10, 0, 0), DateTime(2024, 3, 2, 10, 0, 0)},
      {5, 1, DateTime(2023, 1, 31), DateTime(2023, 3, 3)},
      {6, 2, DateTime(2024, 2, 29), DateTime(2026, 3, 1)},
      {6, 4, DateTime(2024, 2, 29), DateTime(2028, 2, 29)},
      {5, 13, DateTime(2024, 12, 15), DateTime(2026, 1, 15)},
      {5, -1, DateTime(2024, 1, 15), DateTime(2023, 12, 15)},
      {5, -25, DateTime(2024, 1, 15, 1, 2, 3), DateTime(2021, 12, 15, 1, 2, 3)},
      {1, 90, DateTime(2024, 3, 5, 23, 0, 0), DateTime(2024, 3, 6, 0, 30, 0)},
      {1, -90, DateTime(2024, 3, 1, 0, 30, 0), DateTime(2024, 2, 29, 23, 0, 0)},
      {2, 2, DateTime(2024, 12, 31, 23, 30, 5), DateTime(2025, 1, 1, 1, 30, 5)},
      {3, 3, DateTime(2024, 2, 27, 8, 0, 0), DateTime(2024, 3, 1, 8, 0, 0)},
      {4, -1, DateTime(2024, 3, 4), DateTime(2024, 2, 26)},
      {0, 5, DateTime(2024, 3, 4), DateTime()},
      {7, 5, DateTime(2024, 3, 4), DateTime()},
  };
  // Under Pacific/Chatham, whose offset from UTC is not a whole number of hours, any use of local
  // time would shift these results.
  TimeZone zone("Pacific/Chatham");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.toString() + " unit " + std::to_string(c.unit) + " count " + std::to_string(c.count));
    DateTime date(c.from);
    computePeriod(c.unit, c.count, &date);
    EXPECT_EQ(date.toString(), c.expected.toString());
    EXPECT_TRUE(date.compare_equ(c.expected));
  }
  // A null date must be accepted without effect.
  computePeriod(3, 1, nullptr);

  struct Period {
    int unit;
    int count;
  };
  DateTime date(2024, 1, 31);
  // The same period may be given as one value holding unit and count.
  computePeriod(Period{5, 1}, &date);
  EXPECT_EQ(date.toString(), "2024-03-02");
}

TEST(Utils, DateArithmeticKeepsTheRawCalendarValue) {
  DateTime from(2024, 1, 31, 10, 0, 0);
  DateTime out;
  // Unlike computePeriod, convertMonths2Date keeps the raw February 31st; its seconds still equal
  // those of the normalised March 2.
  convertMonths2Date(&out, &from, 1);
  EXPECT_EQ(out.toString(), "2024-02-31T10:00:00");
  // The normalised form of a period result is the same instant.
  DateTime period(from);
  computePeriod(5, 1, &period);
  EXPECT_EQ(convertDate2SecondFromRef(period), convertDate2SecondFromRef(out));

  convertYears2Date(&out, &from, -3);
  EXPECT_EQ(out.toString(), "2021-01-31T10:00:00");
  convertDays2Date(&out, &from, 30);
  EXPECT_EQ(out.toString(), "2024-03-01T10:00:00");
  convertHours2Date(&out, &from, -11);
  EXPECT_EQ(out.toString(), "2024-01-30T23:00:00");
  // The output may be the input object itself.
  convertMinutes2Date(&from, &from, 61);
  EXPECT_EQ(from.toString(), "2024-01-31T11:01:00");

  DateTime kept(2000, 1, 1);
  // Adding 2^40 years leaves the output unchanged, as does a null output or input.
  convertYears2Date(&kept, &from, int64_t{1} << 40);
  EXPECT_EQ(kept.toString(), "2000-01-01");
  convertDays2Date(nullptr, &from, 1);
  convertMonths2Date(&kept, nullptr, 1);
  EXPECT_EQ(kept.toString(), "2000-01-01");
}

TEST(Utils, SecondsAndCalendarStructs) {
  TimeZone zone("America/St_Johns");
  struct Case {
    DateTime date;
    int64_t seconds;
  };
  // Seconds are counted in UTC from 1970-01-01, are negative before it and do not depend on TZ.
  // Fields out of range carry over, so month 13 of 2024 is 2025-01-01 and February 30th is March
  // 1.
  const Case cases[] = {
      {DateTime(1970, 1, 1, 0, 0, 0), 0},
      {DateTime(2023, 9, 12, 6, 6, 56), 0x65000000},
      {DateTime(1969, 12, 31, 23, 59, 59), -1},
      {DateTime(2100, 3, 1, 0, 0, 0), 4107542400},
      // Out-of-range fields carry over; a date without a time of day is the start of its day.
      {DateTime(2024, 1, 2), 1704153600},
      {DateTime(2024, 13, 1, 0, 0, 0), 1735689600},
      {DateTime(2024, 2, 30, 0, 0, 0), 1709251200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.toString());
    EXPECT_EQ(convertDate2SecondFromRef(c.date), c.seconds);
    // Only a date with a time of day and fields in range can come back unchanged, since the others
    // return normalised.
    if (c.date.isTimeValid() && c.date.month <= 12 && c.date.day <= 28) {
      DateTime back;
      convertSecondsFromRef2Date(c.seconds, back);
      EXPECT_TRUE(back.compare_equ(c.date));
    }
  }

  tm t{};
  // tm_year counts from 1900 and tm_mon from 0.
  datetime_to_tm(DateTime(2024, 3, 5, 7, 8, 9), &t);
  EXPECT_EQ(t.tm_year, 124);
  EXPECT_EQ(t.tm_mon, 2);
  EXPECT_EQ(t.tm_mday, 5);
  // tm_wday is 0 after the call, not the weekday of the date.
  EXPECT_EQ(t.tm_wday, 0);
  // A tm_isdst of -1 leaves daylight saving undecided.
  EXPECT_EQ(t.tm_isdst, -1);
  DateTime back;
  tm_to_datetime(&t, back);
  EXPECT_EQ(back.toString(), "2024-03-05T07:08:09");
}

TEST(Utils, CheckDateAgainstNow) {
  // The zones lie far apart in offset, so a comparison done in local time would fail in at least
  // one of them.
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"}) {
    SCOPED_TRACE(zone);
    TimeZone tz(zone);
    const int64_t current = time(nullptr);
    DateTime ahead;
    DateTime behind;
    convertSecondsFromRef2Date(current + 1, ahead);
    convertSecondsFromRef2Date(current - 1, behind);
    DateTime now;
    // A date one second ahead is in the future, and the current UTC time is written to the second
    // argument.
    EXPECT_TRUE(checkDateGMT(&ahead, &now));
    EXPECT_LE(std::abs(convertDate2SecondFromRef(now) - current), 1);
    // A past date, or a null date, gives false, and a null second argument is accepted.
    EXPECT_FALSE(checkDateGMT(&behind, nullptr));
    EXPECT_FALSE(checkDateGMT(nullptr, nullptr));

    DateTime gmt;
    // getCurrentDateTimeGMT must be within one second of time(nullptr) whatever the zone.
    getCurrentDateTimeGMT(gmt);
    EXPECT_LE(std::abs(convertDate2SecondFromRef(gmt) - current), 1);
  }
}
