/*
 * Exercises 2D-Doc decoding with the French and Tunisian profiles: picking a profile, reading
 * dates, times and numbers, decoding whole payloads element by element, and locating the signature
 * in a seal text. The payload tests load plain text into a Buffer and run the profile's
 * decodePayload into a fresh object field that has its own Log. Each decoded field is then
 * compared through fieldText, so an expectation reads as a type letter plus a value, or "(none)"
 * when nothing was stored. Status codes -8013 and -8014 are compared exactly as the decoder
 * returns them.
 */
#include "core/TwoDDocDecoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale.h>
#include <string>

#include "core/Log.h"
#include "core/StringArray.h"
#include "core/tests/FieldHandles.h"
#include "core/tests/TwoDDocFieldText.h"
#include "core/tests/TwoDDocSealText.h"
#include "iso22376/Base32.h"
#include "iso22376/Buffer.h"

using namespace Tavro2ddoc;

namespace {

// Loads the bytes of text, unchanged, so a test can write a seal or payload as a string literal.
Buffer textBuffer(const std::string& text) {
  Buffer b;
  b.load(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  return b;
}

std::string base32(const std::string& bytes) {
  // Base32 writes 8 characters for every 5 bytes, so twice the byte count plus 16 is enough room;
  // 20 bytes need 32 characters out of 56. The encoder's return value trims the string to the
  // characters actually written.
  std::string out(bytes.size() * 2 + 16, '\0');
  out.resize(base32_encode(bytes.data(), bytes.size(), &out[0], out.size()));
  return out;
}

// Outputs of one decoding run: the object field that receives the elements, the Log of messages,
// and the returned status.
struct Decoded {
  OwnedField payload{new korvTavroCpp::Field(Iso22376::FieldObject)};
  // The Log is released through its reference count in the destructor. A copied Decoded would
  // release the same Log twice, so each run uses its own instance.
  korvTavroCpp::Log* log = new korvTavroCpp::Log();
  int status = 0;
  ~Decoded() { log->decrementReferenceCount(); }
  std::string text(const char* id) const { return fieldText(payload->get(id)); }
  // Returns the newest entry's message, or an empty string when nothing was logged, so a test can
  // check the last error reported.
  std::string lastMessage() const { return log->getCount() ? log->get(log->getCount() - 1)->message : ""; }
};

void decode(Decoded& d, const Dict2ddoc* profile, const std::string& text) {
  Buffer data = textBuffer(text);
  // The profile is passed to its own decodePayload. The result is 0 for a full decode and a
  // negative code otherwise.
  d.status = profile->decodePayload(profile, d.log, data, d.payload.f);
}

}  // namespace

// Profile lookup matches exact upper-case codes only. An empty code falls back to the French
// profile, while lower-case or unknown codes give null.
TEST(TwoDDocDecoding, Profiles) {
  EXPECT_EQ(get2ddocDict("FR"), &dict2ddoc_FR);
  EXPECT_EQ(get2ddocDict(""), &dict2ddoc_FR);
  EXPECT_EQ(get2ddocDict("TN"), &dict2ddoc_TN);
  EXPECT_EQ(get2ddocDict("tn"), nullptr);
  EXPECT_EQ(get2ddocDict("BE"), nullptr);
  EXPECT_EQ(dict[0], &dict2ddoc_FR);
  EXPECT_EQ(dict[1], &dict2ddoc_TN);

  korvTavroCpp::StringArray languages;
  // Both calls append to the same array, which ends with three entries with "ar" first.
  EXPECT_EQ(dict2ddoc_TN.getSupportedLanguages2dDoc(&languages), 0);
  EXPECT_EQ(dict2ddoc_FR.getSupportedLanguages2dDoc(&languages), 0);
  ASSERT_EQ(languages.getCount(), 3);
  char text[8];
  // size carries the capacity of text, 8 bytes, into get.
  int size = sizeof text;
  languages.get(0, text, &size);
  EXPECT_STREQ(text, "ar");
  // A null output array is rejected with InvalidParameter rather than ignored.
  EXPECT_EQ(dict2ddoc_FR.getSupportedLanguages2dDoc(nullptr), korvTavroCpp::InvalidParameter);
}

// Four hexadecimal digits count days from 2000-01-01, and "FFFF" means no date. For example,
// 0x1E6D is 7789 days: 7671 of them reach 2021-01-01, and the remaining 118 land on April 29.
// Eight digits read as DDMMYYYY or YYYYMMDD, with optional slashes or dashes; 12 or 14 digits add
// a time.
TEST(TwoDDocDecoding, Dates) {
  struct Case {
    const char* text;
    bool ok;
    int year, month, day, hour, minute, second;  // hour -1: no time; year 0: no date
  };
  const Case cases[] = {
      {"0000", true, 2000, 1, 1, -1, 0, 0},
      {"1E6D", true, 2021, 4, 29, -1, 0, 0},
      {"1e6d", true, 2021, 4, 29, -1, 0, 0},
      {"FFFF", true, 0, 1, 1, -1, 0, 0},
      {"1G00", false, 0, 0, 0, 0, 0, 0},
      {"31122023", true, 2023, 12, 31, -1, 0, 0},
      {"20231231", true, 2023, 12, 31, -1, 0, 0},
      {"31/12/2023", true, 2023, 12, 31, -1, 0, 0},
      {"2023/12/31", true, 2023, 12, 31, -1, 0, 0},
      {"31-12-2023", true, 2023, 12, 31, -1, 0, 0},
      {"2023-12-31", true, 2023, 12, 31, -1, 0, 0},
      {"2023.12.31", false, 0, 0, 0, 0, 0, 0},
      {"290220241405", true, 2024, 2, 29, 14, 5, 0},
      {"03022024140559", true, 2024, 2, 3, 14, 5, 59},
      // Real calendar days and times only.
      {"29022023", false, 0, 0, 0, 0, 0, 0},
      {"31042023", false, 0, 0, 0, 0, 0, 0},
      {"00012023", false, 0, 0, 0, 0, 0, 0},
      {"20231301", false, 0, 0, 0, 0, 0, 0},
      {"310120232460", false, 0, 0, 0, 0, 0, 0},
      {"31012023235960", false, 0, 0, 0, 0, 0, 0},
      {"3112202", false, 0, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // Starts from values unlike any expected result, so a part the decoder failed to set shows up
    // as a mismatch.
    korvTavroCpp::DateTime out(1999, 9, 9, 9, 9, 9);
    // ASSERT stops at the first case whose success or failure disagrees, because the later
    // comparisons would be meaningless.
    ASSERT_EQ(decode101Date(text, out, DateValue), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(out.year, c.year);
    // A no-date result only needs year 0; its month and day are left unchecked.
    if (c.year != 0) {
      EXPECT_EQ(out.month, c.month);
      EXPECT_EQ(out.day, c.day);
    }
    // hour is always compared, so a date without a time must come back with hour -1.
    EXPECT_EQ(out.hour, c.hour);
    if (c.hour != -1) {
      EXPECT_EQ(out.minute, c.minute);
      EXPECT_EQ(out.second, c.second);
    }
  }
}

// HHMM or HHMMSS only, with hours below 24 and minutes and seconds below 60. Any non-digit or a
// three-digit length fails.
TEST(TwoDDocDecoding, Times) {
  struct Case {
    const char* text;
    bool ok;
    int hour, minute, second;
  };
  const Case cases[] = {
      {"0805", true, 8, 5, 0}, {"235959", true, 23, 59, 59}, {"2400", false, 0, 0, 0},
      {"0860", false, 0, 0, 0},         {"08h5", false, 0, 0, 0},             {"080", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    korvTavroCpp::DateTime out;
    ASSERT_EQ(decode101Time(text, out), c.ok);
    if (!c.ok) continue;
    // A time on its own must leave the date part invalid.
    EXPECT_FALSE(out.isDateValid());
    EXPECT_EQ(out.hour, c.hour);
    EXPECT_EQ(out.minute, c.minute);
    EXPECT_EQ(out.second, c.second);
  }
}

TEST(TwoDDocDecoding, Numbers) {
  struct Case {
    const char* id;
    const char* text;
    bool ok;
    std::string expected;
  };
  // A comma decimal becomes a Float that keeps its text, BF reads base 16, and decimal rows read
  // leading digits, so "12AB" gives 12. Integers go up to 9223372036854775807; one more, like the
  // 20-digit value, is stored as its text.
  const Case cases[] = {
      {"1D", "12,5", true, "F:12,5"},
      {"1D", "131072,01", true, "F:131072,01"},
      {"BF", "FF", true, "I:255"},
      {"BF", "7DF", true, "I:2015"},
      {"43", "12", true, "I:12"},
      {"43", "12AB", true, "I:12"},
      {"41", "123456789012", true, "I:123456789012"},
      {"41", "-12", true, "I:-12"},
      {"41", "2147483648", true, "I:2147483648"},
      {"43", "999999999", true, "I:999999999"},
      {"43", "abc", false, ""},
      {"43", "", false, ""},
      {"1D", ",", false, ""},
      // Beyond the integer range: the text itself, as a String.
      {"41", "99999999999999999999", true, "S:99999999999999999999"},
      {"6K", "9223372036854775808", true, "S:9223372036854775808"},
      {"6K", "9223372036854775807", true, "I:9223372036854775807"},
      {"BF", "FFFFFFFFF", true, "S:FFFFFFFFF"},
      {"41", "0123456789", true, "I:123456789"},
      {"1D", "1e39,0", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.text);
    OwnedField payload(new korvTavroCpp::Field(Iso22376::FieldObject));
    std::string text = c.text;
    // The row found for c.id supplies both the identifier that receives the value and its type.
    ASSERT_EQ(decode101Numeric(text, payload.f, Tavro2ddoc_FR::findDataIdentidentier(c.id)), c.ok);
    if (c.ok) {
      EXPECT_EQ(fieldText(payload->get(c.id)), c.expected);
    }
  }
  OwnedField payload(new korvTavroCpp::Field(Iso22376::FieldObject));
  std::string amount = "12,5";
  ASSERT_TRUE(decode101Numeric(amount, payload.f, Tavro2ddoc_FR::findDataIdentidentier("1D")));
  // Besides the kept text, the value reads back as 12.5, showing that the comma is taken as the
  // decimal point.
  EXPECT_FLOAT_EQ(payload->get("1D")->getValueAsFloat(), 12.5f);
}

// The numbers of a seal read the same whatever the process locale says about decimal points.
TEST(TwoDDocDecoding, NumbersIgnoreTheLocale) {
  // Only this thread switches, through uselocale, to a locale whose decimal separator is a comma.
  // The test is skipped where that locale is missing.
  locale_t french = newlocale(LC_ALL_MASK, "fr_FR.UTF-8", static_cast<locale_t>(nullptr));
  if (french == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "locale fr_FR.UTF-8 not installed (locales-all)";
  const locale_t previous = uselocale(french);
  OwnedField payload(new korvTavroCpp::Field(Iso22376::FieldObject));
  std::string amount = "1234,56";
  const bool decoded = decode101Numeric(amount, payload.f, Tavro2ddoc_FR::findDataIdentidentier("1D"));
  // The previous locale and the French one are dealt with before any assertion, so a failed ASSERT
  // cannot leave the French locale in force for later tests.
  uselocale(previous);
  freelocale(french);
  ASSERT_TRUE(decoded);
  EXPECT_FLOAT_EQ(payload->get("1D")->getValueAsFloat(), 1234.56f);
  EXPECT_EQ(fieldText(payload->get("1D")), "F:1234,56");
}

// Variable values end at GS or RS, a US ends the whole payload, and fixed-length values run
// straight into the next identifier. Fields decoded before a failure stay stored. An unknown
// identifier, trailing leftovers, or a value that stops at its maximum length give -8013, while a
// value that cannot be decoded gives -8014 and is not stored.
TEST(TwoDDocDecoding, FrenchElements) {
  struct Case {
    const char* name;
    std::string payload;
    int status;
    std::vector<std::pair<const char*, std::string>> fields;
  };
  // The ASCII group, record and unit separators, 0x1D, 0x1E and 0x1F.
  const std::string gs = "\x1D", rs = "\x1E", us = "\x1F";
  const Case cases[] = {
      {"fixed length followed directly by the next identifier", "09112301ABC", 0, {{"09", "I:1123"}, {"01", "S:ABC"}}},
      {"variable ended by RS", "01ABC" + rs + "02DEF", 0, {{"01", "S:ABC"}, {"02", "S:DEF"}}},
      {"variable ended by US ends the payload", "01ABC" + us + "02DEF", 0, {{"01", "S:ABC"}, {"02", "(none)"}}},
      {"variable at its maximum length", "AM123456", -8013, {{"AM", "S:12345"}}},
      {"empty value", "20" + gs + "21X", 0, {{"20", "S:"}, {"21", "S:X"}}},
      {"repeated identifier: the first wins", "01A" + gs + "01B", 0, {{"01", "S:A"}}},
      {"value table", "F3F" "7C1" "B9DE" "BDX", -8014,
       {{"F3", "S:Féminin"}, {"7C", "S:Vrai"}, {"B9", "S:Allemagne"}, {"BD", "(none)"}}},
      {"blanks as dashes", "0D123e4567 e89b 12d3 a456 426614174000", 0,
       {{"0D", "S:123e4567-e89b-12d3-a456-426614174000"}}},
      {"blanks as chevrons", "6FP FRA  X" + gs, 0, {{"6F", "S:P<FRA<<X"}}},
      {"base32", "0C" + base32("https://example.fr/a") + gs, 0, {{"0C", "S:https://example.fr/a"}}},
      {"bad base32", "0C1111" + gs, -8014, {}},
      {"country code", "D2FR12345678901" + gs + "DHFRAB" + us, 0,
       {{"D2", "S:FR12345678901"}, {"DH", "S:FRAB"}}},
      {"country code not FR", "D2BE123" + gs, -8014, {}},
      {"dates of every width", "06" "1E6D" "1C" "31122023" "8D" "03022024140559" "70" "290220241405", 0,
       {{"06", "D:2021-04-29"}, {"1C", "D:2023-12-31"}, {"8D", "T:2024-02-03 14:05:59"},
        {"70", "T:2024-02-29 14:05:00"}}},
      {"date of 4 without a date", "08FFFF", 0, {{"08", "D:none"}}},
      {"times", "AE0805" "07235959", 0, {{"AE", "H:08:05:00"}, {"07", "H:23:59:59"}}},
      {"impossible date", "1C31022023", -8014, {}},
      {"unknown identifier", "01A" + gs + "7k", -8013, {{"01", "S:A"}}},
      {"lone character at the end", "01A" + gs + "0", -8013, {}},
      {"fixed length cut short", "091", -8014, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    decode(d, &dict2ddoc_FR, c.payload);
    EXPECT_EQ(d.status, c.status);
    // Only the listed fields are checked; any others the decode stored are ignored.
    for (const auto& f : c.fields) EXPECT_EQ(d.text(f.first), f.second) << f.first;
  }
  Decoded unknown;
  decode(unknown, &dict2ddoc_FR, "7k1");
  // The message names the identifier and keeps its trailing space, so it is compared exactly.
  EXPECT_EQ(unknown.lastMessage(), "Tavro.decodePayload2dDoc: Unsupported id '7k' ");
  Decoded missing;
  decode(missing, &dict2ddoc_FR, "BD9");
  EXPECT_EQ(missing.lastMessage(), "Tavro.decodePayload2dDoc: Fail to decod id 'BD' ");
  // The failure is also logged with code -8014 as the first entry.
  EXPECT_EQ(missing.log->get(0)->code, -8014);
}

// Tunisian payloads are hexadecimal text, and each element is an identifier, one length byte and
// the value, as tunisianElement writes them. In "3030026869", 3030 is identifier 00, 02 is the
// length, and 6869 is the two value bytes read as "hi". A length longer than the bytes left,
// non-hexadecimal text, or a French-style payload fails with -8014.
TEST(TwoDDocDecoding, TunisianElements) {
  const auto hex = hexText;
  const auto element = tunisianElement;
  struct Case {
    const char* name;
    std::string payload;
    int status;
    std::vector<std::pair<const char*, std::string>> fields;
  };
  const Case cases[] = {
      {"text and dates", element("00", "Ben Salah") + element("0D", "31122023") + element("OU", "1E6D") + "\x1F",
       0, {{"00", "S:Ben Salah"}, {"0D", "D:2023-12-31"}, {"OU", "D:2021-04-29"}}},
      {"lower-case hexadecimal", "3030026869", 0, {{"00", "S:hi"}}},
      {"value read as written", element("1G", "R"), 0, {{"1G", "S:R"}}},
      {"both 7k and 7K", element("7k", "a") + element("7K", "b"), 0, {{"7k", "S:a"}, {"7K", "S:b"}}},
      {"unknown identifier", element("4Q", "x"), -8013, {}},
      {"value cut short", hex("00") + "05" + hex("abc"), -8014, {}},
      {"not hexadecimal", "ZZ3001" + hex("a"), -8014, {}},
      {"bad date", element("0D", "31022023"), -8014, {}},
      {"French form", "00ABC", -8014, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    decode(d, &dict2ddoc_TN, c.payload);
    EXPECT_EQ(d.status, c.status);
    for (const auto& f : c.fields) EXPECT_EQ(d.text(f.first), f.second) << f.first;
  }
}

// locateSignature splits a seal text, starting at offset just past the header, into the signed
// data and the signature. payloadEnd says where payload reading stops. For French seals, base32
// follows a US; without one, the last 64 bytes are the raw signature. Tunisian seals need a US
// followed by base64.
TEST(TwoDDocDecoding, SignatureLocation) {
  const std::string header = "DC02FR0000011E6D1E6D01";  // 22 characters
  const int offset = static_cast<int>(header.size());
  // 64 bytes is the raw signature length looked for when there is no separator.
  const std::string signature(64, '\x5A');
  // An empty second buffer means the text has no Base 256 part.
  Buffer none;
  struct Case {
    const char* name;
    std::string country;
    std::string text;
    SignatureParts::Outcome outcome;
    int signedLength;
    std::string signature;
    int payloadEnd;  // where the payload reader stops
  };
  // Signed data runs from the start of the text, header included, up to the payload's end; "01A"
  // gives 22 + 3 = 25. In the 99-character case, the last 64 bytes start at 35 = offset + 13,
  // giving 59 'A', the US and 'AAAA'.
  const Case cases[] = {
      {"base32 after the unit separator", "FR", header + "01A\x1F" + base32(signature), SignatureParts::Located,
       offset + 3, signature, offset + 3},
      {"trailing line feed dropped", "FR", header + "01A\x1F" + base32(signature) + "\n", SignatureParts::Located,
       offset + 3, signature, offset + 3},
      {"no separator: the last 64 bytes", "FR", header + "01A" + signature, SignatureParts::Located, offset + 3,
       signature, offset + 3},
      {"no separator and too short", "FR", header + "01A" + std::string(10, 'x'), SignatureParts::TooShort, 0, "",
       offset},
      {"a US byte in the raw signature", "FR", header + "01A" + "\x1F" + signature.substr(1), SignatureParts::Located,
       offset + 3, "\x1F" + signature.substr(1), offset + 3},
      {"a US in the last 64 bytes of a longer text: a raw signature byte", "FR",
       header + "01" + std::string(70, 'A') + "\x1F" + "AAAA", SignatureParts::Located, offset + 13,
       std::string(59, 'A') + "\x1F" + "AAAA", offset + 13},
      {"bad base32", "FR", header + "01A\x1F" + "1!", SignatureParts::Undecodable, 0, "", offset + 3},
      {"empty signature", "FR", header + "01A\x1F", SignatureParts::Undecodable, 0, "", offset + 3},
      {"Tunisian base64", "TN", header + "01A\x1F" + "AQID", SignatureParts::Located, offset + 3, "\x01\x02\x03",
       offset + 3},
      {"Tunisian bad base64", "TN", header + "01A\x1F" + "A", SignatureParts::Undecodable, 0, "", offset + 3},
      {"Tunisian without separator", "TN", header + "01A", SignatureParts::NotSeparated, 0, "", offset + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new Log, which is released through its reference count rather than deleted.
    korvTavroCpp::Log* log = new korvTavroCpp::Log();
    Buffer data = textBuffer(c.text);
    const SignatureParts parts = locateSignature(c.country, data, offset, none, log);
    EXPECT_EQ(parts.outcome, c.outcome);
    EXPECT_EQ(payloadEnd(c.country, data, offset, none), c.payloadEnd);
    if (c.outcome == SignatureParts::Located) {
      EXPECT_EQ(static_cast<int>(parts.signedData.size()), c.signedLength);
      EXPECT_EQ(std::string(parts.signature.begin(), parts.signature.end()), c.signature);
    }
    log->decrementReferenceCount();
  }

  // A C40 text followed by a Base 256 part: the whole text is signed, the part is the signature.
  Buffer data = textBuffer(header + "01A");
  Buffer second = textBuffer("\x01\x02\x03\x04");
  // The cursor at 1 makes the signature the three bytes after the first. The whole first text is
  // the signed data, and a null log is accepted.
  second.set_cursor(1);
  const SignatureParts parts = locateSignature("FR", data, offset, second, nullptr);
  EXPECT_EQ(parts.outcome, SignatureParts::Located);
  EXPECT_EQ(parts.signedData.size(), header.size() + 3);
  EXPECT_EQ(parts.signature, (std::vector<unsigned char>{2, 3, 4}));
  EXPECT_EQ(payloadEnd("FR", data, offset, second), offset + 3);
}
