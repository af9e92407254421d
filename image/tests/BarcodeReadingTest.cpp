#include "image/BarcodeReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/tests/CostlyPictures.h"
#include "image/tests/SealPages.h"

using korvImageCpp::readFirstBarcodeInProcess;
using ZXing::BarcodeFormat;

namespace {

korvImageCpp::BarcodeReading readPicture(const cv::Mat& picture, const std::string& extension) {
  const auto bytes = testpictures::encode(picture, extension);
  return readFirstBarcodeInProcess(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

TEST(BarcodeReadingTest, ReturnsTheExactBytesOfTheFirstBarcode) {
  const std::vector<unsigned char> binary = {0x00, 0xFF, 0xDE, 0x03, 0x80, 0x01, 0xFE, 0x7F, 0x00};
  const std::vector<unsigned char> text = {'F', 'R', 0x1D, 'A', 'B', '1', 0x1F, 'Z', 0x1D};
  struct Case {
    const char* name;
    BarcodeFormat format;
    std::vector<unsigned char> content;
    bool invert;
    const char* formatName;
  };
  const Case cases[] = {
      {"binary DataMatrix", BarcodeFormat::DataMatrix, binary, false, "DataMatrix"},
      {"binary QR code", BarcodeFormat::QRCode, binary, false, "QRCode"},
      {"text DataMatrix with GS and US", BarcodeFormat::DataMatrix, text, false, "DataMatrix"},
      {"light DataMatrix on a dark ground", BarcodeFormat::DataMatrix, binary, true, "DataMatrix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat picture = testpictures::barcode(c.format, c.content);
    if (c.invert) cv::bitwise_not(picture, picture);
    const auto reading = readPicture(picture, ".png");
    EXPECT_TRUE(reading.isPicture);
    ASSERT_TRUE(reading.found);
    EXPECT_EQ(reading.bytes, c.content);
    EXPECT_EQ(reading.format, c.formatName);
    EXPECT_FALSE(reading.contentType.empty());
  }
}

TEST(BarcodeReadingTest, CodabarKeepsItsStartAndStopCharacters) {
  const std::vector<unsigned char> content = {'A', '1', '2', '3', '4', '5', '6', 'B'};
  const auto reading =
      readPicture(testpictures::barcode(BarcodeFormat::Codabar, content, 3), ".png");
  ASSERT_TRUE(reading.found);
  EXPECT_EQ(reading.bytes, content);
  EXPECT_EQ(reading.format, "Codabar");
}

TEST(BarcodeReadingTest, ReadsAColourJpegOfABarcode) {
  const std::vector<unsigned char> content = {'D', 'C', '0', '4', 0x1D, 0x00, 0xFF};
  cv::Mat colour;
  cv::cvtColor(testpictures::barcode(BarcodeFormat::QRCode, content, 8), colour,
               cv::COLOR_GRAY2BGR);
  const auto reading = readPicture(colour, ".jpg");
  ASSERT_TRUE(reading.found);
  EXPECT_EQ(reading.bytes, content);
}

TEST(BarcodeReadingTest, TellsAPictureWithoutBarcodeFromBytesThatAreNoPicture) {
  const auto blank = readPicture(cv::Mat(120, 160, CV_8UC1, cv::Scalar(255)), ".png");
  EXPECT_TRUE(blank.isPicture);
  EXPECT_FALSE(blank.found);
  EXPECT_TRUE(blank.bytes.empty());

  const std::string seal = "DC04FR000001";
  const auto text = readFirstBarcodeInProcess(reinterpret_cast<const unsigned char*>(seal.data()),
                                     static_cast<int>(seal.size()));
  EXPECT_FALSE(text.isPicture);
  EXPECT_FALSE(text.found);

  EXPECT_FALSE(readFirstBarcodeInProcess(nullptr, 10).isPicture);
  EXPECT_FALSE(readFirstBarcodeInProcess(reinterpret_cast<const unsigned char*>(seal.data()), 0).isPicture);
}

// zxing-cpp throws on some pictures: the reading ends with its message, as for a picture whose
// barcode cannot be read.
TEST(BarcodeReadingTest, ABarcodeLibraryFailureEndsTheReadingWithItsMessage) {
  const testpictures::Bytes pbm = testpictures::aztecDetectorThrows();
  ASSERT_EQ(pbm.size(), 53u);
  const auto reading = readFirstBarcodeInProcess(pbm.data(), static_cast<int>(pbm.size()));
  EXPECT_TRUE(reading.isPicture);
  EXPECT_FALSE(reading.refused());
  EXPECT_FALSE(reading.found);
  EXPECT_NE(reading.failure.find("_M_range_check"), std::string::npos) << reading.failure;
}

// OpenCV keeps the channels or the depth of some formats even when asked for grey; the barcode
// is read from their grey all the same.
TEST(BarcodeReadingTest, ReadsPicturesOfEveryChannelCountAndDepth) {
  const std::vector<unsigned char> content = {0xDE, 0x03, 'K', 'O', 'R', 'V', 0x00, 0xFF, 0x7F};
  const cv::Mat grey = testpictures::barcode(BarcodeFormat::DataMatrix, content);
  cv::Mat colour, colourFloat, greyFloat, withAlpha, sixteenBit;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  colour.convertTo(colourFloat, CV_32FC3, 1.0 / 255);
  grey.convertTo(greyFloat, CV_32FC1, 1.0 / 255);
  // Opaque modules on a half-transparent light ground.
  cv::cvtColor(grey, withAlpha, cv::COLOR_GRAY2BGRA);
  for (int y = 0; y < withAlpha.rows; ++y)
    for (int x = 0; x < withAlpha.cols; ++x)
      if (grey.at<unsigned char>(y, x) != 0) withAlpha.at<cv::Vec4b>(y, x)[3] = 128;
  grey.convertTo(sixteenBit, CV_16UC1, 257);
  struct Case {
    const char* name;
    cv::Mat picture;
    const char* extension;
  };
  const Case cases[] = {
      {"colour PFM", colourFloat, ".pfm"},
      {"grey PFM", greyFloat, ".pfm"},
      {"PNG with alpha", withAlpha, ".png"},
      {"16-bit PNG", sixteenBit, ".png"},
      {"16-bit TIFF", sixteenBit, ".tiff"},
      {"colour PNG", colour, ".png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reading = readPicture(c.picture, c.extension);
    EXPECT_TRUE(reading.isPicture);
    ASSERT_TRUE(reading.found);
    EXPECT_EQ(reading.bytes, content);
  }
}

namespace {

// A PNG of 8-bit samples written as they are, with chunks before its data (a palette, tRNS).
testpictures::Bytes pngOf(const cv::Mat& samples, unsigned char colourType,
                          const std::vector<std::pair<const char*, testpictures::Bytes>>& chunks) {
  testpictures::Deflater deflater(Z_BEST_COMPRESSION);
  const unsigned char filter = 0;
  for (int y = 0; y < samples.rows; ++y) {
    deflater.feed(&filter, 1);
    deflater.feed(samples.ptr(y), samples.cols * samples.elemSize());
  }
  testpictures::Bytes png = testpictures::pngSignature();
  const auto width = static_cast<uint32_t>(samples.cols), height = static_cast<uint32_t>(samples.rows);
  testpictures::appendChunk(png, "IHDR", testpictures::ihdr(width, height, 8, colourType, false));
  for (const auto& chunk : chunks) testpictures::appendChunk(png, chunk.first, chunk.second);
  testpictures::appendChunk(png, "IDAT", deflater.finish());
  testpictures::appendChunk(png, "IEND", {});
  return png;
}

}  // namespace

// A browser canvas exports a barcode drawn on a cleared canvas as black modules on transparent
// black pixels: grey alone would be black throughout. Composited over white, the barcode reads in
// every form that keeps alpha, and the memory estimate counts the four channels decoded.
TEST(BarcodeReadingTest, ReadsABarcodeOnTransparentPixels) {
  const std::vector<unsigned char> content = {0xDE, 0x03, 'K', 'O', 'R', 'V', 0x00, 0xFF, 0x7F};
  const cv::Mat grey = testpictures::barcode(BarcodeFormat::QRCode, content);
  const cv::Mat opaque = grey == 0;  // 255 on the modules
  const cv::Mat black = cv::Mat::zeros(grey.size(), CV_8UC1);
  cv::Mat bgra, bgra16, greyAlpha, indices;
  cv::merge(std::vector<cv::Mat>{black, black, black, opaque}, bgra);
  bgra.convertTo(bgra16, CV_16UC4, 257);
  cv::merge(std::vector<cv::Mat>{black, opaque}, greyAlpha);
  indices = opaque / 255;  // entry 1 of the palette on the modules
  const testpictures::Bytes blackPalette = {0, 0, 0, 0, 0, 0};
  testpictures::Bytes lossyWebp;
  cv::imencode(".webp", bgra, lossyWebp, {cv::IMWRITE_WEBP_QUALITY, 90});
  struct Case {
    const char* name;
    testpictures::Bytes picture;
    int64_t pixelBytes;  // of the picture decoded with its channels
  };
  const Case cases[] = {
      {"8-bit RGBA PNG, as a canvas exports it", testpictures::encode(bgra, ".png"), 4},
      {"16-bit RGBA PNG", testpictures::encode(bgra16, ".png"), 8},
      {"grey and alpha PNG", pngOf(greyAlpha, 4, {}), 4},
      {"palette PNG with a transparent entry", pngOf(indices, 3, {{"PLTE", blackPalette}, {"tRNS", {0, 255}}}), 4},
      {"lossless WebP with alpha", testpictures::encode(bgra, ".webp"), 4},
      {"lossy WebP with an alpha chunk", lossyWebp, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const korvImageCpp::PictureCheck check = korvImageCpp::checkPicture(c.picture.data(), c.picture.size());
    ASSERT_EQ(check.fault, korvImageCpp::PictureFault::None);
    EXPECT_EQ(check.header.alphaPixelBytes, c.pixelBytes);
    EXPECT_EQ(check.header.decoderBytes, int64_t(grey.total()) * (1 + c.pixelBytes));
    const auto reading = readFirstBarcodeInProcess(c.picture.data(), static_cast<int>(c.picture.size()));
    EXPECT_TRUE(reading.isPicture);
    ASSERT_TRUE(reading.found);
    EXPECT_EQ(reading.bytes, content);
  }
}

// Every barcode of a page is kept, in zxing-cpp's order: on a sheet of 36 QR codes the seal's,
// at the foot, is not the first, and is among them.
TEST(BarcodeReadingTest, KeepsEveryBarcodeOfAPage) {
  const std::vector<unsigned char> seal = {0xDE, 0x04, 'K', 'O', 'R', 'V', 0x00, 0xFF, 0x7F, 0x80, 0x01};
  const auto reading = readPicture(testpictures::sealAmongLabels(seal), ".png");
  ASSERT_TRUE(reading.found);
  EXPECT_GE(reading.barcodes.size(), 10u);
  EXPECT_LE(reading.barcodes.size(), korvImageCpp::maxBarcodes);
  EXPECT_EQ(reading.bytes, reading.barcodes.front().bytes);
  EXPECT_EQ(reading.format, reading.barcodes.front().format);
  EXPECT_NE(reading.bytes, seal);
  EXPECT_TRUE(std::any_of(reading.barcodes.begin(), reading.barcodes.end(),
                          [&](const korvImageCpp::Barcode& b) { return b.bytes == seal && b.format == "QRCode"; }));
}

// zxing-cpp's search for several symbols misses most codes of a sheet printed in a grid; when none
// of those it found bears a seal's marker, the reading searches again and finds the seal, where it
// was drawn, once, and no label twice.
TEST(BarcodeReadingTest, TheSealOfASheetOfQrCodesIsFound) {
  // A seal of 150 bytes: larger than the labels.
  std::vector<unsigned char> seal = {0xDE, 0x03};
  for (int i = 0; i < 150; ++i) seal.push_back(static_cast<unsigned char>(i * 37 + 11));
  struct Case {
    const char* name;
    int across;
    int sealAt;
    int module;
    int decoyAt = -1;
  };
  const Case cases[] = {
      {"3 x 3, the seal in the middle", 3, 4, 4},
      // zxing-cpp reads the label at the top left, which does not end the search.
      {"3 x 3, a label starting as a 2D-Doc text does", 3, 4, 4, 0},
      {"3 x 3, the seal first, larger modules", 3, 0, 6},
      {"6 x 6, the seal on the fourth line", 6, 20, 4},
      // zxing-cpp finds none of this sheet's codes at all.
      {"6 x 6, the seal first", 6, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testpictures::SealPage page = testpictures::qrSheet(c.across, c.sealAt, seal, c.module, c.decoyAt);
    const auto reading = readPicture(page.picture, ".png");
    ASSERT_TRUE(reading.found);
    std::vector<std::vector<unsigned char>> seen;
    for (const korvImageCpp::Barcode& barcode : reading.barcodes) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), barcode.bytes), 0) << barcode.bytes.size() << " bytes read twice";
      seen.push_back(barcode.bytes);
      const korvImageCpp::BarcodeBox& box = barcode.box;
      EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.width > 0 && box.height > 0 &&
                  box.left + box.width <= page.picture.cols && box.top + box.height <= page.picture.rows);
    }
    const auto sealRead = std::find_if(reading.barcodes.begin(), reading.barcodes.end(),
                                       [&](const korvImageCpp::Barcode& b) { return b.bytes == seal; });
    ASSERT_TRUE(sealRead != reading.barcodes.end())
        << "the seal not among the " << reading.barcodes.size() << " barcodes read";
    const korvImageCpp::BarcodeBox& box = sealRead->box;
    EXPECT_NEAR(box.left, page.seal.x, c.module);
    EXPECT_NEAR(box.top, page.seal.y, c.module);
    EXPECT_NEAR(box.width, page.seal.width, 2 * c.module);
    EXPECT_NEAR(box.height, page.seal.height, 2 * c.module);
  }
}


// The search reads no barcode twice, a linear one beside QR codes included, and the same label
// printed twice is two barcodes.
TEST(BarcodeReadingTest, TheSearchReadsNoBarcodeTwice) {
  const std::vector<unsigned char> linear = {'K', 'O', 'R', 'V', '-', '1', '2', '3', '4'};
  const cv::Mat code128 = testpictures::barcode(BarcodeFormat::Code128, linear, 3);
  const cv::Mat label = testpictures::barcode(BarcodeFormat::QRCode, testpictures::labelText(1));
  const cv::Mat page = testpictures::placed(
      {{code128, {0, 0}}, {label, {code128.cols + 40, 0}}, {label, {code128.cols + 40, label.rows + 60}}});
  const auto reading = readPicture(page, ".png");
  const auto count = [&](const std::vector<unsigned char>& bytes) {
    return std::count_if(reading.barcodes.begin(), reading.barcodes.end(),
                         [&](const korvImageCpp::Barcode& b) { return b.bytes == bytes; });
  };
  EXPECT_EQ(count(linear), 1);
  EXPECT_EQ(count(testpictures::labelText(1)), 2);
  EXPECT_EQ(reading.barcodes.size(), 3u);
}

// zxing-cpp's search for several symbols gives one of two seals side by side; once a seal is
// read, the reading reads on, the barcodes found blanked out, and gives every seal, each once,
// touching or apart, in either order, beside other codes too.
TEST(BarcodeReadingTest, EverySealOfAPictureIsRead) {
  std::vector<unsigned char> first = {0xDE, 0x03}, second = {0xDE, 0x03};
  for (int i = 0; i < 120; ++i) {
    first.push_back(static_cast<unsigned char>(i * 37 + 11));
    second.push_back(static_cast<unsigned char>(i * 53 + 7));
  }
  const auto code = [](BarcodeFormat format, const std::vector<unsigned char>& bytes) {
    return testpictures::barcode(format, bytes, 4);
  };
  const cv::Mat a = code(BarcodeFormat::DataMatrix, first), b = code(BarcodeFormat::DataMatrix, second);
  const cv::Mat qrA = code(BarcodeFormat::QRCode, first), qrB = code(BarcodeFormat::QRCode, second);
  const std::vector<unsigned char> linear = {'K', 'O', 'R', 'V', '-', '1', '2', '3', '4'};
  const cv::Mat code128 = testpictures::barcode(BarcodeFormat::Code128, linear, 3);
  const cv::Mat label = code(BarcodeFormat::QRCode, testpictures::labelText(1));
  const auto sideBySide = [](const cv::Mat& left, const cv::Mat& right, int gap) {
    return testpictures::placed({{left, {0, 0}}, {right, {left.cols + gap, 0}}});
  };
  struct Case {
    const char* name;
    cv::Mat picture;
    std::vector<std::vector<unsigned char>> codes;  // every barcode of the picture
  };
  const Case cases[] = {
      {"two Data Matrix seals touching", sideBySide(a, b, 0), {first, second}},
      {"two Data Matrix seals touching, the other way round", sideBySide(b, a, 0), {first, second}},
      {"two Data Matrix seals 80 pixels apart", sideBySide(a, b, 80), {first, second}},
      {"two Data Matrix seals 80 pixels apart, the other way round", sideBySide(b, a, 80), {first, second}},
      {"two QR seals touching", sideBySide(qrA, qrB, 0), {first, second}},
      {"two QR seals one above the other", testpictures::placed({{qrB, {0, 0}}, {qrA, {0, qrB.rows + 40}}}),
       {first, second}},
      {"two Data Matrix seals beside a label and a linear code",
       testpictures::placed({{label, {0, 0}}, {code128, {label.cols + 20, 0}}, {a, {0, label.rows + 20}},
                             {b, {a.cols, label.rows + 20}}}),
       {first, second, testpictures::labelText(1), linear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reading = readPicture(c.picture, ".png");
    ASSERT_TRUE(reading.found);
    EXPECT_FALSE(reading.searchCutShort);
    EXPECT_EQ(reading.barcodes.size(), c.codes.size());
    for (const std::vector<unsigned char>& bytes : c.codes) {
      EXPECT_EQ(std::count_if(reading.barcodes.begin(), reading.barcodes.end(),
                              [&](const korvImageCpp::Barcode& read) { return read.bytes == bytes; }),
                1)
          << bytes.size() << " bytes";
    }
  }
  // Without CPU time for it, the search for further seals is cut short, and says so; the seal
  // zxing-cpp gave is read. A seal alone on a plain ground needs no further reading.
  const std::vector<unsigned char> picture = testpictures::encode(sideBySide(a, b, 0), ".png");
  const auto cut = readFirstBarcodeInProcess(picture.data(), static_cast<int>(picture.size()), {});
  ASSERT_TRUE(cut.found);
  EXPECT_TRUE(cut.searchCutShort);
  EXPECT_EQ(cut.barcodes.size(), 1u);
  const std::vector<unsigned char> alone = testpictures::encode(a, ".png");
  const auto plain = readFirstBarcodeInProcess(alone.data(), static_cast<int>(alone.size()), {});
  ASSERT_TRUE(plain.found);
  EXPECT_FALSE(plain.searchCutShort);
}
