// Pictures in the forms a decoder reads them, made byte by byte: hostile ones that declare far
// more than a barcode picture needs, and a seal's picture written in every form that must keep
// decoding. One table of each, read by the image, barcode reader, seal and command-line tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/ImageStatus.h"
#include "image/tests/TestPictures.h"

namespace testpictures {

// ---- TIFF files written entry by entry

struct TiffEntry {
  uint16_t tag;
  uint16_t type;
  std::vector<uint64_t> values;  // empty for the offsets and byte counts of the blocks
};

constexpr uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324, kTileByteCounts = 325;

inline size_t tiffTypeWidth(uint16_t type) {
  switch (type) {
    case 3: case 8: return 2;            // SHORT, SSHORT
    case 4: case 9: case 13: return 4;   // LONG, SLONG, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONALs, DOUBLE, LONG8s
    default: return 1;
  }
}

inline void appendNumber(Bytes& out, uint64_t value, size_t width, bool bigEndian) {
  for (size_t i = 0; i < width; ++i) {
    const size_t shift = 8 * (bigEndian ? width - 1 - i : i);
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

// A classic TIFF or BigTIFF with one directory at its start holding the entries in the order
// given, each value in its type's width, in the entry when it fits there, else after the
// directory; then the blocks of image data, whose offsets and byte counts fill the entries left
// empty.
inline Bytes tiffFile(std::vector<TiffEntry> entries, const std::vector<Bytes>& blocks, bool bigEndian = false,
                      bool bigTiff = false) {
  const size_t field = bigTiff ? 8 : 4;
  const size_t directory = bigTiff ? 16 : 8;
  const size_t place = directory + (bigTiff ? 8 : 2) + entries.size() * (bigTiff ? 20 : 12) + field;
  for (auto& e : entries) {
    if (!e.values.empty()) continue;
    if (e.tag == kStripByteCounts || e.tag == kTileByteCounts)
      for (const Bytes& block : blocks) e.values.push_back(block.size());
    if (e.tag == kStripOffsets || e.tag == kTileOffsets) e.values.assign(blocks.size(), 0);
  }
  size_t data = place;
  for (const auto& e : entries)
    if (tiffTypeWidth(e.type) * e.values.size() > field) data += tiffTypeWidth(e.type) * e.values.size();
  for (auto& e : entries) {
    if (e.tag != kStripOffsets && e.tag != kTileOffsets) continue;
    size_t at = data;
    for (size_t i = 0; i < blocks.size(); ++i) {
      e.values[i] = at;
      at += blocks[i].size();
    }
  }

  Bytes out = {static_cast<unsigned char>(bigEndian ? 'M' : 'I'), static_cast<unsigned char>(bigEndian ? 'M' : 'I')};
  appendNumber(out, bigTiff ? 43 : 42, 2, bigEndian);
  if (bigTiff) {
    appendNumber(out, 8, 2, bigEndian);
    appendNumber(out, 0, 2, bigEndian);
  }
  appendNumber(out, directory, field, bigEndian);
  appendNumber(out, entries.size(), bigTiff ? 8 : 2, bigEndian);
  Bytes wide;
  for (const auto& e : entries) {
    const size_t width = tiffTypeWidth(e.type);
    appendNumber(out, e.tag, 2, bigEndian);
    appendNumber(out, e.type, 2, bigEndian);
    appendNumber(out, e.values.size(), field, bigEndian);
    Bytes value;
    for (uint64_t v : e.values) appendNumber(value, v, width, bigEndian);
    if (value.size() > field) {
      appendNumber(out, place + wide.size(), field, bigEndian);
      wide.insert(wide.end(), value.begin(), value.end());
    } else {
      value.resize(field, 0);
      out.insert(out.end(), value.begin(), value.end());
    }
  }
  appendNumber(out, 0, field, bigEndian);  // no next directory
  out.insert(out.end(), wide.begin(), wide.end());
  for (const Bytes& block : blocks) out.insert(out.end(), block.begin(), block.end());
  return out;
}

struct GreyTiff {
  uint16_t sizeType = 4;     // of ImageWidth and ImageLength
  uint64_t rowsPerStrip = 0;  // 0: no RowsPerStrip entry, one strip
  int tile = 0;              // tiles of tile x tile pixels instead of strips
  bool bigEndian = false;
  bool bigTiff = false;
};

// An 8-bit grey picture as an uncompressed TIFF.
inline Bytes greyTiff(const cv::Mat& grey, const GreyTiff& form) {
  std::vector<TiffEntry> entries = {
      {256, form.sizeType, {static_cast<uint64_t>(grey.cols)}},
      {257, form.sizeType, {static_cast<uint64_t>(grey.rows)}},
      {258, 3, {8}},
      {259, 3, {1}},  // no compression
      {262, 3, {1}},  // black is zero
  };
  std::vector<Bytes> blocks;
  if (form.tile > 0) {
    for (int y = 0; y < grey.rows; y += form.tile) {
      for (int x = 0; x < grey.cols; x += form.tile) {
        cv::Mat block(form.tile, form.tile, CV_8UC1, cv::Scalar(255));
        const cv::Rect inside(x, y, std::min(form.tile, grey.cols - x), std::min(form.tile, grey.rows - y));
        grey(inside).copyTo(block(cv::Rect(0, 0, inside.width, inside.height)));
        blocks.emplace_back(block.datastart, block.dataend);
      }
    }
    entries.push_back({277, 3, {1}});
    entries.push_back({322, 3, {static_cast<uint64_t>(form.tile)}});
    entries.push_back({323, 3, {static_cast<uint64_t>(form.tile)}});
    entries.push_back({kTileOffsets, 4, {}});
    entries.push_back({kTileByteCounts, 4, {}});
  } else {
    const int rows = form.rowsPerStrip == 0 || form.rowsPerStrip >= static_cast<uint64_t>(grey.rows)
                         ? grey.rows
                         : static_cast<int>(form.rowsPerStrip);
    const cv::Mat packed = grey.clone();
    for (int y = 0; y < grey.rows; y += rows) {
      const int count = std::min(rows, grey.rows - y);
      blocks.emplace_back(packed.ptr(y), packed.ptr(y) + static_cast<size_t>(count) * grey.cols);
    }
    entries.push_back({kStripOffsets, 4, {}});
    entries.push_back({277, 3, {1}});
    if (form.rowsPerStrip != 0) entries.push_back({278, 4, {form.rowsPerStrip}});
    entries.push_back({kStripByteCounts, 4, {}});
  }
  return tiffFile(entries, blocks, form.bigEndian, form.bigTiff);
}

// n zero bytes, deflated as TIFF's Deflate compression stores them.
inline Bytes deflatedZeros(size_t n) {
  Deflater deflater(Z_BEST_SPEED);
  const Bytes zeros(1 << 16, 0);
  for (size_t left = n; left > 0;) {
    const size_t now = std::min(left, zeros.size());
    deflater.feed(zeros.data(), now);
    left -= now;
  }
  return deflater.finish();
}

// A grey TIFF of width x height pixels declared in the given type, Deflate-compressed, in one
// strip or in tiles of tileWidth x tileLength, with samples of bitsPerSample bits, and the block
// of data given.
inline Bytes declaredTiff(uint64_t width, uint64_t height, uint16_t sizeType, uint64_t tileWidth,
                          uint64_t tileLength, uint64_t samples, uint64_t bitsPerSample, const Bytes& block) {
  std::vector<TiffEntry> entries = {
      {256, sizeType, {width}}, {257, sizeType, {height}}, {258, 3, std::vector<uint64_t>(samples, bitsPerSample)},
      {259, 3, {8}},  // Deflate
      {262, 3, {static_cast<uint64_t>(samples == 1 ? 1 : 2)}},
  };
  if (tileWidth == 0) {
    entries.push_back({kStripOffsets, 4, {}});
    entries.push_back({277, 3, {samples}});
    entries.push_back({kStripByteCounts, 4, {}});
  } else {
    entries.push_back({277, 3, {samples}});
    entries.push_back({322, 4, {tileWidth}});
    entries.push_back({323, 4, {tileLength}});
    entries.push_back({kTileOffsets, 4, {}});
    entries.push_back({kTileByteCounts, 4, {}});
  }
  return tiffFile(entries, {block});
}

// ---- JPEG files edited segment by segment

// Where the segment with the given marker starts (its 0xFF), walking from the SOI.
inline size_t jpegSegment(const Bytes& jpeg, unsigned char marker) {
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    if (jpeg[at + 1] == marker) return at;
    at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  throw std::runtime_error("no such segment in the JPEG");
}

// The JPEG with bytes put in front of the segment that follows its APP0 (OpenCV writes the JFIF
// header first).
inline Bytes jpegWithBytesAfterApp0(const Bytes& jpeg, const Bytes& inserted) {
  const size_t app0 = jpegSegment(jpeg, 0xE0);
  const size_t next = app0 + 2 + (static_cast<size_t>(jpeg[app0 + 2]) << 8 | jpeg[app0 + 3]);
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(next));
  out.insert(out.end(), inserted.begin(), inserted.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(next), jpeg.end());
  return out;
}

// A small grey JPEG whose baseline frame header declares width x height, with two stray bytes
// after its APP0: libjpeg skips them and decodes the whole frame it declares.
inline Bytes jpegDeclaring(uint16_t width, uint16_t height) {
  Bytes jpeg = encode(cv::Mat(8, 8, CV_8UC1, cv::Scalar(128)), ".jpg");
  const size_t frame = jpegSegment(jpeg, 0xC0);
  jpeg[frame + 5] = static_cast<unsigned char>(height >> 8);
  jpeg[frame + 6] = static_cast<unsigned char>(height);
  jpeg[frame + 7] = static_cast<unsigned char>(width >> 8);
  jpeg[frame + 8] = static_cast<unsigned char>(width);
  return jpegWithBytesAfterApp0(jpeg, {0x00, 0x00});
}

// A 53-byte PBM picture (44 x 4 pixels, as OpenCV reads its header), found by fuzzing, on which
// zxing-cpp 1.4's Aztec detector throws std::out_of_range. It lives in the picture and seal fuzz
// corpora, which replay it in every build.
inline Bytes aztecDetectorThrows() {
  std::ifstream in(KORV_SOURCE_DIR "/fuzz/corpus/picture/pbm_aztec_detector_throws_out_of_range.pbm",
                   std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- JPEG 2000 codestreams written marker by marker

// A marker and its segment: the length field counts itself and the content.
inline void appendSegment(Bytes& out, unsigned char marker, const Bytes& content) {
  out.insert(out.end(), {0xFF, marker});
  appendNumber(out, content.size() + 2, 2, true);
  out.insert(out.end(), content.begin(), content.end());
}

// SOC and SIZ: a grid of width x height from the origin in tiles of tile x tile (0: one tile),
// components of the depths given.
inline Bytes jpeg2000Start(uint32_t width, uint32_t height, uint32_t tile, const std::vector<int>& depths) {
  Bytes b = {0xFF, 0x4F};
  Bytes siz = {0, 0};
  for (uint32_t value : {width, height, 0u, 0u, tile != 0 ? tile : width, tile != 0 ? tile : height, 0u, 0u})
    appendNumber(siz, value, 4, true);
  appendNumber(siz, depths.size(), 2, true);
  for (int depth : depths) siz.insert(siz.end(), {static_cast<unsigned char>(depth - 1), 1, 1});
  appendSegment(b, 0x51, siz);
  return b;
}

// A JPEG 2000 codestream of width x height grey pixels in tiles of tile x tile: SOC and SIZ, which
// is all OpenJPEG needs to allocate the coding parameters of every tile, then EOC.
inline Bytes jpeg2000Tiled(uint32_t width, uint32_t height, uint32_t tile) {
  Bytes b = jpeg2000Start(width, height, tile, {8});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

struct CodingStyle {
  int levels = 5;              // decomposition levels
  int blockExponent = 4;       // code-blocks of 2^(exponent + 2) samples each way
  Bytes precincts;             // one byte per resolution (height exponent, width exponent); none: 2^15
};

// One tile of width x height, the components of the depths given, coded in the style given
// (COD) and quantised without loss (QCD), with one tile-part holding no packet data (OpenJPEG
// sets the whole tile up before it finds nothing to read) or, with emptyPackets, one empty
// packet for every precinct (a zero byte each), which OpenJPEG decodes to a picture of zeros.
inline Bytes jpeg2000Coded(uint32_t width, uint32_t height, const std::vector<int>& depths,
                           const CodingStyle& style, bool emptyPackets = false) {
  Bytes b = jpeg2000Start(width, height, 0, depths);
  Bytes cod = {static_cast<unsigned char>(style.precincts.empty() ? 0 : 1), 0, 0, 1, 0,
               static_cast<unsigned char>(style.levels), static_cast<unsigned char>(style.blockExponent),
               static_cast<unsigned char>(style.blockExponent), 0, 1};
  cod.insert(cod.end(), style.precincts.begin(), style.precincts.end());
  appendSegment(b, 0x52, cod);
  Bytes qcd = {0x40};
  qcd.insert(qcd.end(), static_cast<size_t>(3 * style.levels + 1), 0x40);
  appendSegment(b, 0x5C, qcd);
  uint64_t packets = 0;
  for (int r = 0; emptyPackets && r <= style.levels; ++r) {
    const int level = style.levels - r;
    const int pw = style.precincts.empty() ? 15 : style.precincts[static_cast<size_t>(r)] & 0xF;
    const int ph = style.precincts.empty() ? 15 : style.precincts[static_cast<size_t>(r)] >> 4;
    const uint64_t across = ((uint64_t(width) + (1u << level) - 1) >> level), down = ((uint64_t(height) + (1u << level) - 1) >> level);
    packets += ((across + (uint64_t(1) << pw) - 1) >> pw) * ((down + (uint64_t(1) << ph) - 1) >> ph) * depths.size();
  }
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0});
  appendNumber(b, 14 + packets, 4, true);
  b.insert(b.end(), {0, 1, 0xFF, 0x93});
  b.insert(b.end(), static_cast<size_t>(packets), 0);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A JP2 file: signature, file type, a header box of the boxes given, then the codestream.
inline Bytes jp2File(const Bytes& headerBoxes, const Bytes& codestream) {
  Bytes b = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A,
             0, 0, 0, 20, 'f', 't', 'y', 'p', 'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '};
  const auto box = [&b](const char* type, const Bytes& content) {
    appendNumber(b, content.size() + 8, 4, true);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), content.begin(), content.end());
  };
  box("jp2h", headerBoxes);
  box("jp2c", codestream);
  return b;
}

// A JP2 picture of width x height, one 8-bit component mapped through a palette of the given
// one-bit columns (two entries), each column mapped to a channel by 'cmap'; its packets as
// jpeg2000Coded writes them.
inline Bytes jp2Palette(uint32_t width, uint32_t height, int columns, bool emptyPackets = false) {
  Bytes boxes;
  const auto box = [&boxes](const char* type, const Bytes& content) {
    appendNumber(boxes, content.size() + 8, 4, true);
    boxes.insert(boxes.end(), type, type + 4);
    boxes.insert(boxes.end(), content.begin(), content.end());
  };
  Bytes ihdr;
  appendNumber(ihdr, height, 4, true);
  appendNumber(ihdr, width, 4, true);
  ihdr.insert(ihdr.end(), {0, 1, 7, 7, 0, 0});
  box("ihdr", ihdr);
  box("colr", {1, 0, 0, 0, 0, 0, 17});  // greyscale
  Bytes pclr = {0, 2, static_cast<unsigned char>(columns)};
  pclr.insert(pclr.end(), static_cast<size_t>(columns), 0);     // one bit each
  pclr.insert(pclr.end(), static_cast<size_t>(2 * columns), 1);  // two entries
  box("pclr", pclr);
  Bytes cmap;
  for (int i = 0; i < columns; ++i) cmap.insert(cmap.end(), {0, 0, 1, static_cast<unsigned char>(i)});
  box("cmap", cmap);
  return jp2File(boxes, jpeg2000Coded(width, height, {8}, {}, emptyPackets));
}

// The JP2 file with a COM marker of the given text put right after SIZ in its codestream.
inline Bytes jp2WithComment(const Bytes& jp2, const std::string& text) {
  size_t at = 12;
  while (at + 8 <= jp2.size() && !(jp2[at + 4] == 'j' && jp2[at + 5] == 'p' && jp2[at + 6] == '2' && jp2[at + 7] == 'c'))
    at += static_cast<size_t>(jp2[at]) << 24 | static_cast<size_t>(jp2[at + 1]) << 16 |
          static_cast<size_t>(jp2[at + 2]) << 8 | jp2[at + 3];
  if (at + 8 > jp2.size()) throw std::runtime_error("no codestream box in the JP2 file");
  const size_t siz = at + 8 + 2;
  const size_t afterSiz = siz + 2 + (static_cast<size_t>(jp2[siz + 2]) << 8 | jp2[siz + 3]);
  Bytes com = {0, 1};  // Latin-1 text
  com.insert(com.end(), text.begin(), text.end());
  Bytes segment;
  appendSegment(segment, 0x64, com);
  Bytes out(jp2.begin(), jp2.begin() + static_cast<std::ptrdiff_t>(afterSiz));
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jp2.begin() + static_cast<std::ptrdiff_t>(afterSiz), jp2.end());
  const size_t boxLength = static_cast<size_t>(out[at]) << 24 | static_cast<size_t>(out[at + 1]) << 16 |
                           static_cast<size_t>(out[at + 2]) << 8 | out[at + 3];
  if (boxLength != 0) {
    const size_t longer = boxLength + segment.size();
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<unsigned char>(longer >> (24 - 8 * i));
  }
  return out;
}

