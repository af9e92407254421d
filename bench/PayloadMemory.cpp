// Peak heap growth while the payload decoder refuses a hostile 5 MB payload: five million
// one-byte items where the manifest describes a handful of fields. Every C++ allocation is
// counted (the payload decoder allocates through operator new only), so the figure is the
// decoder's own heap, free of the libraries' resident memory.
//
//   korvTavroPayloadMemory MANIFEST
//
// Prints "<input bytes> <peak heap growth in bytes> <status>".
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "iso22376/Buffer.h"
#include "iso22376/Field.h"
#include "iso22376/Log.h"
#include "iso22376/Manifest.h"
#include "iso22376/payload.h"

namespace {

std::atomic<long long> current{0};
std::atomic<long long> peak{0};

// Each block carries its size in front of it, so that the delete side can count it down.
constexpr size_t header = alignof(std::max_align_t);

void* counted(size_t size) {
  unsigned char* block = static_cast<unsigned char*>(std::malloc(size + header));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(block) = size;
  const long long now = current += static_cast<long long>(size);
  long long seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return block + header;
}

void uncounted(void* p) {
  if (p == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(p) - header;
  current -= static_cast<long long>(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

}  // namespace

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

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

  // Five million positive fixints: each a whole MessagePack item of one byte.
  std::vector<unsigned char> bytes(5000000, 0x07);
  Buffer buffer(bytes.data(), static_cast<int>(bytes.size()));
  Iso22376::Payload payload;
  payload.setLog(&log);
  payload.setManifest(&manifest);
  Iso22376::Field root(Iso22376::FieldObject);

  const long long before = current.load();
  peak = before;
  status = payload.decode(buffer, buffer.size(), manifest.payload, &root);
  std::printf("%zu %lld %d\n", bytes.size(), peak.load() - before, status);
  return 0;
}
