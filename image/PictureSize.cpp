#include "image/PictureSize.h"

#include "image/DecoderCost.h"
#include "image/PictureBytes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace korvImageCpp {

namespace picturebytes {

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
    if (b.matches(at + 4, type, 4)) {
      found.content = at + header;
      found.end = at + static_cast<size_t>(std::min<uint64_t>(length, end - at));
      return found.content <= found.end;
    }
    if (length > end - at) return false;
    at += static_cast<size_t>(length);
  }
  return false;
}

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

}  // namespace picturebytes

namespace {

using namespace picturebytes;

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Text headers (PNM, PFM, PAM) ---------------------------------------------------------------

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

// A decimal number that saturates at kLargestValue.
bool nextNumber(const Bytes& b, size_t& at, int64_t& value) {
  size_t begin = 0;
  size_t end = 0;
  if (!nextWord(b, at, begin, end)) return false;
  value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (!isDigit(b.data[i])) return false;
    value = std::min<int64_t>(value * 10 + (b.data[i] - '0'), kLargestValue);
  }
  return true;
}

bool wordIs(const Bytes& b, size_t begin, size_t end, const char* text) {
  return end - begin == std::strlen(text) && b.matches(begin, text, end - begin);
}

// A number of a PNM header as OpenCV reads it: white space and '#' comments (up to and with the
// end of their line) are skipped, then come digits up to the first other byte, which is taken
// too, whatever it is. Another byte before the digits, or the end of the bytes, gives no number.
bool pnmNumber(const Bytes& b, size_t& at, int64_t& value) {
  while (at < b.size && !isDigit(b.data[at])) {
    if (b.data[at] == '#') {
      while (at < b.size && b.data[at] != '\n' && b.data[at] != '\r') ++at;
      ++at;
    } else if (isSpace(b.data[at])) {
      ++at;
    } else {
      return false;
    }
  }
  value = 0;
  for (; at < b.size && isDigit(b.data[at]); ++at)
    value = std::min<int64_t>(value * 10 + (b.data[at] - '0'), kLargestValue);
  return at++ < b.size;
}

// "P1" to "P6": the magic, white space, width, height.
bool readPnm(const Bytes& b, PictureHeader& d) {
  if (!b.has(0, 3) || b.data[0] != 'P' || b.data[1] < '1' || b.data[1] > '6' || !isSpace(b.data[2])) return false;
  d.format = "PNM";
  size_t at = 2;
  return pnmNumber(b, at, d.width) && pnmNumber(b, at, d.height);
}

// "PF" and "Pf", the float maps: the magic, white space, then width and height as words.
bool readPfm(const Bytes& b, PictureHeader& d) {
  if (!b.has(0, 3) || b.data[0] != 'P' || (b.data[1] != 'F' && b.data[1] != 'f') || !isSpace(b.data[2])) return false;
  d.format = "PFM";
  size_t at = 2;
  return nextNumber(b, at, d.width) && nextNumber(b, at, d.height);
}

// "P7": lines of a keyword and its value up to "ENDHDR".
bool readPam(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, "P7") || !b.has(2, 1) || !isSpace(b.data[2])) return false;
  d.format = "PAM";
  size_t at = 2;
  bool haveWidth = false;
  bool haveHeight = false;
  size_t begin = 0;
  size_t end = 0;
  while (!(haveWidth && haveHeight) && nextWord(b, at, begin, end)) {
    if (wordIs(b, begin, end, "ENDHDR")) return false;
    if (wordIs(b, begin, end, "WIDTH")) {
      if (!nextNumber(b, at, d.width)) return false;
      haveWidth = true;
    } else if (wordIs(b, begin, end, "HEIGHT")) {
      if (!nextNumber(b, at, d.height)) return false;
      haveHeight = true;
    }
  }
  return haveWidth && haveHeight;
}

// Binary headers -----------------------------------------------------------------------------

constexpr char kPngSignature[] = "\x89PNG\r\n\x1A\n";
constexpr size_t kPngSignatureSize = sizeof kPngSignature - 1;

