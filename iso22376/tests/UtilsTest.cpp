/*
 * Tests pin down the library's string helpers: bounded printf-style formatting, decimal parsing,
 * UTF-8 decoding and repair, hex decoding and splitting. Most run a table of inputs under
 * SCOPED_TRACE, so a failure names its input. Outputs are seeded with stale values (old text, 7, a
 * row of 9s) to show whether each helper replaces, clears or keeps them.
 */
#include "iso22376/Utils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Passes the variadic arguments on as a va_list, which reaches the format overload whose length
// limit follows the capacity of out.
const char* formatWithList(std::string& out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Iso22376::format(out, fmt, args);
  va_end(args);
  return out.c_str();
}

}  // namespace

// The variadic overload keeps at most 511 bytes: 600 characters come back as the first 511, and
// exactly 511 stay whole.
TEST(UtilsTest, FormatKeepsAtMost511Characters) {
  std::string out;
  EXPECT_STREQ(Iso22376::format(out, "%s-%d", "abc", 42), "abc-42");
  EXPECT_EQ(out.size(), 6u);

  const std::string long600(600, 'x');
  Iso22376::format(out, "%s", long600.c_str());
  EXPECT_EQ(out, long600.substr(0, 511));

  const std::string exact511(511, 'y');
  Iso22376::format(out, "%s", exact511.c_str());
  EXPECT_EQ(out, exact511);
}

// Both arguments point into out itself, and the result must still be "abc-abc", so they are read
// before out is overwritten.
TEST(UtilsTest, FormatMayTakeItsOwnTextAsArgument) {
  std::string out = "abc";
  Iso22376::format(out, "%s-%s", out.c_str(), out.c_str());
  EXPECT_EQ(out, "abc-abc");
}

// With 1024 bytes reserved all 600 characters fit; with 512 reserved the text fills the capacity
// less one byte, checked against capacity() because reserve may grant more than asked.
TEST(UtilsTest, FormatWithListUsesTheCapacityGiven) {
  const std::string long600(600, 'x');
  std::string out;
  out.reserve(1024);
  formatWithList(out, "%s", long600.c_str());
  EXPECT_EQ(out, long600);

  std::string small;
  small.reserve(512);
  formatWithList(small, "%s", long600.c_str());
  EXPECT_EQ(small.size(), small.capacity() - 1);
}

// A cut at 511 bytes backs up to the start of a multibyte character rather than splitting it.
TEST(UtilsTest, FormatNeverCutsAUtf8Character) {
  // 510 ASCII characters then "é" (2 bytes): the character would end at 512.
  const std::string text = std::string(510, 'a') + "\xC3\xA9" + "tail";
  std::string out;
  Iso22376::format(out, "%s", text.c_str());
  EXPECT_EQ(out, std::string(510, 'a'));

  // A 4-byte character ending exactly at 511 is kept whole.
  const std::string fits = std::string(507, 'a') + "\xF0\x9F\x98\x80" + "tail";
  Iso22376::format(out, "%s", fits.c_str());
  EXPECT_EQ(out, fits.substr(0, 511));
}

// When vsnprintf fails, out is emptied instead of keeping its old text.
TEST(UtilsTest, FormatFailureGivesAnEmptyText) {
  // A wide character that has no multibyte form in the "C" locale makes vsnprintf fail.
  std::string out = "previous";
  Iso22376::format(out, "%lc", static_cast<wint_t>(0x20AC));
  EXPECT_EQ(out, "");
}

