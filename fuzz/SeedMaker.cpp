// Writes the seeds of the fuzz targets that come from the test kit or are drawn on the fly:
//
//   fuzz_seeds KIT_DIR OUTPUT_DIR
//
// OUTPUT_DIR/seal      the kit's seals, and a kit seal wrapped in base64, base32 and base45 and
//                      behind a prefix
// OUTPUT_DIR/trustlist the kit's LoTLs and TSLs
// OUTPUT_DIR/xmlsig    the kit's signed documents, good and tampered
// OUTPUT_DIR/picture   small barcode pictures (PNG, JPEG, BMP) of seal texts and of a kit seal
#include "image/tests/TestPictures.h"
#include "iso22376/Base32.h"
#include "iso22376/Base45.h"
#include "iso22376/Base64.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Set by any read or write that fails; main still writes every other seed and only returns 1 at
// the end, so one missing kit file does not hide the rest.
bool failed = false;

// An empty file counts as unreadable. The empty bytes it returns are then refused by writeFile, so
// a missing kit file is reported twice.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    failed = true;
  }
  return bytes;
}

// Empty bytes are never written, so a seed file that exists always holds something.
void writeFile(const fs::path& path, const Bytes& bytes) {
  if (bytes.empty()) {
    std::fprintf(stderr, "nothing to write to %s\n", path.c_str());
    failed = true;
    return;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    failed = true;
  }
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes base64(const Bytes& in) {
  std::string text;
  base64_encode(text, in.data(), static_cast<int>(in.size()));
  return bytesOf(text);
}

// Base32 turns each 5 bytes into 8 characters, so twice the input plus 16 always fits (10 bytes
// give 16 characters in a 36-character buffer). The string is then cut to the count base32_encode
// returns.
Bytes base32(const Bytes& in) {
  std::string text(in.size() * 2 + 16, '\0');
  text.resize(base32_encode(reinterpret_cast<const char*>(in.data()), in.size(), &text[0], text.size()));
  return bytesOf(text);
}

// Base45 is encoded in two passes. The first, with no output, only yields the length needed; the
// second fills a buffer one larger, whose size is passed in as the room available. A nonzero
// status gives empty bytes, which writeFile then reports.
Bytes base45(const Bytes& in) {
  size_t length = 0;
  base45_encode(nullptr, &length, in.data(), in.size());
  std::string text(length + 1, '\0');
  length = text.size();
  if (base45_encode(&text[0], &length, in.data(), in.size()) != 0) return {};
  text.resize(length);
  return bytesOf(text);
}

Bytes concat(const std::string& front, const Bytes& back) {
  Bytes all = bytesOf(front);
  all.insert(all.end(), back.begin(), back.end());
  return all;
}

// Slashes become underscores, so "seal/lotl.xml" is saved as "kit_seal_lotl.xml" and does not
// overwrite "kit_lotl.xml".
void copyKitFiles(const fs::path& kit, const fs::path& out, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string seed = "kit_" + name;
    for (char& c : seed) {
      if (c == '/') c = '_';
    }
    writeFile(out / seed, readFile(kit / name));
  }
}

void sealSeeds(const fs::path& kit, const fs::path& out) {
  // Only the ".bin" files of the kit's seal directory are taken as seals.
  for (const auto& entry : fs::directory_iterator(kit / "seal")) {
    if (entry.path().extension() == ".bin") writeFile(out / ("kit_" + entry.path().filename().string()), readFile(entry.path()));
  }
  const Bytes iso = readFile(kit / "seal/iso-KT01.bin");
  const Bytes xp = readFile(kit / "seal/105-KT01.bin");
  writeFile(out / "wrapped_base64_iso-KT01", base64(iso));
  writeFile(out / "wrapped_base32_iso-KT01", base32(iso));
  writeFile(out / "wrapped_base45_iso-KT01", base45(iso));
  writeFile(out / "wrapped_base45_105-KT01", base45(xp));
  // The same seal behind three text prefixes, once followed by its base45 form.
  writeFile(out / "prefix_KRV1_iso-KT01", concat("KRV1", iso));
  writeFile(out / "prefix_KRV1_base45_iso-KT01", concat("KRV1#", base45(iso)));
  writeFile(out / "prefix_wrong_iso-KT01", concat("XYZ", iso));
}

// A short French 2D-Doc text (invoice) with a made-up signature.
std::string twoDDocText() {
  // The literal is split after "\x1D" because a hex escape takes every hex digit that follows it:
  // "\x1D24" would be read as one escape, not as 0x1D followed by "24".
  return "DC02FR0000011E6D1E6A0110MME/DUPONT/ANNE\x1D" "24750011C31122023\x1F" + std::string(16, 'A');
}

void pictureSeeds(const fs::path& kit, const fs::path& out) {
  const Bytes text = bytesOf(twoDDocText());
  const cv::Mat matrix = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, text, 2);
  writeFile(out / "datamatrix_2ddoc.png", testpictures::encode(matrix, ".png"));
  writeFile(out / "datamatrix_2ddoc.jpg", testpictures::encode(matrix, ".jpg"));
  writeFile(out / "datamatrix_2ddoc.bmp", testpictures::encode(matrix, ".bmp"));
  const cv::Mat qr = testpictures::barcode(ZXing::BarcodeFormat::QRCode, text, 1);
  writeFile(out / "qrcode_2ddoc.png", testpictures::encode(qr, ".png"));
  // The kit seal's raw bytes go into a DataMatrix, so the picture target also reaches the seal
  // decoding.
  const cv::Mat seal = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, readFile(kit / "seal/iso-KT01.bin"), 1);
  writeFile(out / "datamatrix_iso-KT01.png", testpictures::encode(seal, ".png"));
  writeFile(out / "no_barcode.png", testpictures::encode(testpictures::colourPattern(16, 8), ".png"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s KIT_DIR OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  const fs::path kit = argv[1];
  const fs::path out = argv[2];
  // remove_all and create_directories report through error instead of throwing. Each call resets
  // error on success, so a failed removal is overwritten and only a failure to create the
  // directory ends the run.
  std::error_code error;
  for (const char* target : {"seal", "trustlist", "xmlsig", "picture"}) {
    // Old seeds are removed first, so a seed the kit no longer yields does not linger.
    fs::remove_all(out / target, error);
    fs::create_directories(out / target, error);
    if (error) {
      std::fprintf(stderr, "cannot make %s: %s\n", (out / target).c_str(), error.message().c_str());
      return 1;
    }
  }
  sealSeeds(kit, out / "seal");
  copyKitFiles(kit, out / "trustlist", {"lotl.xml", "tsl.xml", "seal/lotl.xml", "seal/tsl.xml", "tsl-byid.xml"});
  copyKitFiles(kit, out / "xmlsig",
               {"lotl.xml", "tsl.xml", "manifest.xml", "tsl-xades.xml", "seal/lotl.xml", "seal/tsl.xml",
                "seal/000001.xml", "lotl-tampered.xml", "manifest-tampered.xml"});
  pictureSeeds(kit, out / "picture");
  // Every seed was attempted before the result is reported.
  if (failed) return 1;
  std::printf("seeds written to %s\n", out.c_str());
  return 0;
}