// Whether a tRNS chunk comes before the picture data: OpenCV decodes a palette or colour picture
// that has one with an alpha channel (a grey one without).
bool pngHasTransparencyChunk(const Bytes& b) {
  size_t at = kPngSignatureSize;
  while (b.has(at, 8)) {
    bool ok = true;
    const uint64_t length = b.get(at, 4, true, ok);
    if (b.matches(at + 4, "tRNS")) return true;
    if (b.matches(at + 4, "IDAT") || b.matches(at + 4, "IEND") || length > b.size - at - 8) return false;
    at += static_cast<size_t>(length) + 12;
  }
  return false;
}

// Signature, then the IHDR chunk: width and height, 32 bits each, big-endian, bit depth and
// colour type.
bool readPng(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, kPngSignature)) return false;
  d.format = "PNG";
  bool ok = true;
  if (!b.matches(12, "IHDR") || b.get(8, 4, true, ok) < 8) return false;
  d.width = b.get(16, 4, true, ok);
  d.height = b.get(20, 4, true, ok);
  if (!ok) return false;
  const uint64_t depth = b.get(24, 1, true, ok), colourType = b.get(25, 1, true, ok);
  const bool alpha = colourType == 4 || colourType == 6;
  if (ok && (alpha || ((colourType == 2 || colourType == 3) && pngHasTransparencyChunk(b))))
    d.alphaPixelBytes = depth == 16 ? 8 : 4;
  return true;
}

bool isFrameHeader(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The marker segments up to the first frame header (SOF0 to SOF15), walked as libjpeg walks
// them: bytes that start no marker are skipped up to the next 0xFF (FF 00 included), fill bytes
// before a marker are skipped, a segment skips its length or, below 2, only the length itself;
// TEM and RST0 to RST7 stand alone. A scan, the end of the picture or a second SOI before any
// frame header leaves libjpeg without a size. The frame header gives the sample precision,
// number of lines, samples per line and number of components.
bool readJpeg(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, "\xFF\xD8\xFF")) return false;
  d.format = "JPEG";
  size_t at = 2;
  for (;;) {
    while (at < b.size && b.data[at] != 0xFF) ++at;
    while (at < b.size && b.data[at] == 0xFF) ++at;
    if (at >= b.size) return false;
    const unsigned marker = b.data[at++];
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;
    bool ok = true;
    const uint64_t length = b.get(at, 2, true, ok);
    if (!ok) return false;
    if (isFrameHeader(marker)) {
      if (length < 8) return false;
      const uint64_t precision = b.get(at + 2, 1, true, ok);
      d.height = b.get(at + 3, 2, true, ok);
      d.width = b.get(at + 5, 2, true, ok);
      d.bitsPerPixel = precision * b.get(at + 7, 1, true, ok);
      return ok;
    }
    at += static_cast<size_t>(std::max<uint64_t>(length, 2));
  }
}

// File header, then the information header: BITMAPCOREHEADER (12 bytes, 16-bit sizes) or
// BITMAPINFOHEADER and its longer successors (signed 32-bit sizes; a negative height stores the
// rows top-down).
bool readBmp(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, "BM")) return false;
  d.format = "BMP";
  bool ok = true;
  const uint64_t headerSize = b.get(14, 4, false, ok);
  if (!ok) return false;
  if (headerSize == 12) {
    d.width = b.get(18, 2, false, ok);
    d.height = b.get(20, 2, false, ok);
    return ok;
  }
  if (headerSize < 16) return false;
  const auto width = static_cast<int32_t>(b.get(18, 4, false, ok));
  const auto height = static_cast<int32_t>(b.get(22, 4, false, ok));
  if (!ok || width < 0) return false;
  d.width = width;
  d.height = std::abs(static_cast<int64_t>(height));
  return true;
}

// Logical screen descriptor after the signature.
bool readGif(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, "GIF87a") && !b.matches(0, "GIF89a")) return false;
  d.format = "GIF";
  bool ok = true;
  d.width = b.get(6, 2, false, ok);
  d.height = b.get(8, 2, false, ok);
  return ok;
}