// ---- JPEG and OpenEXR headers that make their decoders work

// A progressive grey JPEG of width x height (SOF2 after a quantisation table and a DC table
// whose one code, a single 0 bit, means no change) and the given number of DC scans, each
// without data: libjpeg reads zeros past the end of each scan's data and walks every block in
// each of them.
inline Bytes progressiveJpegScans(uint16_t width, uint16_t height, int scans) {
  Bytes b = {0xFF, 0xD8};
  Bytes dqt = {0};
  dqt.insert(dqt.end(), 64, 1);
  appendSegment(b, 0xDB, dqt);
  Bytes dht = {0x00, 1};
  dht.insert(dht.end(), 15, 0);
  dht.push_back(0);
  appendSegment(b, 0xC4, dht);
  Bytes sof = {8};
  appendNumber(sof, height, 2, true);
  appendNumber(sof, width, 2, true);
  sof.insert(sof.end(), {1, 1, 0x11, 0});
  appendSegment(b, 0xC2, sof);
  for (int i = 0; i < scans; ++i) appendSegment(b, 0xDA, {1, 1, 0, 0, 0, 0});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// An OpenEXR header of width x height scan lines in the compression given (4: PIZ, 32 lines a
// block) with the given number of FLOAT channels, the first named Y (luminance, which OpenCV
// reads), and an offset table of zeros.
inline Bytes openExrChannels(int32_t width, int32_t height, int channels, unsigned char compression) {
  Bytes b = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
  const auto attribute = [&b](const std::string& name, const std::string& type, const Bytes& value) {
    b.insert(b.end(), name.begin(), name.end());
    b.push_back(0);
    b.insert(b.end(), type.begin(), type.end());
    b.push_back(0);
    appendNumber(b, value.size(), 4, false);
    b.insert(b.end(), value.begin(), value.end());
  };
  Bytes list;
  for (int i = 0; i < channels; ++i) {
    const std::string name = i == 0 ? "Y" : "c" + std::to_string(i);  // OpenCV reads Y
    list.insert(list.end(), name.begin(), name.end());
    list.push_back(0);
    appendNumber(list, 2, 4, false);  // FLOAT
    list.insert(list.end(), {0, 0, 0, 0});
    appendNumber(list, 1, 4, false);
    appendNumber(list, 1, 4, false);
  }
  list.push_back(0);
  Bytes window;
  for (int32_t value : {0, 0, width - 1, height - 1}) appendNumber(window, static_cast<uint32_t>(value), 4, false);
  attribute("channels", "chlist", list);
  attribute("compression", "compression", {compression});
  attribute("dataWindow", "box2i", window);
  attribute("displayWindow", "box2i", window);
  attribute("lineOrder", "lineOrder", {0});
  attribute("pixelAspectRatio", "float", {0, 0, 0x80, 0x3F});
  attribute("screenWindowCenter", "v2f", Bytes(8, 0));
  attribute("screenWindowWidth", "float", {0, 0, 0x80, 0x3F});
  b.push_back(0);
  b.insert(b.end(), 8 * static_cast<size_t>((height + 31) / 32), 0);
  return b;
}

// ---- the tables

struct PictureCase {
  std::string name;
  Bytes bytes;
  int status;           // what Image::fromBuffer answers (korvImageCpp::Status)
  std::string message;  // what the seal logs for it: the refusal, or "" for bytes read as its own
};

// Hostile pictures refused before decoding: each declares what would certainly cost more than the
// reader's default ceilings to decode (the size a decoder allocates from), or hides its size, or
// is no picture the check can measure.
inline std::vector<PictureCase> hostilePictures() {
  using namespace korvImageCpp;
  const Bytes jpeg = encode(cv::Mat(8, 8, CV_8UC1, cv::Scalar(128)), ".jpg");
  Bytes nitf = {'N', 'I', 'T', 'F', '0', '2', '.', '1', '0'};
  nitf.resize(400, '0');
  return {
      {"JPEG declaring 10000 x 10000, two stray bytes before DQT", jpegDeclaring(10000, 10000),
       Status::PictureTooLarge, "verifyFromBuffer: picture of 10000 x 10000 pixels is too large to be read"},
      {"TIFF declaring 10000 x 10000 in SLONG, one Deflate strip of zeros",
       declaredTiff(10000, 10000, 9, 0, 0, 1, 8, deflatedZeros(100'000'000)), Status::PictureTooLarge,
       "verifyFromBuffer: picture of 10000 x 10000 pixels is too large to be read"},
      {"TIFF of 1000 x 1000 in one 32768 x 32752 Deflate tile",
       declaredTiff(1000, 1000, 4, 32768, 32752, 1, 8, deflatedZeros(1'000'000)), Status::PictureTooLarge,
       "verifyFromBuffer: TIFF picture stored in tiles of 32768 x 32752 pixels, too large to be read"},
      // libtiff cuts an uncompressed strip into smaller ones itself, a compressed one it cannot.
      {"TIFF of 7000 x 1 in one Deflate strip of 30000 rows",
       tiffFile({{256, 3, {7000}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {8}}, {262, 3, {1}},
                 {kStripOffsets, 4, {}}, {278, 4, {30000}}, {kStripByteCounts, 4, {}}},
                {deflatedZeros(7000)}),
       Status::PictureTooLarge,
       "verifyFromBuffer: TIFF picture stored in strips of 7000 x 30000 pixels, too large to be read"},
      {"tiled TIFF of four 64-bit samples per pixel, at the pixel bound",
       declaredTiff(8000, 6240, 3, 8000, 6240, 4, 64, deflatedZeros(1'000'000)), Status::PictureTooLarge,
       "verifyFromBuffer: TIFF picture of 256 bits per pixel, more than the 64 that are read"},
      {"JPEG cut before its frame header",
       Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpegSegment(jpeg, 0xC0))),
       Status::PictureSizeUnknown, "verifyFromBuffer: the size of this JPEG picture cannot be read"},
      {"TIFF whose first directory lies past the end", {'I', 'I', 42, 0, 0x00, 0x10, 0, 0, 0, 0},
       Status::PictureSizeUnknown, "verifyFromBuffer: the size of this TIFF picture cannot be read"},
      {"JPEG 2000 of 255 x 255 in tiles of one pixel", jpeg2000Tiled(255, 255, 1), Status::PictureTooLarge,
       "verifyFromBuffer: JPEG 2000 picture declaring 65025 tile components (65025 tiles, 1 components each), more "
       "than the 16384 that are read"},
      {"NITF header, which GDAL would read", nitf, Status::NotDecodable, ""},
      {"JPEG 2000 of 1200 x 1200 in precincts of one pixel", jpeg2000Coded(1200, 1200, {8}, {0, 4, {0}}),
       Status::PictureTooLarge,
       "verifyFromBuffer: JPEG 2000 picture whose decoder would need 754 MB (most for its precincts and "
       "code-blocks), more than the 560 MB of decoder memory allowed"},
      {"JPEG 2000 of 7000 x 7000 in code-blocks of 4 x 4", jpeg2000Coded(7000, 7000, {8}, {0, 0, {}}),
       Status::PictureTooLarge,
       "verifyFromBuffer: JPEG 2000 picture whose decoder would need 1356 MB (most for its precincts and "
       "code-blocks), more than the 560 MB of decoder memory allowed"},
      {"JPEG 2000 of 7000 x 7000 in four 8-bit components", jpeg2000Coded(7000, 7000, {8, 8, 8, 8}, {}),
       Status::PictureTooLarge,
       "verifyFromBuffer: JPEG 2000 picture whose decoder would need 813 MB (most for its 32-bit samples), "
       "more than the 560 MB of decoder memory allowed"},
      {"JP2 of 2000 x 2000 through a palette of 56 one-bit columns", jp2Palette(2000, 2000, 56),
       Status::PictureTooLarge,
       "verifyFromBuffer: JPEG 2000 picture whose decoder would need 874 MB (most for its palette expanded to "
       "32-bit planes), more than the 560 MB of decoder memory allowed"},
      {"progressive JPEG of 7000 x 7000 with 5000 scans without data", progressiveJpegScans(7000, 7000, 5000),
       Status::PictureTooLarge,
       "verifyFromBuffer: JPEG picture of 5000 scans over 765625 blocks, more decoding work than the 2400000000 "
       "block scans allowed"},
      {"OpenEXR of 7000 x 16 in 1000 FLOAT channels", openExrChannels(7000, 16, 1000, 4), Status::PictureTooLarge,
       "verifyFromBuffer: OpenEXR picture whose decoder would need 855 MB (most for its line blocks of every "
       "channel), more than the 560 MB of decoder memory allowed"},
  };
}

