// The markers a seal's bytes start with, and the search for one. Header only: the seal decoding
// takes its wrapping from the marker found, and the picture reader tells from it whether a
// barcode it read may be a seal.
#pragma once

#include <cstddef>
#include <cstring>

namespace korvImageCpp {

// In the order they are tested at each position.
enum class SealMarker { C40, DocText, Vds, Base64, Base32, Base45Xp, Base45Iso, None };

struct SealMarkerBytes {
  SealMarker marker;
  const char* bytes;
  size_t length;
};

inline constexpr SealMarkerBytes sealMarkers[] = {
    {SealMarker::C40, "\xE6", 1},    {SealMarker::DocText, "DC", 2},   {SealMarker::Vds, "\xDE", 1},
    {SealMarker::Base64, "3g", 2},   {SealMarker::Base32, "3YB", 3},   {SealMarker::Base45Xp, ":2S", 3},
    {SealMarker::Base45Iso, "03S", 3},
};

// A marker is looked for at each of the first positions of the bytes, no further.
constexpr size_t sealMarkerSearchLength = 64;

// The first marker in the first sealMarkerSearchLength positions, its position set; None without.
inline SealMarker findSealMarker(const unsigned char* data, size_t size, size_t& position) {
  for (size_t p = 0; p < sealMarkerSearchLength && p < size; ++p) {
    for (const SealMarkerBytes& m : sealMarkers) {
      if (p + m.length <= size && std::memcmp(data + p, m.bytes, m.length) == 0) {
        position = p;
        return m.marker;
      }
    }
  }
  return SealMarker::None;
}

}  // namespace korvImageCpp
