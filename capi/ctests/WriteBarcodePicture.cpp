// Writes a file's bytes as a Data Matrix picture (PNG), for the C API tests' barcode reader.
// usage: WriteBarcodePicture INPUT OUTPUT.png
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "image/tests/TestPictures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: WriteBarcodePicture INPUT OUTPUT.png\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (content.empty()) {
    std::cerr << "nothing to write from " << argv[1] << "\n";
    return 1;
  }
  const std::vector<unsigned char> png =
      testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, content), ".png");
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out.good() && !png.empty() ? 0 : 1;
}