// RIFF container with the first chunk VP8 (lossy key frame), VP8L (lossless) or VP8X (extended,
// with the canvas size).
bool readWebp(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, "RIFF") || !b.matches(8, "WEBP")) return false;
  d.format = "WebP";
  bool ok = true;
  const uint64_t chunkSize = b.get(16, 4, false, ok);
  if (!ok) return false;
  constexpr size_t body = 20;
  if (b.matches(12, "VP8 ")) {
    if (chunkSize < 10 || !b.matches(body + 3, "\x9D\x01\x2A")) return false;
    d.width = b.get(body + 6, 2, false, ok) & 0x3FFF;
    d.height = b.get(body + 8, 2, false, ok) & 0x3FFF;
    return ok;
  }
  // A lossless picture says whether it uses alpha, an extended one whether it holds an alpha chunk.
  if (b.matches(12, "VP8L")) {
    if (chunkSize < 5 || !b.has(body, 5) || b.data[body] != 0x2F) return false;
    const uint64_t bits = b.get(body + 1, 4, false, ok);
    d.width = (bits & 0x3FFF) + 1;
    d.height = ((bits >> 14) & 0x3FFF) + 1;
    if (bits >> 28 & 1) d.alphaPixelBytes = 4;
    return ok;
  }
  if (b.matches(12, "VP8X")) {
    if (chunkSize < 10) return false;
    d.width = b.get(body + 4, 3, false, ok) + 1;
    d.height = b.get(body + 7, 3, false, ok) + 1;
    if (ok && (b.data[body] & 0x10) != 0) d.alphaPixelBytes = 4;
    return ok;
  }
  return false;
}

// TIFF, classic or BigTIFF: the byte order, the layout of a directory entry, and where the first
// image file directory lies.
struct Tiff {
  bool bigEndian = false;
  bool big = false;
  size_t entrySize() const { return big ? 20 : 12; }
  size_t fieldWidth() const { return big ? 8 : 4; }  // of the value held in the entry itself
};

// The first value of a directory entry as libtiff reads an integer: any of the eight integer
// types, held in the entry when it fits there and otherwise at the offset the entry gives (so a
// LONG8 in classic TIFF too). With single, the count must be 1. A negative value, another type,
// no value or one past the bytes is not read.
bool tiffInteger(const Bytes& b, const Tiff& t, size_t entry, bool single, int64_t& value) {
  bool ok = true;
  const uint64_t type = b.get(entry + 2, 2, t.bigEndian, ok);
  const uint64_t count = b.get(entry + 4, t.big ? 8 : 4, t.bigEndian, ok);
  int width = 0;
  bool isSigned = false;
  switch (type) {
    case 1: width = 1; break;                    // BYTE
    case 3: width = 2; break;                    // SHORT
    case 4: width = 4; break;                    // LONG
    case 16: width = 8; break;                   // LONG8
    case 6: width = 1, isSigned = true; break;   // SBYTE
    case 8: width = 2, isSigned = true; break;   // SSHORT
    case 9: width = 4, isSigned = true; break;   // SLONG
    case 17: width = 8, isSigned = true; break;  // SLONG8
    default: return false;
  }
  if (!ok || count < 1 || (single && count != 1)) return false;
  const size_t field = entry + 4 + (t.big ? 8 : 4);
  size_t at = field;
  if (count > t.fieldWidth() / static_cast<uint64_t>(width)) {
    const uint64_t offset = b.get(field, static_cast<int>(t.fieldWidth()), t.bigEndian, ok);
    if (!ok || offset > b.size) return false;
    at = static_cast<size_t>(offset);
  }
  const uint64_t raw = b.get(at, width, t.bigEndian, ok);
  if (!ok) return false;
  if (isSigned) {
    const int shift = 64 - 8 * width;
    if (static_cast<int64_t>(raw << shift) < 0) return false;
  }
  value = static_cast<int64_t>(std::min<uint64_t>(raw, kLargestValue));
  return true;
}

