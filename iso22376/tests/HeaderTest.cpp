/*
 * Tests Header::decodeHeader on seals the test builds from hexadecimal text: the ISO 22376 format
 * with an agency code, the 105 format without one, the three sizes of the payload length field,
 * the info lines logged for each step, each failure with code -8009, and a null log. decode
 * prepends the 0xDE marker and skips it, so reading starts on the version byte and the header
 * lengths count the marker. c40 encodes reference text from basic-set characters.
 */
#include "iso22376/header.h"

#include <gtest/gtest.h>

#include "iso22376/StatusCodes.h"
#include "iso22376/Utils.h"

namespace {

// Only space, digits and upper-case letters are mapped: to 3, to 4..13, and from 14 on.
int c40Value(char c) {
  if (c == ' ') return 3;
  if (c >= '0' && c <= '9') return c - '0' + 4;
  return c - 'A' + 14;
}

// Hexadecimal text of the C40 pair holding three basic-set characters.
std::string c40(const char* three) {
  // For example, "FRA" gives 1600*19 + 40*31 + 14 + 1 = 31655, printed as "7BA7".
  const int v = 1600 * c40Value(three[0]) + 40 * c40Value(three[1]) + c40Value(three[2]) + 1;
  std::string out;
  Iso22376::format(out, "%04X", v);
  return out;
}

struct Decoded {
  int status = 0;
  Iso22376::Header header;
  Iso22376::Log log;
  int cursor = 0;
};

// Decodes a seal of marker 0xDE followed by the given hexadecimal header bytes.
void decode(const std::string& hex, Decoded& out) {
  std::vector<unsigned char> bytes;
  Iso22376::hexstr_to_bytes(("DE" + hex).c_str(), bytes);
  Buffer buf(bytes.data(), static_cast<int>(bytes.size()));
  // The cursor starts after the marker, as decodeHeader expects.
  buf.inc(1);
  out.status = out.header.decodeHeader(buf, &out.log);
  out.cursor = buf.cursor();
}

std::string messages(const Iso22376::Log& log) {
  std::string all;
  for (const auto& item : log.items) all += item.message + "\n";
  return all;
}

// Nine characters in three pairs, which the decoded header splits into reference "FR01" and
// identifier "ABCD".
const std::string kReference9 = c40("FR0") + c40("1AB") + c40("CDX");
// Three bytes hold manifest id 258, logged as 0102, followed by the four timestamp bytes
// 0x65000000, which is 1694498816.
const std::string kTail = "000102" "65000000";

}  // namespace

TEST(HeaderTest, DecodesEachFormat) {
  struct Case {
    const char* name;
    std::string hex;
    int version;
    bool iso;
    const char* agency;
    int payloadLength;
    int headerLength;
  };
  // Header lengths count the marker, the version byte, an agency pair when present, six reference
  // bytes, seven tail bytes and the length field: 1+1+2+6+7+2 = 19, 1+1+6+7+1 = 16, 1+1+2+6+7+4 =
  // 21. The first bytes differ in their top two bits, and 0x72 decodes like 0x42.
  const Case cases[] = {
      {"iso 2-byte length", "03" + c40("FRA") + kReference9 + kTail + "0010", 3, true, "FRA", 16, 19},
      {"105 1-byte length", "42" + kReference9 + kTail + "20", 2, false, "", 32, 16},
      {"iso 4-byte length", "83" + c40("FRA") + kReference9 + kTail + "00012345", 3, true, "FRA",
       0x12345, 21},
      {"bits 4-5 ignored", "72" + kReference9 + kTail + "FF", 2, false, "", 255, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    // The two trailing bytes stay unread, so the cursor stops at the header length.
    decode(c.hex + "AABB", d);
    ASSERT_EQ(d.status, 0) << messages(d.log);
    const Iso22376::Header& h = d.header;
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.isIso22376, c.iso);
    EXPECT_EQ(h.issuingAgencyCode, c.agency);
    EXPECT_EQ(h.certificateAuthorityReference, "FR01");
    EXPECT_EQ(h.certificateIdentifier, "ABCD");
    EXPECT_EQ(h.manifestId, 258);
    EXPECT_EQ(h.timestamp.toString(), "2023-09-12T06:06:56");
    EXPECT_EQ(h.payloadLength, c.payloadLength);
    EXPECT_EQ(h.headerLength, c.headerLength);
    EXPECT_EQ(h.payloadOffset, c.headerLength);
    EXPECT_EQ(d.cursor, c.headerLength);
    EXPECT_FALSE(d.log.containErrors());
  }
}

