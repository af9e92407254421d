// Writes a file's bytes as a Data Matrix picture (PNG), for the C API tests' barcode reader, and
// two pictures it must refuse before decoding: 44 bytes whose chunk declares 2 GB, and a PNG of
// 20000 x 20000 pixels of zeros.
// usage: WriteBarcodePicture INPUT OUTPUT.png CUT_SHORT.png OVERSIZED.png
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "image/tests/TestPictures.h"

namespace {

bool write(const char* path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good() && !bytes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: WriteBarcodePicture INPUT OUTPUT.png CUT_SHORT.png OVERSIZED.png\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content.empty()) {
    std::cerr << "nothing to write from " << argv[1] << "\n";
    return 1;
  }
  const bool written =
      write(argv[2], testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, content), ".png")) &&
      write(argv[3], testpictures::hugeChunkPng()) && write(argv[4], testpictures::zeroPng(20000, 20000));
  return written ? 0 : 1;
}