// The first image file directory, read as libtiff reads it: the first entry of each tag counts.
// ImageWidth and ImageLength give the size; TileWidth and TileLength, when either is there, make
// the picture tiled, else RowsPerStrip (absent, 0 or 2^32 - 1: the whole height) gives strips of
// the picture's width. OpenCV allocates one block, tile or strip, whole, not clipped to the
// picture. SamplesPerPixel (1 when absent) times the first BitsPerSample (1 when absent) gives
// the bits per pixel. A directory cut short leaves libtiff without a picture.
bool readTiff(const Bytes& b, PictureHeader& d) {
  Tiff t;
  t.bigEndian = b.matches(0, "MM");
  if (!t.bigEndian && !b.matches(0, "II")) return false;
  bool ok = true;
  const uint64_t version = b.get(2, 2, t.bigEndian, ok);
  t.big = version == 43;
  if (!ok || (version != 42 && !t.big)) return false;
  d.format = "TIFF";
  if (t.big && (b.get(4, 2, t.bigEndian, ok) != 8 || b.get(6, 2, t.bigEndian, ok) != 0)) return false;
  const uint64_t directory = t.big ? b.get(8, 8, t.bigEndian, ok) : b.get(4, 4, t.bigEndian, ok);
  const int countBytes = t.big ? 8 : 2;
  if (!ok || !b.has(0, directory) || !b.has(static_cast<size_t>(directory), countBytes)) return false;
  const uint64_t count = b.get(static_cast<size_t>(directory), countBytes, t.bigEndian, ok);
  const size_t first = static_cast<size_t>(directory) + static_cast<size_t>(countBytes);
  if (count > (b.size - first) / t.entrySize()) return false;

  enum { Width, Length, Bits, Samples, Rows, TileWidth, TileLength, Fields };
  constexpr uint64_t kTags[Fields] = {256, 257, 258, 277, 278, 322, 323};
  size_t entries[Fields] = {};  // 0: the tag is absent
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = first + static_cast<size_t>(i) * t.entrySize();
    const uint64_t tag = b.get(at, 2, t.bigEndian, ok);
    for (int f = 0; f < Fields; ++f)
      if (tag == kTags[f] && entries[f] == 0) entries[f] = at;
  }
  const auto read = [&](int field, bool single, int64_t absent, int64_t& value) {
    if (entries[field] == 0) {
      value = absent;
      return true;
    }
    return tiffInteger(b, t, entries[field], single, value);
  };
  int64_t bits = 1;
  int64_t samples = 1;
  int64_t rows = 0;
  if (entries[Width] == 0 || entries[Length] == 0 || !read(Width, true, 0, d.width) ||
      !read(Length, true, 0, d.height) || !read(Bits, false, 1, bits) ||
      !read(Samples, true, 1, samples))
    return false;
  // Each factor is below 2^32: the product fits in 64 bits unsigned.
  d.bitsPerPixel = static_cast<int64_t>(
      std::min<uint64_t>(static_cast<uint64_t>(bits) * static_cast<uint64_t>(samples), kLargestValue));
  d.tiled = entries[TileWidth] != 0 || entries[TileLength] != 0;
  if (d.tiled) {
    return entries[TileWidth] != 0 && entries[TileLength] != 0 &&
           read(TileWidth, true, 0, d.blockWidth) && read(TileLength, true, 0, d.blockHeight);
  }
  if (!read(Rows, true, 0, rows)) return false;
  d.blockWidth = d.width;
  d.blockHeight = rows == 0 || rows == kLargestValue ? d.height : rows;
  return true;
}

