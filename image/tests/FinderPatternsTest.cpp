#include "image/FinderPatterns.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/tests/FinderPatternPictures.h"
#include "image/tests/TestPictures.h"

using korvImageCpp::countFinderPatterns;
using korvImageCpp::finderPatternsRead;

namespace {

constexpr int kNoLimit = 1'000'000;

// A QR code with alignment patterns, as a seal's bytes give it.
cv::Mat qrCode() {
  std::vector<unsigned char> content(180);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<unsigned char>(i * 37 + 11);
  return testpictures::barcode(ZXing::BarcodeFormat::QRCode, content, 4);
}

}  // namespace

TEST(FinderPatternsTest, CountsEachPatternOnce) {
  const cv::Mat grid = testpictures::finderPatternGrid(30, 668, 2);
  const cv::Mat qr = qrCode();
  struct Case {
    const char* name;
    cv::Mat picture;
    int patterns;
  };
  const Case cases[] = {
      {"10 x 10 grid", testpictures::finderPatternGrid(10, 400, 3), 100},
      {"30 x 30 grid in 668 pixels", grid, 900},
      // Light patterns on a dark ground are the inverted picture's.
      {"30 x 30 light grid on dark", testpictures::inverted(grid), 0},
      {"both grids side by side", testpictures::sideBySide(grid, testpictures::inverted(grid)), 900},
      {"a QR code", qr, 3},
      {"a light QR code on dark", testpictures::inverted(qr), 0},
      {"a DataMatrix", testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, {'D', 'C', '0', '4', 'F', 'R'}), 0},
      {"a blank picture", cv::Mat(300, 400, CV_8UC1, cv::Scalar(255)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(countFinderPatterns(c.picture, kNoLimit), c.patterns);
  }
}

// A camera's QR code keeps its three patterns; blur and noise add a few, far below the bound.
TEST(FinderPatternsTest, APhotographedQrCodeHoldsFewPatterns) {
  const cv::Mat qr = qrCode();
  struct Case {
    const char* name;
    cv::Mat picture;
  };
  const Case cases[] = {
      {"turned 17 degrees", testpictures::photographed(qr, 17, 1, 0, 0)},
      {"scaled to 60 percent", testpictures::photographed(qr, 0, 0.6, 0, 0)},
      {"turned, scaled, blurred and noisy", testpictures::photographed(qr, -23, 0.8, 1, 10)},
      {"on a dark ground, turned, blurred and noisy",
       testpictures::inverted(testpictures::photographed(testpictures::inverted(qr), 9, 0.7, 1, 10))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int patterns = finderPatternsRead(c.picture, kNoLimit);
    EXPECT_GE(patterns, 3);
    EXPECT_LE(patterns, 10);
  }
}

TEST(FinderPatternsTest, CountingStopsPastTheLimit) {
  EXPECT_EQ(countFinderPatterns(testpictures::finderPatternGrid(30, 668, 2), 100), 101);
  EXPECT_EQ(finderPatternsRead(testpictures::finderPatternGrid(30, 668, 2), 100), 101);
}

// The reader also searches the picture scaled down by 3 while its larger side is above 500
// pixels: patterns drawn in a fine dither show only there, and count.
TEST(FinderPatternsTest, CountsThePatternsOfTheDownscaledLayers) {
  cv::Mat dithered = testpictures::finderPatternGrid(12, 1512, 6);
  for (int y = 0; y < dithered.rows; ++y)
    for (int x = 0; x < dithered.cols; ++x)
      if ((x + y) % 2 == 1) dithered.at<unsigned char>(y, x) = 255;
  EXPECT_EQ(countFinderPatterns(dithered, kNoLimit), 0);
  EXPECT_EQ(finderPatternsRead(dithered, kNoLimit), 144);
}
