// The pictures of row 9 of scripts/bench.sh: a plain 8-bit grey picture of the largest size the
// picture check lets through, and beside it each form whose decoder does the most for its size,
// made as large as the check still lets it through. Timed by korvTavroBench, their resident
// memory measured by korvTavroPictureMemory, both through korvImageCpp::readFirstBarcode.
#pragma once

#include <string>
#include <vector>

#include "image/tests/HostilePictures.h"

namespace largestpictures {

using testpictures::Bytes;

// An OpenEXR file of width x height zeros in the given number of FLOAT channels, one scan line
// a chunk compressed with zlib (ZIPS): OpenEXR inflates every channel of every line, whatever
// OpenCV asks for. ZIPS stores the bytes reordered and as differences plus 128, so zeros are a
// 0 then 128s; every line is the same chunk.
inline Bytes openExrZeros(int32_t width, int32_t height, int channels) {
  Bytes b = testpictures::openExrChannels(width, height, channels, 2);
  b.resize(b.size() - 8 * static_cast<size_t>((height + 31) / 32));  // the offsets of PIZ blocks
  testpictures::Deflater deflater(Z_BEST_SPEED);
  const size_t lineBytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(channels);
  const Bytes first = {0};
  deflater.feed(first.data(), first.size());
  const Bytes rest(1 << 20, 128);
  for (size_t left = lineBytes - 1; left > 0;) {
    const size_t now = std::min(left, rest.size());
    deflater.feed(rest.data(), now);
    left -= now;
  }
  const Bytes data = deflater.finish();
  const size_t chunks = b.size() + 8 * static_cast<size_t>(height);
  for (int32_t y = 0; y < height; ++y)
    testpictures::appendNumber(b, chunks + static_cast<size_t>(y) * (8 + data.size()), 8, false);
  for (int32_t y = 0; y < height; ++y) {
    testpictures::appendNumber(b, static_cast<uint32_t>(y), 4, false);
    testpictures::appendNumber(b, data.size(), 4, false);
    b.insert(b.end(), data.begin(), data.end());
  }
  return b;
}

struct Form {
  std::string name;
  Bytes bytes;
};

// The first is the plain picture: a Data Matrix of 100 bytes scaled to 7000 x 7000, an 8-bit grey
// PNG that zxing-cpp reads.
inline std::vector<Form> forms() {
  using namespace testpictures;
  Bytes content(100, 'A');
  cv::Mat plain;
  cv::resize(barcode(ZXing::BarcodeFormat::DataMatrix, content), plain, cv::Size(7000, 7000), 0, 0,
             cv::INTER_NEAREST);
  std::vector<Form> all;
  all.push_back({"plain grey PNG 7000 x 7000", encode(plain, ".png")});
  all.push_back({"JPEG 2000 800 x 800, 1 x 1 precincts", jpeg2000Coded(800, 800, {8}, {0, 4, {0}}, true)});
  all.push_back({"JPEG 2000 3500 x 3500, 4 x 4 code-blocks", jpeg2000Coded(3500, 3500, {8}, {0, 0, {}}, true)});
  all.push_back({"JPEG 2000 4300 x 4300, 4 components", jpeg2000Coded(4300, 4300, {8, 8, 8, 8}, {}, true)});
  all.push_back({"JP2 660 x 660, 56 palette columns", jp2Palette(660, 660, 56, true)});
  all.push_back({"progressive JPEG 7000 x 7000, 50 scans", progressiveJpegScans(7000, 7000, 50)});
  all.push_back({"progressive JPEG 100 x 100, 32000 scans", progressiveJpegScans(100, 100, 32000)});
  all.push_back({"OpenEXR 7000 x 3, 4700 FLOAT channels", openExrZeros(7000, 3, 4700)});
  return all;
}

}  // namespace largestpictures
