/*
 * Tests the reader's answer format from both ends: readingAnswer encodes a BarcodeReading into
 * bytes, and parse checks the kind byte before readReading decodes the rest. The first test sends
 * readings of growing size and checks which barcodes come back whole, in order, under the count
 * cap and the answer's byte cap. The second builds answers by hand with putField and putU32 and
 * checks that each malformed one is refused, while boxes lying exactly at a picture's edge are
 * still read back.
 */
#include "image/ReaderProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace protocol = korvImageCpp::readerProtocol;
using korvImageCpp::Barcode;
using korvImageCpp::BarcodeReading;
using Bytes = std::vector<unsigned char>;

namespace {

// The && stops at a wrong kind byte, so readReading only ever sees the body of a Reading answer.
bool parse(const Bytes& answer, BarcodeReading& reading) {
  protocol::BodyReader body(answer.data(), answer.size());
  return body.byte() == static_cast<unsigned char>(protocol::AnswerKind::Reading) &&
         protocol::readReading(body, reading);
}

// Barcode i holds bytes copies of the byte i and a box made from i, so a swapped or shifted
// barcode fails the comparison. takeFirstBarcode runs only after every barcode is in place.
BarcodeReading readingOf(size_t count, size_t bytes) {
  BarcodeReading reading;
  reading.isPicture = true;
  for (size_t i = 0; i < count; ++i) {
    const auto n = static_cast<int64_t>(i);
    reading.barcodes.push_back({Bytes(bytes, static_cast<unsigned char>(i)), "QRCode", "Binary",
                                {1000 * n, 70000 + n, 1 + n, 300 - n}});
  }
  reading.takeFirstBarcode();
  return reading;
}

}  // namespace

