// Peak heap growth while the payload decoder refuses two hostile 5 MB payloads:
//   flat    five million one-byte items where the manifest describes a handful of fields;
//   nested  as many top-level items as the manifest has fields, the last an array holding an
//           array that announces four billion elements, followed by five million one-byte items.
// Every C++ allocation is counted (bench/HeapPeak.h; the payload decoder allocates through
// operator new only), so the figure is the decoder's own heap, free of the libraries' resident
// memory.
//
//   korvTavroPayloadMemory MANIFEST
//
// Prints one line per payload: "<name> <input bytes> <peak heap growth in bytes> <status>".
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/HeapPeak.h"
#include "iso22376/Buffer.h"
#include "iso22376/Field.h"
#include "iso22376/Log.h"
#include "iso22376/Manifest.h"
#include "iso22376/payload.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvTavroPayloadMemory MANIFEST\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Iso22376::Log log;
  Iso22376::Manifest manifest;
  manifest.setLog(&log);
  int status = manifest.loadAndParse(text);
  if (status != 0) {
    std::fprintf(stderr, "cannot load the manifest %s (%d)\n", argv[1], status);
    return 1;
  }

  Iso22376::Payload payload;
  payload.setLog(&log);
  payload.setManifest(&manifest);

  // Five million positive fixints: each a whole MessagePack item of one byte.
  constexpr size_t size = 5000000;
  std::vector<unsigned char> flat(size, 0x07);
  // The same bytes led by one item per manifest field but the last, then an array of one
  // element, an array 32 of 0xFFFFFFFF elements, whose elements would be the fixints after it.
  std::vector<unsigned char> nested(size, 0x07);
  const size_t lead = manifest.payload.empty() ? 0 : manifest.payload.size() - 1;
  const unsigned char hostile[] = {0x91, 0xdd, 0xff, 0xff, 0xff, 0xff};
  std::copy(std::begin(hostile), std::end(hostile), nested.begin() + static_cast<long>(lead));

  for (const auto& run : {std::make_pair("flat", &flat), std::make_pair("nested", &nested)}) {
    std::vector<unsigned char>& bytes = *run.second;
    Buffer buffer(bytes.data(), static_cast<int>(bytes.size()));
    Iso22376::Field root(Iso22376::FieldObject);
    log.clear();
    heapPeak::start();
    status = payload.decode(buffer, buffer.size(), manifest.payload, &root);
    std::printf("%s %zu %lld %d\n", run.first, bytes.size(), heapPeak::growth(), status);
  }
  return 0;
}