// Leading spaces and trailing non-digits are accepted, but a digit must follow any sign directly
// and the result must fit a 32-bit int; otherwise false comes back and value keeps its 7.
TEST(UtilsTest, DecString2Integer) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"42", true, 42},           {"  -17abc", true, -17},       {"+5", true, 5},
      {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 7},   {"-2147483649", false, 7},     {"99999999999999999999", false, 7},
      {"", false, 7},             {"abc", false, 7},             {"-", false, 7},
      {"- 1", false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 7;
    EXPECT_EQ(Iso22376::decString2Integer(std::string(c.text), value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

// convertUtf8 returns the count of wide characters and replaces out; a sequence cut off at the end
// is dropped silently, while a byte that can never start a sequence throws the std::range_error of
// std::wstring_convert.
TEST(UtilsTest, ConvertUtf8) {
  std::wstring out = L"old";
  EXPECT_EQ(Iso22376::convertUtf8(out, "\xC3\xA9"), 1u);
  EXPECT_EQ(out, std::wstring(1, wchar_t(0xE9)));

  EXPECT_EQ(Iso22376::convertUtf8(out, "a\xF0\x9F\x98\x80"), 2u);
  EXPECT_EQ(out[1], wchar_t(0x1F600));

  EXPECT_EQ(Iso22376::convertUtf8(out, "\xC3"), 0u);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Iso22376::convertUtf8(""), L"");
  EXPECT_EQ(Iso22376::convertUtf8("ab\xE2\x82"), L"ab");

  try {
    Iso22376::convertUtf8("\xFF");
    FAIL() << "no exception";
  } catch (const std::range_error& e) {
    EXPECT_STREQ(e.what(), "wstring_convert::from_bytes");
  }
}

// Each invalid sequence, and each code point the predicate rejects, becomes one three-byte
// replacement sequence; null text gives "", and a null predicate still repairs bad bytes.
TEST(UtilsTest, ReplaceInvalidUtf8) {
  struct Case {
    const char* what;
    const char* in;
    bool keepControls;
    std::string out;
  };
  const Case cases[] = {
      {"valid text unchanged", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80" "b", true, "a\xEF\xBF\xBD" "b"},
      {"lead byte before ASCII", "\xC3(", true, "\xEF\xBF\xBD("},
      {"cut at the end", "a\xE2\x82", true, "a\xEF\xBF\xBD"},
      {"overlong", "\xC0\xAF", true, "\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", true, "\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80" "b", true, "\xEF\xBF\xBD" "b"},
      {"invalid lead byte", "\xF8x", true, "\xEF\xBF\xBDx"},
      {"control kept", "\x01", true, "\x01"},
      {"control rejected", "\x01", false, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Unary plus turns both capture-free lambdas into plain function pointers, so the two branches
    // of the conditional share one type.
    auto keep = c.keepControls ? +[](unsigned long) { return true; } : +[](unsigned long cp) { return cp >= 0x20; };
    EXPECT_EQ(Iso22376::replaceInvalidUtf8(c.in, keep), c.out);
  }
  EXPECT_EQ(Iso22376::replaceInvalidUtf8(nullptr, nullptr), "");
  EXPECT_EQ(Iso22376::replaceInvalidUtf8("\x80", nullptr), "\xEF\xBF\xBD");
}

// Spaces and letter case are ignored, an odd last nibble is dropped ("ABC" gives 0xAB), and out is
// replaced rather than appended to.
TEST(UtilsTest, HexStrToBytes) {
  struct Case {
    const char* text;
    std::vector<unsigned char> bytes;
  };
  const Case cases[] = {
      {"0A ff", {0x0A, 0xFF}},
      {"ABC", {0xAB}},
      {"0a1B2c", {0x0A, 0x1B, 0x2C}},
      {"01 02 03 04", {0x01, 0x02, 0x03, 0x04}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<unsigned char> out = {9, 9, 9, 9, 9, 9, 9, 9};
    Iso22376::hexstr_to_bytes(c.text, out);
    EXPECT_EQ(out, c.bytes);
  }
}

// Empty pieces inside and at the start are kept, a single trailing empty piece is not; empty or
// null text gives no pieces.
TEST(UtilsTest, Split) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a/b//c", '/', {"a", "b", "", "c"}},
      {"a/", '/', {"a"}},
      {"", '/', {}},
      {"/a", '/', {"", "a"}},
      {"one", ',', {"one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Iso22376::split(c.text, c.separator), c.pieces);
  }
  EXPECT_TRUE(Iso22376::split(nullptr, '/').empty());
}
