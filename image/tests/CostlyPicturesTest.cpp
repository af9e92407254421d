#include "image/tests/CostlyPictures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "image/Image.h"
#include "image/PictureSize.h"

using korvImageCpp::PictureFault;

// What each costly picture would certainly cost cannot be read from its header: the checks before
// decoding let every one through, and the reader's ceilings are what bounds it. Making them all
// takes seconds.
TEST(CostlyPictures, PassTheChecksBeforeDecoding) {
  const std::map<std::string, PictureFault> expected = {
      {"JPEG 2000 of 64 x 64 one-pixel precincts in 65535 quality layers", PictureFault::None},
      {"JPEG 2000 of 7000 x 7000 whose code-blocks declare 88 coding passes", PictureFault::None},
      {"PNG of 7000 x 7000 thin vertical stripes", PictureFault::None},
      {"PNG of 7000 x 7000 thin vertical stripes and 33 x 30 finder patterns", PictureFault::None},
      {"TIFF of 7000 x 7000 in 64 x 64 JPEG tiles of 99 progressive scans each", PictureFault::None},
      {"lossless WebP of 1024 x 1024 in 65536 prefix-code groups", PictureFault::None},
      {"PNG of 100 zTXt chunks of 8 MB text each", PictureFault::None},
      {"PNG whose iCCP profile name holds ESC, C1 bytes and a report line", PictureFault::None},
  };
  const auto pictures = testpictures::costlyPictures();
  ASSERT_EQ(pictures.size(), expected.size());
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(expected.count(p.name), 1u);
    const korvImageCpp::PictureCheck check = korvImageCpp::checkPicture(p.bytes.data(), p.bytes.size());
    EXPECT_EQ(check.fault, expected.at(p.name));
    EXPECT_FALSE(p.cost.empty());
  }
}

// The cheap ones are what they claim to be: the codestream of many layers is 83 bytes, and the
// PNG quoting a report line in its profile name decodes.
TEST(CostlyPictures, TheCheapOnesDecode) {
  const testpictures::Bytes layers = testpictures::jpeg2000QualityLayers(64, 65535);
  EXPECT_EQ(layers.size(), 83u);
  const testpictures::Bytes iccp =
      testpictures::greyPng(testpictures::plainPicture({64, 64}), {{"iCCP", testpictures::iccpNamed("name")}});
  korvImageCpp::Image image;
  EXPECT_EQ(image.fromBuffer(iccp.data(), static_cast<int>(iccp.size()), korvImageCpp::PixelFormatGray8),
            korvImageCpp::Status::Success);
}
