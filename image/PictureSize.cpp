#include "image/PictureSize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvImageCpp {

namespace {

constexpr uint64_t kLargestDimension = 0xFFFFFFFFu;

// The caller's bytes with reads that never pass their end. A read past the end yields 0 and
// clears the flag it is given, so that several fields are read and checked once.
struct Bytes {
  const unsigned char* data;
  size_t size;

  bool has(size_t at, size_t count) const { return at <= size && count <= size - at; }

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

struct Size {
  uint64_t width = 0;
  uint64_t height = 0;
};

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Text headers (PNM, PAM, PFM, Radiance HDR) -------------------------------------------------

// The next word of a text header, skipping white space and '#' comments up to the end of their
// line. A word that runs to the end of the bytes may be cut short, so it does not count.
bool nextWord(const Bytes& b, size_t& at, size_t& begin, size_t& end) {
  while (at < b.size) {
    if (isSpace(b.data[at])) {
      ++at;
    } else if (b.data[at] == '#') {
      while (at < b.size && b.data[at] != '\n' && b.data[at] != '\r') ++at;
    } else {
      break;
    }
  }
  begin = at;
  while (at < b.size && !isSpace(b.data[at]) && b.data[at] != '#') ++at;
  end = at;
  return begin < end && at < b.size;
}

// A decimal number that saturates at kLargestDimension.
bool nextNumber(const Bytes& b, size_t& at, uint64_t& value) {
  size_t begin = 0;
  size_t end = 0;
  if (!nextWord(b, at, begin, end)) return false;
  value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (!isDigit(b.data[i])) return false;
    value = std::min(value * 10 + (b.data[i] - '0'), kLargestDimension);
  }
  return true;
}

bool wordIs(const Bytes& b, size_t begin, size_t end, const char* text) {
  return end - begin == std::strlen(text) && b.matches(begin, text, end - begin);
}

// "P1" to "P6" and the float maps "PF" and "Pf": the magic, white space, width, height.
bool readPnm(const Bytes& b, Size& size) {
  if (!b.has(0, 3) || b.data[0] != 'P' || !isSpace(b.data[2])) return false;
  const unsigned char kind = b.data[1];
  if (!(kind >= '1' && kind <= '6') && kind != 'F' && kind != 'f') return false;
  size_t at = 2;
  return nextNumber(b, at, size.width) && nextNumber(b, at, size.height);
}

// "P7": lines of a keyword and its value up to "ENDHDR".
bool readPam(const Bytes& b, Size& size) {
  if (!b.matches(0, "P7") || !b.has(2, 1) || !isSpace(b.data[2])) return false;
  size_t at = 2;
  bool haveWidth = false;
  bool haveHeight = false;
  size_t begin = 0;
  size_t end = 0;
  while (!(haveWidth && haveHeight) && nextWord(b, at, begin, end)) {
    if (wordIs(b, begin, end, "ENDHDR")) return false;
    if (wordIs(b, begin, end, "WIDTH")) {
      if (!nextNumber(b, at, size.width)) return false;
      haveWidth = true;
    } else if (wordIs(b, begin, end, "HEIGHT")) {
      if (!nextNumber(b, at, size.height)) return false;
      haveHeight = true;
    }
  }
  return haveWidth && haveHeight;
}

// "#?RADIANCE" or "#?RGBE", header lines up to an empty line, then the resolution line: two
// axes with their lengths, the first the one stored outermost ("-Y h +X w" in the usual order).
bool readRadiance(const Bytes& b, Size& size) {
  if (!b.matches(0, "#?RADIANCE") && !b.matches(0, "#?RGBE")) return false;
  size_t at = 0;
  while (b.has(at, 2) && !(b.data[at] == '\n' && b.data[at + 1] == '\n')) ++at;
  if (!b.has(at, 2)) return false;
  at += 2;
  uint64_t lengths[2] = {};
  char axes[2] = {};
  for (int i = 0; i < 2; ++i) {
    size_t begin = 0;
    size_t end = 0;
    if (!nextWord(b, at, begin, end) || end - begin != 2) return false;
    const unsigned char sign = b.data[begin];
    axes[i] = static_cast<char>(b.data[begin + 1]);
    if ((sign != '-' && sign != '+') || (axes[i] != 'X' && axes[i] != 'Y')) return false;
    if (!nextNumber(b, at, lengths[i])) return false;
  }
  if (axes[0] == axes[1]) return false;
  const bool yFirst = axes[0] == 'Y';
  size.height = lengths[yFirst ? 0 : 1];
  size.width = lengths[yFirst ? 1 : 0];
  return true;
}

// Binary headers -----------------------------------------------------------------------------

constexpr char kPngSignature[] = "\x89PNG\r\n\x1A\n";
constexpr size_t kPngSignatureSize = sizeof kPngSignature - 1;

// Signature, then the IHDR chunk: width and height, 32 bits each, big-endian.
bool readPng(const Bytes& b, Size& size) {
  if (!b.matches(0, kPngSignature) || !b.matches(12, "IHDR")) return false;
  bool ok = true;
  if (b.get(8, 4, true, ok) < 8) return false;
  size.width = b.get(16, 4, true, ok);
  size.height = b.get(20, 4, true, ok);
  return ok;
}

bool isFrameHeader(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments up to the first frame header (SOF0 to SOF15): its length, sample
// precision, number of lines, samples per line.
bool readJpeg(const Bytes& b, Size& size) {
  if (!b.matches(0, "\xFF\xD8")) return false;
  size_t at = 2;
  while (at < b.size) {
    if (b.data[at] != 0xFF) return false;
    while (at < b.size && b.data[at] == 0xFF) ++at;  // fill bytes
    if (at >= b.size) return false;
    const unsigned marker = b.data[at++];
    // Standalone markers: TEM, RST0 to RST7, SOI.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    // Entropy-coded data, the end of the picture, or no marker at all before any frame.
    if (marker == 0x00 || marker == 0xD9 || marker == 0xDA) return false;
    bool ok = true;
    const uint64_t length = b.get(at, 2, true, ok);
    if (!ok || length < 2) return false;
    if (isFrameHeader(marker)) {
      if (length < 8) return false;
      size.height = b.get(at + 3, 2, true, ok);
      size.width = b.get(at + 5, 2, true, ok);
      return ok;
    }
    if (!b.has(at, length)) return false;
    at += length;
  }
  return false;
}

// File header, then the information header: BITMAPCOREHEADER (12 bytes, 16-bit sizes) or
// BITMAPINFOHEADER and its longer successors (signed 32-bit sizes; a negative height stores the
// rows top-down).
bool readBmp(const Bytes& b, Size& size) {
  if (!b.matches(0, "BM")) return false;
  bool ok = true;
  const uint64_t headerSize = b.get(14, 4, false, ok);
  if (!ok) return false;
  if (headerSize == 12) {
    size.width = b.get(18, 2, false, ok);
    size.height = b.get(20, 2, false, ok);
    return ok;
  }
  if (headerSize < 16) return false;
  const auto width = static_cast<int32_t>(b.get(18, 4, false, ok));
  const auto height = static_cast<int32_t>(b.get(22, 4, false, ok));
  if (!ok || width < 0) return false;
  size.width = static_cast<uint64_t>(width);
  size.height = static_cast<uint64_t>(std::abs(static_cast<int64_t>(height)));
  return true;
}

// Logical screen descriptor after the signature.
bool readGif(const Bytes& b, Size& size) {
  if (!b.matches(0, "GIF87a") && !b.matches(0, "GIF89a")) return false;
  bool ok = true;
  size.width = b.get(6, 2, false, ok);
  size.height = b.get(8, 2, false, ok);
  return ok;
}

// RIFF container with the first chunk VP8 (lossy key frame), VP8L (lossless) or VP8X (extended,
// with the canvas size).
bool readWebp(const Bytes& b, Size& size) {
  if (!b.matches(0, "RIFF") || !b.matches(8, "WEBP")) return false;
  bool ok = true;
  const uint64_t chunkSize = b.get(16, 4, false, ok);
  if (!ok) return false;
  constexpr size_t body = 20;
  if (b.matches(12, "VP8 ")) {
    if (chunkSize < 10 || !b.matches(body + 3, "\x9D\x01\x2A")) return false;
    size.width = b.get(body + 6, 2, false, ok) & 0x3FFF;
    size.height = b.get(body + 8, 2, false, ok) & 0x3FFF;
    return ok;
  }
  if (b.matches(12, "VP8L")) {
    if (chunkSize < 5 || !b.has(body, 5) || b.data[body] != 0x2F) return false;
    const uint64_t bits = b.get(body + 1, 4, false, ok);
    size.width = (bits & 0x3FFF) + 1;
    size.height = ((bits >> 14) & 0x3FFF) + 1;
    return ok;
  }
  if (b.matches(12, "VP8X")) {
    if (chunkSize < 10) return false;
    size.width = b.get(body + 4, 3, false, ok) + 1;
    size.height = b.get(body + 7, 3, false, ok) + 1;
    return ok;
  }
  return false;
}

// The first image file directory: ImageWidth (256) and ImageLength (257), SHORT or LONG (and
// LONG8 in BigTIFF), held in the entry itself.
bool readTiff(const Bytes& b, Size& size) {
  const bool bigEndian = b.matches(0, "MM");
  if (!bigEndian && !b.matches(0, "II")) return false;
  bool ok = true;
  const uint64_t version = b.get(2, 2, bigEndian, ok);
  const bool big = version == 43;
  if (!ok || (version != 42 && !big)) return false;
  if (big && (b.get(4, 2, bigEndian, ok) != 8 || b.get(6, 2, bigEndian, ok) != 0)) return false;
  const uint64_t directory = big ? b.get(8, 8, bigEndian, ok) : b.get(4, 4, bigEndian, ok);
  const int countBytes = big ? 8 : 2;
  const uint64_t count = b.get(directory, countBytes, bigEndian, ok);
  if (!ok) return false;
  const size_t entrySize = big ? 20 : 12;
  const size_t valueOffset = big ? 12 : 8;
  bool haveWidth = false;
  bool haveHeight = false;
  size_t at = directory + static_cast<size_t>(countBytes);
  // Every entry is read from the bytes, so the walk ends at their end whatever count says.
  for (uint64_t i = 0; i < count && !(haveWidth && haveHeight); ++i, at += entrySize) {
    if (!b.has(at, entrySize)) return false;
    const uint64_t tag = b.get(at, 2, bigEndian, ok);
    if (tag != 256 && tag != 257) continue;
    const uint64_t type = b.get(at + 2, 2, bigEndian, ok);
    const uint64_t valueCount = b.get(at + 4, big ? 8 : 4, bigEndian, ok);
    const int valueBytes = type == 3 ? 2 : type == 4 ? 4 : (type == 16 && big) ? 8 : 0;
    if (valueBytes == 0 || valueCount < 1) return false;
    const uint64_t value = b.get(at + valueOffset, valueBytes, bigEndian, ok);
    (tag == 256 ? size.width : size.height) = value;
    (tag == 256 ? haveWidth : haveHeight) = true;
  }
  return ok && haveWidth && haveHeight;
}

// One box of a JPEG 2000 file within [at, end): its type and content. A box of length 0 runs to
// end; a box that claims more than end is accepted only when it is the one looked for, whose
// fields are then read as far as the bytes go.
struct Box {
  size_t content = 0;
  size_t end = 0;            // of the content present
  uint64_t declaredSize = 0;  // of the content, as its header says
};

bool findBox(const Bytes& b, size_t at, size_t end, const char* type, Box& found) {
  while (at < end) {
    bool ok = true;
    uint64_t length = b.get(at, 4, true, ok);
    size_t header = 8;
    if (length == 1) {
      length = b.get(at + 8, 8, true, ok);
      header = 16;
    } else if (length == 0) {
      length = end - at;
    }
    if (!ok || !b.has(at + 4, 4) || length < header) return false;
    const bool wanted = b.matches(at + 4, type, 4);
    if (wanted) {
      found.content = at + header;
      found.declaredSize = length - header;
      found.end = at + static_cast<size_t>(std::min<uint64_t>(length, end - at));
      return found.content <= found.end;
    }
    if (length > end - at) return false;
    at += static_cast<size_t>(length);
  }
  return false;
}

// JP2 file: signature box, then the header box 'jp2h' whose 'ihdr' holds height and width; or
// a raw codestream: SOC, then SIZ with the reference grid and the picture's offset on it.
bool readJpeg2000(const Bytes& b, Size& size) {
  bool ok = true;
  if (b.matches(0, "\x00\x00\x00\x0CjP  \r\n\x87\n")) {
    Box header;
    Box image;
    if (!findBox(b, 12, b.size, "jp2h", header) ||
        !findBox(b, header.content, header.end, "ihdr", image) || image.declaredSize < 14)
      return false;
    size.height = b.get(image.content, 4, true, ok);
    size.width = b.get(image.content + 4, 4, true, ok);
    return ok;
  }
  if (!b.matches(0, "\xFF\x4F\xFF\x51")) return false;
  if (b.get(4, 2, true, ok) < 41) return false;
  const uint64_t gridWidth = b.get(8, 4, true, ok);
  const uint64_t gridHeight = b.get(12, 4, true, ok);
  const uint64_t left = b.get(16, 4, true, ok);
  const uint64_t top = b.get(20, 4, true, ok);
  if (!ok || left > gridWidth || top > gridHeight) return false;
  size.width = gridWidth - left;
  size.height = gridHeight - top;
  return true;
}

// A zero-terminated attribute name or type of at most maxLength characters.
bool readName(const Bytes& b, size_t& at, size_t maxLength, size_t& begin, size_t& length) {
  if (at > b.size) return false;
  const size_t window = std::min(maxLength + 1, b.size - at);
  const void* zero = std::memchr(b.data + at, 0, window);
  if (!zero) return false;
  begin = at;
  length = static_cast<size_t>(static_cast<const unsigned char*>(zero) - (b.data + at));
  at += length + 1;
  return true;
}

// Magic number and version, then attributes (name, type, size, value) up to an empty name;
// "dataWindow" is a box2i: xMin, yMin, xMax, yMax, inclusive.
bool readOpenExr(const Bytes& b, Size& size) {
  if (!b.matches(0, "\x76\x2F\x31\x01")) return false;
  bool ok = true;
  const uint64_t version = b.get(4, 4, false, ok);
  if (!ok) return false;
  const size_t maxName = (version & 0x400) ? 255 : 31;
  size_t at = 8;
  for (;;) {
    size_t name = 0;
    size_t nameLength = 0;
    size_t type = 0;
    size_t typeLength = 0;
    if (!readName(b, at, maxName, name, nameLength) || nameLength == 0 ||
        !readName(b, at, maxName, type, typeLength))
      return false;
    const uint64_t valueSize = b.get(at, 4, false, ok);
    at += 4;
    if (!ok) return false;
    if (nameLength == 10 && b.matches(name, "dataWindow")) {
      if (typeLength != 5 || !b.matches(type, "box2i") || valueSize != 16) return false;
      int64_t box[4];
      for (int i = 0; i < 4; ++i)
        box[i] = static_cast<int32_t>(b.get(at + 4 * static_cast<size_t>(i), 4, false, ok));
      const int64_t width = box[2] - box[0] + 1;
      const int64_t height = box[3] - box[1] + 1;
      if (!ok || width < 0 || height < 0) return false;
      size.width = static_cast<uint64_t>(width);
      size.height = static_cast<uint64_t>(height);
      return true;
    }
    if (valueSize > 0x7FFFFFFF || !b.has(at, valueSize)) return false;
    at += valueSize;
  }
}

// Magic number, then width and height, 32 bits each, big-endian.
bool readSunRaster(const Bytes& b, Size& size) {
  if (!b.matches(0, "\x59\xA6\x6A\x95")) return false;
  bool ok = true;
  size.width = b.get(4, 4, true, ok);
  size.height = b.get(8, 4, true, ok);
  return ok;
}

// Each reader checks its own signature first; the signatures exclude one another.
constexpr bool (*kReaders[])(const Bytes&, Size&) = {
    readPng, readJpeg, readBmp,      readGif,     readWebp,     readTiff,      readPnm,
    readPam, readJpeg2000, readOpenExr, readRadiance, readSunRaster,
};

// Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. Fewer than 8 bytes
// after the last whole chunk declare no chunk; the decoder deals with them.
bool findPngChunkCutShort(const Bytes& b, PictureCheck& check) {
  if (!b.matches(0, kPngSignature)) return false;
  size_t at = kPngSignatureSize;
  while (b.has(at, 8)) {
    bool ok = true;
    const uint64_t length = b.get(at, 4, true, ok);
    const size_t left = b.size - at;
    if (left < 12 || length > left - 12) {
      for (size_t i = 0; i < 4; ++i) {
        const unsigned char c = b.data[at + 4 + i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        check.chunkType[i] = letter ? static_cast<char>(c) : '?';
      }
      check.chunkLength = length;
      check.bytesAfterType = left - 8;
      return true;
    }
    if (b.matches(at + 4, "IEND")) return false;
    at += static_cast<size_t>(length) + 12;
  }
  return false;
}

}  // namespace

bool readPictureSize(const unsigned char* data, size_t size, int64_t& width, int64_t& height) {
  if (!data) return false;
  const Bytes bytes{data, size};
  for (const auto reader : kReaders) {
    Size found;
    if (!reader(bytes, found)) continue;
    width = static_cast<int64_t>(std::min(found.width, kLargestDimension));
    height = static_cast<int64_t>(std::min(found.height, kLargestDimension));
    return true;
  }
  return false;
}

PictureCheck checkPicture(const unsigned char* data, size_t size) {
  PictureCheck check;
  if (!data) return check;
  if (readPictureSize(data, size, check.width, check.height) &&
      pictureExceedsBound(check.width, check.height)) {
    check.fault = PictureFault::TooLarge;
  } else if (findPngChunkCutShort(Bytes{data, size}, check)) {
    check.fault = PictureFault::CutShort;
  }
  return check;
}

}  // namespace korvImageCpp
