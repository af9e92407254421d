// korvTavroSealPicture: draws the bytes of a file (a seal) as a Data Matrix and writes the
// picture as PNG, for the demonstration script.
//
//   korvTavroSealPicture SEAL_FILE PICTURE.png
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "image/tests/TestPictures.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " SEAL_FILE PICTURE.png" << std::endl;
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<unsigned char> seal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || seal.empty()) {
    std::cerr << "cannot read '" << argv[1] << "'" << std::endl;
    return 1;
  }
  try {
    const std::vector<unsigned char> png =
        testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, seal), ".png");
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out.flush()) {
      std::cerr << "cannot write '" << argv[2] << "'" << std::endl;
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "cannot draw the seal: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
