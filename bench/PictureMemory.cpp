// Resident memory of reading one picture of row 9 of scripts/bench.sh, measured from outside
// (/usr/bin/time -v) so that what the C libraries allocate with malloc counts too:
//
//   korvTavroPictureMemory write FOLDER   writes each picture of bench/LargestPictures.h to
//                                         FOLDER/<n>.picture and prints "<n> <name>" per line
//   korvTavroPictureMemory load FILE      reads the file into memory and nothing more
//   korvTavroPictureMemory read FILE      the same, then korvImageCpp::readFirstBarcode on it
//
// The peak of read less the peak of load is what reading the picture costs.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/LargestPictures.h"
#include "image/BarcodeReading.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: korvTavroPictureMemory write FOLDER | load FILE | read FILE\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "write") {
    int n = 0;
    for (const auto& form : largestpictures::forms()) {
      const std::string path = std::string(argv[2]) + "/" + std::to_string(n) + ".picture";
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(form.bytes.data()), static_cast<std::streamsize>(form.bytes.size()));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%d %s\n", n++, form.name.c_str());
    }
    return 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const largestpictures::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  if (mode == "read") {
    const auto reading = korvImageCpp::readFirstBarcode(bytes.data(), static_cast<int>(bytes.size()));
    std::printf("%s\n", reading.refused() ? "refused" : reading.found ? "found" : "read");
  }
  return 0;
}
