#include "image/ReaderProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace protocol = korvImageCpp::readerProtocol;
using korvImageCpp::Barcode;
using korvImageCpp::BarcodeReading;
using Bytes = std::vector<unsigned char>;

namespace {

bool parse(const Bytes& answer, BarcodeReading& reading) {
  protocol::BodyReader body(answer.data(), answer.size());
  return body.byte() == static_cast<unsigned char>(protocol::AnswerKind::Reading) &&
         protocol::readReading(body, reading);
}

BarcodeReading readingOf(size_t count, size_t bytes) {
  BarcodeReading reading;
  reading.isPicture = true;
  for (size_t i = 0; i < count; ++i)
    reading.barcodes.push_back({Bytes(bytes, static_cast<unsigned char>(i)), "QRCode", "Binary"});
  reading.takeFirstBarcode();
  return reading;
}

}  // namespace

// The reader's answer carries every barcode, in order, up to the count cap and within the
// answer's cap; the caller reads back the same, the first as the reading's own bytes.
TEST(ReaderProtocolTest, EveryBarcodeCrossesUpToTheCaps) {
  struct Case {
    const char* name;
    size_t count;
    size_t bytes;
    size_t crossing;
  };
  const size_t large = 20000;
  const Case cases[] = {
      {"none", 0, 0, 0},
      {"one", 1, 9, 1},
      {"three", 3, 300, 3},
      {"more than the count cap", korvImageCpp::maxBarcodes + 6, 10, korvImageCpp::maxBarcodes},
      {"more than the answer's cap", korvImageCpp::maxBarcodes, large,
       // Kind, flags, the failure's field and the count; then each barcode's three fields.
       (protocol::maxAnswerBytes - (2 + 4 + 9 + 4)) / (4 + large + 4 + 6 + 4 + 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarcodeReading sent = readingOf(c.count, c.bytes);
    sent.failure = "a message";
    const Bytes answer = protocol::readingAnswer(sent, 4096);
    EXPECT_LE(answer.size(), protocol::maxAnswerBytes);
    BarcodeReading read;
    ASSERT_TRUE(parse(answer, read));
    EXPECT_TRUE(read.isPicture);
    EXPECT_EQ(read.failure, "a message");
    ASSERT_EQ(read.barcodes.size(), c.crossing);
    EXPECT_EQ(read.found, c.crossing > 0);
    for (size_t i = 0; i < c.crossing; ++i) {
      EXPECT_EQ(read.barcodes[i].bytes, sent.barcodes[i].bytes);
      EXPECT_EQ(read.barcodes[i].format, "QRCode");
      EXPECT_EQ(read.barcodes[i].contentType, "Binary");
    }
    if (c.crossing > 0) {
      EXPECT_EQ(read.bytes, sent.barcodes.front().bytes);
    }
  }
}

// The caller reads the answer as untrusted: every answer that breaks the format is refused, a
// count far above the cap without allocating for it.
TEST(ReaderProtocolTest, AnAnswerThatBreaksTheFormatIsRefused) {
  const auto field = [](Bytes& out, const std::string& text) { protocol::putField(out, text); };
  // Kind, flags, failure, count, then the barcodes given as bytes, format and content type.
  const auto answer = [&](unsigned char flags, uint32_t count, const std::vector<std::string>& fields) {
    Bytes out{static_cast<unsigned char>(protocol::AnswerKind::Reading), flags};
    field(out, "");
    protocol::putU32(out, count);
    for (const std::string& f : fields) field(out, f);
    return out;
  };
  const unsigned char found = protocol::IsPicture | protocol::Found;
  Bytes pastTheEnd = answer(found, 1, {"seal", "QRCode"});
  protocol::putU32(pastTheEnd, 100);
  pastTheEnd.push_back('x');
  Bytes behind = answer(found, 1, {"seal", "QRCode", "Binary"});
  behind.push_back(0);
  struct Case {
    const char* name;
    Bytes answer;
  };
  const Case cases[] = {
      {"more barcodes than the cap", answer(found, korvImageCpp::maxBarcodes + 1, {})},
      {"a count of 2^32 - 1", answer(found, 0xFFFFFFFF, {"seal", "QRCode", "Binary"})},
      {"found without a barcode", answer(found, 0, {})},
      {"a barcode without found", answer(protocol::IsPicture, 1, {"seal", "QRCode", "Binary"})},
      {"an unknown flag", answer(found | 4, 1, {"seal", "QRCode", "Binary"})},
      {"fewer barcodes than counted", answer(found, 2, {"seal", "QRCode", "Binary"})},
      {"a field running past the end", pastTheEnd},
      {"bytes behind the last barcode", behind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarcodeReading read;
    EXPECT_FALSE(parse(c.answer, read));
  }
  BarcodeReading control;
  EXPECT_TRUE(parse(answer(found, 1, {"seal", "QRCode", "Binary"}), control));
  EXPECT_EQ(control.bytes, Bytes({'s', 'e', 'a', 'l'}));
}
