// Writes a file's bytes as a Data Matrix picture (PNG), for the C API tests' barcode reader; a
// picture of two seals side by side, another file's Data Matrix on the left of the first's; and
// two pictures it must refuse before decoding: 44 bytes whose chunk declares 2 GB, and a PNG of
// 20000 x 20000 pixels of zeros.
// usage: WriteBarcodePicture INPUT OUTPUT.png LEFT TWO_SEALS.png CUT_SHORT.png OVERSIZED.png
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "image/tests/SealPages.h"
#include "image/tests/TestPictures.h"

namespace {

bool write(const char* path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good() && !bytes.empty();
}


std::vector<unsigned char> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: WriteBarcodePicture INPUT OUTPUT.png LEFT TWO_SEALS.png CUT_SHORT.png OVERSIZED.png\n";
    return 2;
  }
  const std::vector<unsigned char> content = readAll(argv[1]), left = readAll(argv[3]);
  if (content.empty() || left.empty()) {
    std::cerr << "nothing to write from " << argv[1] << " or " << argv[3] << "\n";
    return 1;
  }
  const cv::Mat code = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, content);
  const cv::Mat leftCode = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, left);
  const cv::Mat both = testpictures::placed({{leftCode, {0, 0}}, {code, {leftCode.cols, 0}}});
  const bool written = write(argv[2], testpictures::encode(code, ".png")) &&
                       write(argv[4], testpictures::encode(both, ".png")) &&
                       write(argv[5], testpictures::hugeChunkPng()) && write(argv[6], testpictures::zeroPng(20000, 20000));
  return written ? 0 : 1;
}