// A seal's picture written in the forms that must keep decoding: JPEG as OpenCV writes it and as
// other writers leave it, JPEG 2000 and OpenEXR as OpenCV writes them, TIFF in the layouts
// libtiff reads.
inline std::vector<PictureCase> pictureForms(const cv::Mat& grey) {
  namespace Status = korvImageCpp::Status;
  const Bytes jpeg = encode(grey, ".jpg");
  Bytes openCvTiff;
  cv::imencode(".tiff", grey, openCvTiff);
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  const Bytes jp2 = encode(colour, ".jp2");
  Bytes progressive;
  cv::imencode(".jpg", colour, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  cv::Mat real;
  colour.convertTo(real, CV_32FC3, 1.0 / 255);
  return {
      {"PNG", encode(grey, ".png"), Status::Success, ""},
      {"progressive colour JPEG as libjpeg writes it", progressive, Status::Success, ""},
      {"JP2 in three components as OpenJPEG writes it", jp2, Status::Success, ""},
      {"JP2 with a comment after SIZ", jp2WithComment(jp2, "a comment the estimate skips"), Status::Success, ""},
      {"colour FLOAT OpenEXR as OpenCV writes it", encode(real, ".exr"), Status::Success, ""},
      {"JPEG", jpeg, Status::Success, ""},
      {"JPEG with two stray bytes after APP0", jpegWithBytesAfterApp0(jpeg, {0x00, 0x00}), Status::Success, ""},
      {"JPEG with FF 00 between segments", jpegWithBytesAfterApp0(jpeg, {0xFF, 0x00}), Status::Success, ""},
      {"TIFF as OpenCV writes it", openCvTiff, Status::Success, ""},
      {"uncompressed TIFF", greyTiff(grey, {}), Status::Success, ""},
      {"TIFF with SLONG width and length", greyTiff(grey, {9}), Status::Success, ""},
      {"classic TIFF with LONG8 width and length", greyTiff(grey, {16}), Status::Success, ""},
      {"big-endian TIFF in strips of 16 rows", greyTiff(grey, {3, 16, 0, true}), Status::Success, ""},
      {"TIFF with RowsPerStrip 2^32 - 1", greyTiff(grey, {4, 0xFFFFFFFF}), Status::Success, ""},
      {"tiled TIFF, 64 x 64 tiles", greyTiff(grey, {4, 0, 64}), Status::Success, ""},
      {"BigTIFF", greyTiff(grey, {16, 0, 0, false, true}), Status::Success, ""},
  };
}

}  // namespace testpictures