TEST(HeaderTest, LogsEveryStep) {
  Decoded d;
  decode("03" + c40("FRA") + kReference9 + kTail + "0010", d);
  EXPECT_EQ(messages(d.log),
            "decode ISO 22376 header: vds version is 3\n"
            "decode ISO 22376 header: Issuing Agency Code is 'FRA'\n"
            "decode ISO 22376 header: certificate reference is 'FR01ABCDX'\n"
            "decode ISO 22376 header: manifest Id is 0102\n"
            "decode ISO 22376 header: timestamp is 1694498816 (2023-09-12T06:06:56)\n");

  Decoded z;
  decode("42" + kReference9 + kTail + "20", z);
  EXPECT_EQ(z.log.get(0)->message, "decode 105 header: vds version is 2");
  // The 105 format logs no agency line, so there are four items.
  EXPECT_EQ(z.log.getCount(), 4);
}

TEST(HeaderTest, TimestampIsUnsigned32Bit) {
  Decoded d;
  // The timestamp is read as unsigned 4294967295, which lands in 2106 rather than before 1970.
  decode("42" + kReference9 + "000102" "FFFFFFFF" "00", d);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.header.timestamp.toString(), "2106-02-07T06:28:15");
  EXPECT_EQ(d.log.get(d.log.getCount() - 1)->message,
            "decode 105 header: timestamp is 4294967295 (2106-02-07T06:28:15)");
}

TEST(HeaderTest, ShortReferences) {
  Decoded four;
  // The six reference bytes are one C40 pair, then FE 32, then two zero bytes; they decode to
  // "FR01", so a four-character reference comes with an empty identifier.
  decode("42" + c40("FR0") + "FE32" "0000" + kTail + "00", four);
  ASSERT_EQ(four.status, 0) << messages(four.log);
  EXPECT_EQ(four.header.certificateAuthorityReference, "FR01");
  EXPECT_EQ(four.header.certificateIdentifier, "");
}