// A codestream: SOC, then SIZ with the reference grid, the picture's offset on it, the tiles'
// size and offset and the depth of each component, which OpenJPEG allocates from. Tiles of size 0
// or offsets OpenJPEG refuses ("illegal tile offset") give no size.
bool readCodestream(const Bytes& b, size_t at, PictureHeader& d) {
  bool ok = true;
  if (!b.matches(at, "\xFF\x4F\xFF\x51") || b.get(at + 4, 2, true, ok) < 41) return false;
  const uint64_t gridWidth = b.get(at + 8, 4, true, ok);
  const uint64_t gridHeight = b.get(at + 12, 4, true, ok);
  const uint64_t left = b.get(at + 16, 4, true, ok);
  const uint64_t top = b.get(at + 20, 4, true, ok);
  const uint64_t tileWidth = b.get(at + 24, 4, true, ok);
  const uint64_t tileHeight = b.get(at + 28, 4, true, ok);
  const uint64_t tileLeft = b.get(at + 32, 4, true, ok);
  const uint64_t tileTop = b.get(at + 36, 4, true, ok);
  const uint64_t components = b.get(at + 40, 2, true, ok);
  if (!ok || left > gridWidth || top > gridHeight || !b.has(at + 42, 3 * components)) return false;
  if (tileWidth == 0 || tileHeight == 0 || tileLeft > left || tileTop > top || tileLeft + tileWidth <= left ||
      tileTop + tileHeight <= top)
    return false;
  for (uint64_t i = 0; i < components; ++i) d.bitsPerPixel += (b.data[at + 42 + 3 * i] & 0x7Fu) + 1;
  d.width = gridWidth - left;
  d.height = gridHeight - top;
  // At most 2^32 tiles across and down: the product fits in 64 bits.
  const uint64_t across = (gridWidth - tileLeft + tileWidth - 1) / tileWidth;
  const uint64_t down = (gridHeight - tileTop + tileHeight - 1) / tileHeight;
  d.tiles = static_cast<int64_t>(std::min<uint64_t>(across * down, kLargestValue));
  d.components = static_cast<int64_t>(components);
  return true;
}

// A raw codestream, or a JP2 file: signature box, then boxes, one of them 'jp2c' holding the
// codestream. OpenJPEG sizes the picture from the codestream alone, whatever the header box
// 'jp2h' says; a palette 'pclr' in it adds one component of its own depth per column.
bool readJpeg2000(const Bytes& b, PictureHeader& d) {
  const bool file = b.matches(0, "\x00\x00\x00\x0CjP  \r\n\x87\n");
  if (!file && !b.matches(0, "\xFF\x4F\xFF\x51")) return false;
  d.format = "JPEG 2000";
  if (!file) return readCodestream(b, 0, d);
  Box codestream;
  if (!findBox(b, 12, b.size, "jp2c", codestream) ||
      !readCodestream(Bytes{b.data, codestream.end}, codestream.content, d))
    return false;
  Box header;
  Box palette;
  if (findBox(b, 12, b.size, "jp2h", header) && findBox(b, header.content, header.end, "pclr", palette)) {
    bool ok = true;
    const uint64_t columns = b.get(palette.content + 2, 1, true, ok);
    if (!ok || !b.has(palette.content + 3, columns)) return false;
    for (uint64_t i = 0; i < columns; ++i) d.bitsPerPixel += (b.data[palette.content + 3 + i] & 0x7Fu) + 1;
  }
  return true;
}

// Magic number and version, then attributes (name, type, size, value) up to an empty name;
// "dataWindow" is a box2i: xMin, yMin, xMax, yMax, inclusive.
bool readOpenExr(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, "\x76\x2F\x31\x01")) return false;
  d.format = "OpenEXR";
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
      d.width = width;
      d.height = height;
      return true;
    }
    if (valueSize > 0x7FFFFFFF || !b.has(at, valueSize)) return false;
    at += valueSize;
  }
}

// Magic number, then width and height, 32 bits each, big-endian.
bool readSunRaster(const Bytes& b, PictureHeader& d) {
  if (!b.matches(0, "\x59\xA6\x6A\x95")) return false;
  d.format = "Sun raster";
  bool ok = true;
  d.width = b.get(4, 4, true, ok);
  d.height = b.get(8, 4, true, ok);
  return ok;
}