// The reader's answer carries every barcode with its box, in order, up to the count cap and within
// the answer's cap; the caller reads back the same, the first as the reading's own bytes.
TEST(ReaderProtocolTest, EveryBarcodeCrossesUpToTheCaps) {
  struct Case {
    const char* name;
    size_t count;
    size_t bytes;
    size_t crossing;
  };
  const size_t large = 20000;
  // In the last case, 9 is the length of "a message" and each 6 is the length of "QRCode" or
  // "Binary". The integer division counts the whole 20000-byte barcodes that fit in
  // maxAnswerBytes, so the answer cap, not the count cap, decides how many come back.
  const Case cases[] = {
      {"none", 0, 0, 0},
      {"one", 1, 9, 1},
      {"three", 3, 300, 3},
      {"more than the count cap", korvImageCpp::maxBarcodes + 6, 10, korvImageCpp::maxBarcodes},
      {"more than the answer's cap", korvImageCpp::maxBarcodes, large,
       // Kind, flags, the failure's field and the count; then each barcode's three fields and box.
       (protocol::maxAnswerBytes - (2 + 4 + 9 + 4)) / (4 + large + 4 + 6 + 4 + 6 + 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarcodeReading sent = readingOf(c.count, c.bytes);
    sent.failure = "a message";
    // A search cut short crosses with the barcodes it found.
    sent.searchCutShort = c.count > 1;
    // Whatever the sent reading holds, the encoded answer must stay within maxAnswerBytes; the
    // barcodes that do not fit are dropped, not truncated.
    const Bytes answer = protocol::readingAnswer(sent, 4096);
    EXPECT_LE(answer.size(), protocol::maxAnswerBytes);
    BarcodeReading read;
    ASSERT_TRUE(parse(answer, read));
    EXPECT_TRUE(read.isPicture);
    EXPECT_EQ(read.failure, "a message");
    ASSERT_EQ(read.barcodes.size(), c.crossing);
    // found is not sent on its own terms here: it must come back true exactly when at least one
    // barcode crossed.
    EXPECT_EQ(read.found, c.crossing > 0);
    EXPECT_EQ(read.searchCutShort, sent.searchCutShort);
    for (size_t i = 0; i < c.crossing; ++i) {
      EXPECT_EQ(read.barcodes[i].bytes, sent.barcodes[i].bytes);
      EXPECT_EQ(read.barcodes[i].format, "QRCode");
      EXPECT_EQ(read.barcodes[i].contentType, "Binary");
      const korvImageCpp::BarcodeBox &got = read.barcodes[i].box, &put = sent.barcodes[i].box;
      EXPECT_EQ(std::vector<int64_t>({got.left, got.top, got.width, got.height}),
                std::vector<int64_t>({put.left, put.top, put.width, put.height}));
    }
    if (c.crossing > 0) {
      EXPECT_EQ(read.bytes, sent.barcodes.front().bytes);
    }
  }
}

// The caller reads the answer as untrusted: every answer that breaks the format is refused, a
// count far above the cap without allocating for it, a box that no picture read could hold too.
TEST(ReaderProtocolTest, AnAnswerThatBreaksTheFormatIsRefused) {
  using Box = std::vector<uint32_t>;
  const Box aBox = {10, 20, 30, 40};
  // Kind, flags, failure, count, then the barcodes given as bytes, format and content type, each
  // followed by the box.
  const auto answer = [&](unsigned char flags, uint32_t count, const std::vector<std::string>& fields,
                          const Box& box = {10, 20, 30, 40}) {
    // Every hand-built answer carries an empty failure field, so only the flags, count and
    // barcodes vary between cases.
    Bytes out{static_cast<unsigned char>(protocol::AnswerKind::Reading), flags};
    protocol::putField(out, std::string());
    protocol::putU32(out, count);
    for (size_t i = 0; i < fields.size(); ++i) {
      protocol::putField(out, fields[i]);
      // The box follows each third field, so a fields list whose length is not a multiple of three
      // leaves its last barcode without a box.
      if (i % 3 == 2) {
        for (uint32_t value : box) protocol::putU32(out, value);
      }
    }
    return out;
  };
  const std::vector<std::string> seal = {"seal", "QRCode", "Binary"};
  const unsigned char found = protocol::IsPicture | protocol::Found;
  // Two fields, then a length of 100 followed by one byte: the content type claims more bytes than
  // the answer has.
  Bytes pastTheEnd = answer(found, 1, {"seal", "QRCode"});
  protocol::putU32(pastTheEnd, 100);
  pastTheEnd.push_back('x');
  Bytes behind = answer(found, 1, seal);
  behind.push_back(0);
  // Dropping 8 bytes removes the box's width and height.
  Bytes boxCutShort = answer(found, 1, seal);
  boxCutShort.resize(boxCutShort.size() - 8);
  // The edge cases pair up: left + width may reach most but not pass it (most - 30 + 30 is held,
  // most - 29 + 30 is refused), and the same holds for top + height.
  const auto most = static_cast<uint32_t>(korvImageCpp::maxPicturePixels);
  struct Case {
    const char* name;
    Bytes answer;
  };
  const Case cases[] = {
      {"more barcodes than the cap", answer(found, korvImageCpp::maxBarcodes + 1, {})},
      {"a count of 2^32 - 1", answer(found, 0xFFFFFFFF, seal)},
      {"found without a barcode", answer(found, 0, {})},
      {"a barcode without found", answer(protocol::IsPicture, 1, seal)},
      {"an unknown flag", answer(found | 8, 1, seal)},
      {"a search cut short without a barcode", answer(protocol::IsPicture | protocol::SearchCutShort, 0, {})},
      {"fewer barcodes than counted", answer(found, 2, seal)},
      {"a field running past the end", pastTheEnd},
      {"bytes behind the last barcode", behind},
      {"a box cut short", boxCutShort},
      {"a box of no width", answer(found, 1, seal, {10, 20, 0, 40})},
      {"a box of no height", answer(found, 1, seal, {10, 20, 30, 0})},
      {"a box reaching past the widest picture", answer(found, 1, seal, {most - 29, 20, 30, 1})},
      {"a box reaching past the tallest picture", answer(found, 1, seal, {0, most, 1, 1})},
      {"a box of more pixels than a picture", answer(found, 1, seal, {0, 0, 10000, 10000})},
      {"a box at 2^32 - 1", answer(found, 1, seal, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarcodeReading read;
    // Each case alone must make the whole answer fail; parse gives no partial reading.
    EXPECT_FALSE(parse(c.answer, read));
  }
  struct Held {
    const char* name;
    Box box;
  };
  const Held held[] = {{"a box inside a picture", aBox},
                       {"a box at the widest picture's edge", {most - 30, 0, 30, 1}},
                       {"a box at the tallest picture's edge", {0, most - 1, 1, 1}}};
  for (const Held& h : held) {
    SCOPED_TRACE(h.name);
    BarcodeReading control;
    ASSERT_TRUE(parse(answer(found, 1, seal, h.box), control));
    // A held answer's single barcode also becomes the reading's own bytes.
    EXPECT_EQ(control.bytes, Bytes({'s', 'e', 'a', 'l'}));
    const korvImageCpp::BarcodeBox& box = control.barcodes.front().box;
    EXPECT_EQ(Box({static_cast<uint32_t>(box.left), static_cast<uint32_t>(box.top), static_cast<uint32_t>(box.width),
                   static_cast<uint32_t>(box.height)}),
              h.box);
  }
}