TEST(HeaderTest, EachDecodingErrorIsLoggedWith8009) {
  struct Case {
    const char* name;
    std::string hex;
    const char* error;
    const char* lastInfo;  // null: the error is the only item
  };
  // Each failure ends the log with a -8009 error after the info lines of the steps that succeeded.
  // lastInfo pins the last of those lines, or is null when the version failed first. 0x80000000 is
  // one above the int maximum.
  const Case cases[] = {
      {"version 5", "05" + kReference9 + kTail + "00",
       "decode Z42-105/ISO 22376 header: vds version error (5)", nullptr},
      {"version 1", "41", "decode Z42-105/ISO 22376 header: vds version error (1)", nullptr},
      {"empty seal", "", "decode Z42-105/ISO 22376 header: vds version error (0)", nullptr},
      {"length type 3", "C3" + c40("FRA") + kReference9 + kTail + "0010",
       "decode ISO 22376 header: error decoding payload length field type (3).",
       "decode ISO 22376 header: timestamp is 1694498816 (2023-09-12T06:06:56)"},
      {"empty reference", "42FE00000000" "0000" + kTail,
       "decode 105 header: error reading certificate reference.", "decode 105 header: vds version is 2"},
      {"three-character reference", "42" + c40("ABC") + "FE000000" + kTail + "00",
       "decode 105 header: error reading certificate reference.",
       "decode 105 header: certificate reference is 'ABC'"},
      {"ends inside manifest id", "42" + kReference9 + "0001",
       "decode 105 header: error reading manifest id.",
       "decode 105 header: certificate reference is 'FR01ABCDX'"},
      {"ends inside reference", "42" + c40("FR0") + c40("1AB"),
       "decode 105 header: error reading manifest id.",
       "decode 105 header: certificate reference is 'FR01AB'"},
      {"ends inside agency code", "03" + c40("FRA").substr(0, 2),
       "decode ISO 22376 header: error reading certificate reference.",
       "decode ISO 22376 header: certificate reference is 'FN3'"},
      {"ends inside timestamp", "42" + kReference9 + "000102" "650000",
       "decode 105 header: error reading timestamp.", "decode 105 header: manifest Id is 0102"},
      {"length above int", "83" + c40("FRA") + kReference9 + kTail + "80000000",
       "decode ISO 22376 header: payload length 2147483648 too large.",
       "decode ISO 22376 header: timestamp is 1694498816 (2023-09-12T06:06:56)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    decode(c.hex, d);
    EXPECT_EQ(d.status, Iso22376::Status::InvalidInputFormat);
    const int n = d.log.getCount();
    ASSERT_GE(n, 1);
    const Iso22376::LogItem* last = d.log.get(n - 1);
    EXPECT_EQ(last->type, Iso22376::LogError);
    EXPECT_EQ(last->code, -8009);
    EXPECT_EQ(last->message, c.error);
    if (c.lastInfo)
      EXPECT_EQ(d.log.get(n - 2)->message, c.lastInfo);
    else
      EXPECT_EQ(n, 1);
    // A failed decode leaves isIso22376 false, even for version 3 seals.
    EXPECT_FALSE(d.header.isIso22376);
  }
}

TEST(HeaderTest, MissingPayloadLengthBytesAreLeftToThePayloadDecoding) {
  Decoded d;
  // Only one of the two length bytes is present, yet decoding succeeds with length 0 and header
  // length 17, the full 19 minus the length field.
  decode("03" + c40("FRA") + kReference9 + kTail + "00", d);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.header.payloadLength, 0);
  EXPECT_EQ(d.header.headerLength, 17);
}

TEST(HeaderTest, NullLogChangesNothing) {
  Iso22376::Header header;
  header.manifestId = 7;
  header.issuingAgencyCode = "FRA";
  std::vector<unsigned char> bytes = {0xDE, 0x03};
  Buffer buf(bytes.data(), 2);
  buf.inc(1);
  // With a null log it fails before clearing or reading, so the fields and the cursor keep their
  // old values.
  EXPECT_EQ(header.decodeHeader(buf, nullptr), Iso22376::Status::InvalidParameter);
  EXPECT_EQ(header.manifestId, 7);
  EXPECT_EQ(header.issuingAgencyCode, "FRA");
  EXPECT_EQ(buf.cursor(), 1);
}

namespace {

struct CountingHeader : Iso22376::Header {
  int clears = 0;
  // Counts the calls, to show that decodeHeader clears through virtual dispatch.
  void clear() override {
    ++clears;
    Iso22376::Header::clear();
  }
};

}  // namespace

TEST(HeaderTest, DecodingClearsThroughTheVirtualSlot) {
  CountingHeader header;
  header.certificateIdentifier = "OLD";
  Iso22376::Log log;
  std::vector<unsigned char> bytes = {0xDE, 0x05};
  Buffer buf(bytes.data(), 2);
  buf.inc(1);
  // Version 5 fails, but it is stored after the single clear, so version reads 5 while the
  // identifier is emptied.
  EXPECT_EQ(header.decodeHeader(buf, &log), -8009);
  EXPECT_EQ(header.clears, 1);
  EXPECT_EQ(header.certificateIdentifier, "");
  EXPECT_EQ(header.version, 5);
}