// Each reader checks its own signature first and names its format as soon as it matches; it
// returns true only when it has read the size. The signatures exclude one another.
constexpr bool (*kReaders[])(const Bytes&, PictureHeader&) = {
    readPng, readJpeg, readBmp, readGif, readWebp, readTiff, readPnm, readPfm, readPam, readJpeg2000, readOpenExr,
    readSunRaster,
};

// OpenCV tries DICOM (bytes "DICM" after a 128-byte preamble) before JPEG 2000 and OpenEXR, and
// GDAL's DTED (bytes "DTED" at 140) after every other decoder has turned the bytes down: such
// bytes could reach a decoder other than the format's own, so none of them is a picture. The
// other formats of those decoders carry signatures that no reader here recognises.
bool claimedByUnmeasuredDecoder(const Bytes& b) { return b.matches(128, "DICM") || b.matches(140, "DTED"); }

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

namespace {

std::atomic<int64_t> ceilingMemoryBytes{defaultReaderCeilings.memoryBytes};
std::atomic<int64_t> ceilingCpuSeconds{defaultReaderCeilings.cpuSeconds};

}  // namespace

ReaderCeilings readerCeilings() { return {ceilingMemoryBytes.load(), ceilingCpuSeconds.load()}; }

void setReaderCeilings(const ReaderCeilings& ceilings) {
  ceilingMemoryBytes.store(ceilings.memoryBytes);
  ceilingCpuSeconds.store(ceilings.cpuSeconds);
}

PictureHeader readPictureHeader(const unsigned char* data, size_t size) {
  if (!data) return PictureHeader();
  const Bytes bytes{data, size};
  for (const auto reader : kReaders) {
    PictureHeader found;
    const bool read = reader(bytes, found);
    if (!found.format) continue;
    if (!read) {
      PictureHeader unread;
      unread.format = found.format;
      return unread;
    }
    found.sizeRead = true;
    for (int64_t* value : {&found.width, &found.height, &found.bitsPerPixel, &found.blockWidth, &found.blockHeight,
                           &found.tiles, &found.components})
      *value = std::min(*value, kLargestValue);
    return found;
  }
  return PictureHeader();
}

PictureCheck checkPicture(const unsigned char* data, size_t size) {
  PictureCheck check;
  if (!data || claimedByUnmeasuredDecoder(Bytes{data, size})) return check;
  check.header = readPictureHeader(data, size);
  const PictureHeader& h = check.header;
  const ReaderCeilings ceilings = readerCeilings();
  if (!h.format) {
    check.fault = PictureFault::NotPicture;
  } else if (pictureExceedsBound(h.width, h.height)) {
    check.fault = PictureFault::TooLarge;
  } else if (pictureExceedsBound(h.blockWidth, h.blockHeight)) {
    check.fault = PictureFault::BlockTooLarge;
  } else if (h.bitsPerPixel > maxBitsPerPixel) {
    check.fault = PictureFault::TooManyBits;
  } else if (h.tiles > 0 && h.components > maxTileComponents / h.tiles) {
    check.fault = PictureFault::TooManyTiles;
  } else if (h.sizeRead && h.width > 0 && h.height > 0 && !measureDecoder(data, size, check.header)) {
    check.fault = PictureFault::Unmeasured;
  } else if (h.decoderBytes > decoderMemoryBudget(ceilings)) {
    check.fault = PictureFault::TooMuchMemory;
  } else if (h.decoderWork > (h.scans > 0 ? jpegBlockScanBudget(ceilings) : decoderWorkBudget(ceilings))) {
    check.fault = PictureFault::TooMuchWork;
  } else if (findPngChunkCutShort(Bytes{data, size}, check)) {
    check.fault = PictureFault::CutShort;
  } else if (!h.sizeRead || h.width == 0 || h.height == 0) {
    check.fault = PictureFault::SizeUnknown;
  } else {
    check.fault = PictureFault::None;
  }
  return check;
}

}  // namespace korvImageCpp
