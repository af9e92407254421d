// The bytes of an encoded picture with reads that never pass their end, shared by the readers of
// picture headers (PictureSize.cpp) and of what a decoder will cost (DecoderCost.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvImageCpp {
namespace picturebytes {

constexpr int64_t kLargestValue = 0xFFFFFFFF;

// A read past the end yields 0 and clears the flag it is given, so that several fields are read
// and checked once.
struct Bytes {
  const unsigned char* data;
  size_t size;

  bool has(size_t at, uint64_t count) const { return at <= size && count <= size - at; }

  uint64_t get(size_t at, int count, bool bigEndian, bool& ok) const {
    if (!has(at, static_cast<size_t>(count))) {
      ok = false;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
      const int index = bigEndian ? i : count - 1 - i;
      value = (value << 8) | data[at + static_cast<size_t>(index)];
    }
    return value;
  }

  bool matches(size_t at, const char* text, size_t length) const {
    return has(at, length) && std::memcmp(data + at, text, length) == 0;
  }
  template <size_t N>
  bool matches(size_t at, const char (&text)[N]) const {
    return matches(at, text, N - 1);
  }
};

// One box of a JPEG 2000 file within [at, end): its type and content. A box of length 0 runs to
// end; a box that claims more than end is accepted only when it is the one looked for, whose
// fields are then read as far as the bytes go.
struct Box {
  size_t content = 0;
  size_t end = 0;  // of the content present
};

bool findBox(const Bytes& b, size_t at, size_t end, const char* type, Box& found);

// A zero-terminated name of at most maxLength characters (OpenEXR attribute names and types).
bool readName(const Bytes& b, size_t& at, size_t maxLength, size_t& begin, size_t& length);

}  // namespace picturebytes
}  // namespace korvImageCpp
