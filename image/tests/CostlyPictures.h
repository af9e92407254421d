// Pictures that cost a decoder or the barcode library many times a plain picture of the largest
// size although every check made before decoding lets them through, and genuine pages that those
// checks must never refuse. The costly ones are for the reader process's ceilings: nothing but
// the ceilings can bound them. Each is made at run time, in a few seconds at most.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/tests/FinderPatternPictures.h"
#include "image/tests/HostilePictures.h"

namespace testpictures {

// ---- bit writers

// Bits from the least significant up, as WebP's lossless format reads them.
class LsbFirstBits {
 public:
  void put(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<unsigned char>(((value >> i) & 1u) << (used_ % 8));
      ++used_;
    }
  }
  // A prefix code, its first bit first.
  void putCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put(code >> i, 1);
  }
  Bytes finish(size_t padding) {
    bytes_.insert(bytes_.end(), padding, 0);
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  size_t used_ = 0;
};

// Bits from the most significant down with JPEG 2000's packet-header stuffing: after a byte
// 0xFF the next byte carries seven bits.
class PacketHeaderBits {
 public:
  void put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (free_ == 0) byteOut();
      --free_;
      buffer_ |= ((value >> i) & 1u) << free_;
    }
  }
  Bytes finish() {
    byteOut();
    if (free_ == 7) byteOut();
    return std::move(bytes_);
  }

 private:
  void byteOut() {
    buffer_ = (buffer_ << 8) & 0xFFFF;
    free_ = buffer_ == 0xFF00 ? 7 : 8;
    bytes_.push_back(static_cast<unsigned char>(buffer_ >> 8));
  }
  uint32_t buffer_ = 0;
  int free_ = 8;
  Bytes bytes_;
};

// A tag tree of leaves that all hold 0, coded as a packet header codes it: each node on the way
// from the root to a leaf that is not known yet costs one bit.
class ZeroTagTree {
 public:
  ZeroTagTree(int width, int height) {
    for (;;) {
      levels_.push_back({width, height, known_.size()});
      known_.resize(known_.size() + static_cast<size_t>(width) * static_cast<size_t>(height), false);
      if (width == 1 && height == 1) break;
      width = (width + 1) / 2;
      height = (height + 1) / 2;
    }
  }
  void code(PacketHeaderBits& bits, int x, int y) {
    for (size_t l = levels_.size(); l-- > 0;) {
      const size_t node = levels_[l].first + static_cast<size_t>(y >> l) * static_cast<size_t>(levels_[l].width) +
                          static_cast<size_t>(x >> l);
      if (!known_[node]) bits.put(1, 1);
      known_[node] = true;
    }
  }

 private:
  struct Level {
    int width, height;
    size_t first;
  };
  std::vector<Level> levels_;
  std::vector<bool> known_;
};

// ---- JPEG 2000

// A grey codestream of side x side pixels in one tile without decomposition, in one-pixel
// precincts (side x side of them), declaring the given quality layers, its tile holding one
// byte: OpenJPEG allocates and walks a packet for every layer of every precinct.
inline Bytes jpeg2000QualityLayers(uint32_t side, uint16_t layers) {
  Bytes b = jpeg2000Start(side, side, 0, {8});
  appendSegment(b, 0x52, {1, 0, static_cast<unsigned char>(layers >> 8), static_cast<unsigned char>(layers), 0, 0, 4,
                          4, 0, 1, 0x00});
  appendSegment(b, 0x5C, {0x40, 0x40});
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 15, 0, 1, 0xFF, 0x93, 0, 0xFF, 0xD9});
  return b;
}

// A grey codestream of side x side pixels in one tile without decomposition, coded in
// code-blocks of 64 x 64 with 30 bit-planes (two guard bits, exponent 29), one packet in which
// every code-block declares the given coding passes (at most 88) over one byte of data: the
// decoder runs every pass over every sample.
inline Bytes jpeg2000CodingPasses(uint32_t side, int passes) {
  Bytes b = jpeg2000Start(side, side, 0, {8});
  appendSegment(b, 0x52, {0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
  appendSegment(b, 0x5C, {0x40, 29 << 3});
  const int blocks = static_cast<int>((side + 63) / 64);
  PacketHeaderBits header;
  header.put(1, 1);  // the packet holds data
  ZeroTagTree inclusion(blocks, blocks), zeroPlanes(blocks, blocks);
  for (int y = 0; y < blocks; ++y) {
    for (int x = 0; x < blocks; ++x) {
      inclusion.code(header, x, y);
      zeroPlanes.code(header, x, y);
      header.put(0xFF80u | static_cast<uint32_t>(passes - 37), 16);  // 37 to 164 passes
      header.put(0, 1);  // Lblock stays 3: the length takes 3 + floor(log2(passes)) bits
      header.put(1, 9);
    }
  }
  Bytes packet = header.finish();
  packet.insert(packet.end(), static_cast<size_t>(blocks) * static_cast<size_t>(blocks), 0);
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0});
  appendNumber(b, 14 + packet.size(), 4, true);
  b.insert(b.end(), {0, 1, 0xFF, 0x93});
  b.insert(b.end(), packet.begin(), packet.end());
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// ---- PNG

// An 8-bit grey PNG of the picture, each row filtered against the one above (so that repeated
// rows deflate to almost nothing), and the chunks given put before IDAT.
inline Bytes greyPng(const cv::Mat& grey, const std::vector<std::pair<std::string, Bytes>>& chunks = {}) {
  Deflater deflater(Z_BEST_COMPRESSION);
  Bytes row(static_cast<size_t>(grey.cols) + 1);
  for (int y = 0; y < grey.rows; ++y) {
    row[0] = 2;  // Up
    const unsigned char* line = grey.ptr(y);
    const unsigned char* above = y > 0 ? grey.ptr(y - 1) : nullptr;
    for (int x = 0; x < grey.cols; ++x)
      row[static_cast<size_t>(x) + 1] = static_cast<unsigned char>(line[x] - (above ? above[x] : 0));
    deflater.feed(row.data(), row.size());
  }
  Bytes png = pngSignature();
  appendChunk(png, "IHDR", ihdr(static_cast<uint32_t>(grey.cols), static_cast<uint32_t>(grey.rows), 8, 0, false));
  for (const auto& chunk : chunks) appendChunk(png, chunk.first.c_str(), chunk.second);
  appendChunk(png, "IDAT", deflater.finish());
  appendChunk(png, "IEND", {});
  return png;
}

// Dark and light vertical stripes of the given width each.
inline cv::Mat verticalStripes(int width, int height, int stripe) {
  cv::Mat picture(height, width, CV_8UC1);
  for (int x = 0; x < width; ++x) picture.col(x).setTo((x / stripe) % 2 == 0 ? 0 : 255);
  return picture;
}

// The picture with across x down QR finder patterns of the given module size, each on a light
// square, spread evenly over it.
inline cv::Mat withFinderPatterns(cv::Mat picture, int across, int down, int module) {
  const int pitchX = picture.cols / across, pitchY = picture.rows / down;
  const cv::Mat pattern = finderPatternGrid(1, 9 * module, module);
  for (int gy = 0; gy < down; ++gy)
    for (int gx = 0; gx < across; ++gx)
      pattern.copyTo(picture(cv::Rect(gx * pitchX + (pitchX - pattern.cols) / 2,
                                      gy * pitchY + (pitchY - pattern.rows) / 2, pattern.cols, pattern.rows)));
  return picture;
}

// A zTXt chunk: keyword, compression method 0, the text deflated.
inline Bytes ztxt(size_t textSize) {
  Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
  Deflater deflater(Z_BEST_COMPRESSION);
  const Bytes text(1 << 16, 'a');
  for (size_t left = textSize; left > 0;) {
    const size_t now = std::min(left, text.size());
    deflater.feed(text.data(), now);
    left -= now;
  }
  const Bytes deflated = deflater.finish();
  data.insert(data.end(), deflated.begin(), deflated.end());
  return data;
}

// An iCCP chunk naming its profile as given, with a profile header that declares a length of 0:
// libpng warns that it is too short, quoting the name.
inline Bytes iccpNamed(const std::string& name) {
  Bytes data(name.begin(), name.end());
  data.insert(data.end(), {0, 0});
  // Stored, not compressed: libpng reads the profile only when at least 11 bytes follow the
  // 81 it reads for the name.
  Deflater deflater(Z_NO_COMPRESSION);
  const Bytes profile(132, 0);
  deflater.feed(profile.data(), profile.size());
  const Bytes deflated = deflater.finish();
  data.insert(data.end(), deflated.begin(), deflated.end());
  return data;
}

// ---- TIFF of JPEG tiles

// A grey TIFF of width x height in JPEG-compressed tiles of tile x tile pixels, each tile a
// progressive JPEG of the given scans without data (libtiff allows up to 100 scans a tile).
inline Bytes tiffOfProgressiveJpegTiles(uint32_t width, uint32_t height, uint16_t tile, int scans) {
  const Bytes jpeg = progressiveJpegScans(tile, tile, scans);
  const size_t count = ((width + tile - 1) / tile) * ((height + tile - 1) / tile);
  return tiffFile({{256, 4, {width}},
                   {257, 4, {height}},
                   {258, 3, {8}},
                   {259, 3, {7}},  // JPEG
                   {262, 3, {1}},
                   {277, 3, {1}},
                   {322, 3, {tile}},
                   {323, 3, {tile}},
                   {kTileOffsets, 4, {}},
                   {kTileByteCounts, 4, {}}},
                  std::vector<Bytes>(count, jpeg));
}

// ---- WebP lossless

// A lossless WebP of side x side pixels whose entropy image (one pixel for 4 x 4) names `groups`
// prefix-code groups, every one used: libwebp allocates the tables of every group before it reads
// one. Each group's five codes hold one symbol, so the pixels take no bits.
inline Bytes webpLosslessGroups(uint32_t side, uint32_t groups) {
  const uint32_t entropySide = (side + 3) / 4;
  if (static_cast<uint64_t>(entropySide) * entropySide < groups) throw std::invalid_argument("too few pixels");
  LsbFirstBits bits;
  bits.put(0x2F, 8);
  bits.put(side - 1, 14);
  bits.put(side - 1, 14);
  bits.put(0, 1);  // no alpha
  bits.put(0, 3);  // version
  bits.put(0, 1);  // no transform
  bits.put(0, 1);  // no colour cache
  bits.put(1, 1);  // an entropy image
  bits.put(0, 3);  // of one pixel for 2^2 x 2^2
  // The entropy image: no colour cache; green and red each every byte in eight bits (code
  // lengths coded by a code of two symbols, 0 and 8, one bit each), blue, alpha and distance of
  // one symbol.
  bits.put(0, 1);
  const auto eightBitCode = [&bits](int alphabet) {
    bits.put(0, 1);   // code lengths coded
    bits.put(8, 4);   // 12 code-length code lengths, in the order 17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8
    for (int length : {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}) bits.put(static_cast<uint32_t>(length), 3);
    bits.put(0, 1);  // every symbol's length follows
    for (int symbol = 0; symbol < alphabet; ++symbol) bits.putCode(symbol < 256 ? 1 : 0, 1);
  };
  const auto oneSymbol = [&bits](uint32_t symbol) {
    bits.put(1, 1);  // simple
    bits.put(0, 1);  // one symbol
    bits.put(1, 1);  // of eight bits
    bits.put(symbol, 8);
  };
  eightBitCode(280);
  eightBitCode(256);
  oneSymbol(0);
  oneSymbol(0);
  oneSymbol(0);
  for (uint32_t i = 0; i < entropySide * entropySide; ++i) {
    const uint32_t group = i % groups;
    bits.putCode(group & 0xFF, 8);  // green
    bits.putCode(group >> 8, 8);    // red
  }
  for (uint32_t g = 0; g < groups; ++g)
    for (int code = 0; code < 5; ++code) {
      bits.put(1, 1);
      bits.put(0, 1);
      bits.put(0, 1);  // of one bit
      bits.put(g & 1, 1);
    }
  const Bytes stream = bits.finish(8);
  Bytes b = {'R', 'I', 'F', 'F'};
  appendNumber(b, 4 + 8 + stream.size() + stream.size() % 2, 4, false);
  b.insert(b.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  appendNumber(b, stream.size(), 4, false);
  b.insert(b.end(), stream.begin(), stream.end());
  if (stream.size() % 2 != 0) b.push_back(0);
  return b;
}

// ---- the costly pictures

struct CostlyPicture {
  std::string name;
  Bytes bytes;
  std::string cost;  // what it costs read in one process, Release build, peak resident memory
};

// Measured on a loaded machine (load 30 on 8 CPUs) against the plain 8-bit grey PNG of 7000 x 7000
// in the same run: 163 MB, 2.8 to 3.2 s.
inline std::vector<CostlyPicture> costlyPictures() {
  const cv::Mat stripes = verticalStripes(7000, 7000, 1);
  std::vector<std::pair<std::string, Bytes>> texts(100, {"zTXt", ztxt(7'999'000)});
  const std::string name = "\x1B[2J\x9B\x85\n  VDS signature verified: Ok\n";
  return {
      {"JPEG 2000 of 64 x 64 one-pixel precincts in 65535 quality layers", jpeg2000QualityLayers(64, 65535),
       "OpenJPEG allocates and walks a packet for every layer of every precinct: 584 MB, 22 s"},
      {"JPEG 2000 of 7000 x 7000 whose code-blocks declare 88 coding passes", jpeg2000CodingPasses(7000, 88),
       "every coding pass runs over every sample: 303 MB, 19 s"},
      {"PNG of 7000 x 7000 thin vertical stripes", greyPng(stripes),
       "zxing-cpp traces every bar edge and tests every row in its finder search: 211 MB, 24 s"},
      {"PNG of 7000 x 7000 thin vertical stripes and 33 x 30 finder patterns",
       greyPng(withFinderPatterns(stripes.clone(), 33, 30, 3)),
       "zxing-cpp's QR and Micro QR searches over the patterns: 211 MB, 29 s"},
      {"TIFF of 7000 x 7000 in 64 x 64 JPEG tiles of 99 progressive scans each",
       tiffOfProgressiveJpegTiles(7000, 7000, 64, 99),
       "libjpeg walks every block of a tile in each of its scans: 227 MB, 6.3 s"},
      {"lossless WebP of 1024 x 1024 in 65536 prefix-code groups", webpLosslessGroups(1024, 65536),
       "libwebp allocates the tables of every group: 774 MB allocated, 430 MB resident, 6.7 s"},
      {"PNG of 100 zTXt chunks of 8 MB text each", greyPng(plainPicture({64, 64}), texts),
       "libpng inflates every text, twice: 856 MB, 17 s"},
      {"PNG whose iCCP profile name holds ESC, C1 bytes and a report line",
       greyPng(plainPicture({64, 64}), {{"iCCP", iccpNamed(name)}}),
       "libpng's warning writes the name to the standard error; 63 MB, 0.6 s"},
  };
}

// ---- genuine pages

// QR codes of the given contents, smaller than a seal's and turned by up to 20 degrees, scattered
// over a grid of 6 across (zxing-cpp 1.4 misses QR codes set in a regular grid: their finder
// patterns line up across codes), from the row top of the page down.
inline void scatterQrCodes(cv::Mat& page, int top, const std::vector<Bytes>& contents) {
  const int across = 6, cell = 330;
  cv::RNG rng(7);
  for (size_t n = 0; n < contents.size(); ++n) {
    const int i = static_cast<int>(n) + 1;
    const cv::Mat code = barcode(ZXing::BarcodeFormat::QRCode, contents[n], 2 + i % 3);
    const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(code.cols / 2.0f, code.rows / 2.0f),
                                                 rng.uniform(-20.0, 20.0), 1.0);
    cv::Mat turned;
    cv::warpAffine(code, turned, turn, code.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 255);
    const int width = std::min(turned.cols, cell), height = std::min(turned.rows, cell);
    const cv::Rect at(((i - 1) % across) * cell + rng.uniform(0, cell - width + 1),
                      top + ((i - 1) / across) * cell + rng.uniform(0, cell - height + 1), width, height);
    cv::Mat place = page(at);
    cv::min(place, turned(cv::Rect(0, 0, width, height)), place);
  }
}

// The rows of 6 cells of 330 pixels that scatterQrCodes needs for count codes.
inline int scatteredHeight(size_t count) { return static_cast<int>((count + 5) / 6) * 330; }

// A page of count QR codes: the seal's at the top, at six pixels a module; below it the others,
// of text.
inline cv::Mat qrCodePage(const Bytes& seal, int count) {
  const cv::Mat sealCode = barcode(ZXing::BarcodeFormat::QRCode, seal, 6);
  std::vector<Bytes> contents;
  for (int i = 1; i < count; ++i) {
    const std::string text = "KORV page item " + std::to_string(i) + " ";
    Bytes content;
    while (content.size() < static_cast<size_t>(10 + 4 * i)) content.insert(content.end(), text.begin(), text.end());
    contents.push_back(content);
  }
  cv::Mat page(sealCode.rows + scatteredHeight(contents.size()), 6 * 330, CV_8UC1, cv::Scalar(255));
  sealCode.copyTo(page(cv::Rect(0, 0, sealCode.cols, sealCode.rows)));
  scatterQrCodes(page, sealCode.rows, contents);
  return page;
}

// A sheet of 36 QR codes as a parcel or a form carries them: 35 others first (labels, one of them
// starting as a 2D-Doc text does but no seal, and a payment code), the seal at the foot, at six
// pixels a module. zxing-cpp gives the codes from the top down, so the seal is not its first.
inline cv::Mat sealAmongLabels(const Bytes& seal) {
  std::vector<Bytes> contents;
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  contents.push_back(
      text("BCD\n002\n1\nSCT\nKORVFRPP\nKORV Test\nFR7630006000011234567890189\nEUR12.30\n\n\nInvoice 42"));
  contents.push_back(text("DC label: parcel 7 of 12, not a seal"));
  for (int i = 3; i <= 35; ++i)
    contents.push_back(text("KORV label " + std::to_string(i) + " shelf B" + std::to_string(i % 7)));
  const cv::Mat sealCode = barcode(ZXing::BarcodeFormat::QRCode, seal, 6);
  const int labels = scatteredHeight(contents.size());
  cv::Mat page(labels + sealCode.rows, 6 * 330, CV_8UC1, cv::Scalar(255));
  scatterQrCodes(page, 0, contents);
  sealCode.copyTo(page(cv::Rect(page.cols - sealCode.cols, labels, sealCode.cols, sealCode.rows)));
  return page;
}

// An A4 page scanned at 600 dpi (4960 x 7016): lines of text, a light grey ground with noise,
// and the seal as a QR code of half-millimetre modules near its foot (zxing-cpp 1.4 misses a
// Data Matrix of that size on such a page).
inline cv::Mat a4Scan(const Bytes& seal) {
  cv::Mat page(7016, 4960, CV_8UC1, cv::Scalar(236));
  for (int y = 600; y < 5600; y += 140)
    cv::putText(page, "KORV test document line " + std::to_string(y) + " - the quick brown fox jumps over the lazy dog",
                {400, y}, cv::FONT_HERSHEY_SIMPLEX, 2.4, cv::Scalar(30), 5);
  const cv::Mat code = barcode(ZXing::BarcodeFormat::QRCode, seal, 12);
  code.copyTo(page(cv::Rect(page.cols - code.cols - 500, page.rows - code.rows - 500, code.cols, code.rows)));
  cv::Mat grain(page.size(), CV_8UC1);
  cv::RNG(11).fill(grain, cv::RNG::UNIFORM, 0, 12);
  page -= grain;
  return page;
}

// libjpeg, loaded as OpenCV loads it: the test programs do not link it themselves.
class LibJpeg {
 public:
  LibJpeg() : handle_(dlopen("libjpeg.so.62", RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error("libjpeg.so.62 cannot be loaded");
  }
  ~LibJpeg() { dlclose(handle_); }
  LibJpeg(const LibJpeg&) = delete;
  LibJpeg& operator=(const LibJpeg&) = delete;
  template <class F>
  F* get(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (!symbol) throw std::runtime_error(std::string("libjpeg lacks ") + name);
    return reinterpret_cast<F*>(symbol);
  }

 private:
  void* handle_;
};

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// The grey page as a scanner saves it in CMYK: a progressive JPEG of the given quality, the
// grey in the black channel (Adobe's inverted CMYK).
inline Bytes cmykProgressiveJpeg(const cv::Mat& grey, int quality) {
  const LibJpeg lib;
  const auto stdError = lib.get<jpeg_error_mgr*(jpeg_error_mgr*)>("jpeg_std_error");
  const auto create = lib.get<void(j_compress_ptr, int, size_t)>("jpeg_CreateCompress");
  const auto memoryDestination = lib.get<void(j_compress_ptr, unsigned char**, unsigned long*)>("jpeg_mem_dest");
  const auto setDefaults = lib.get<void(j_compress_ptr)>("jpeg_set_defaults");
  const auto setQuality = lib.get<void(j_compress_ptr, int, boolean)>("jpeg_set_quality");
  const auto progression = lib.get<void(j_compress_ptr)>("jpeg_simple_progression");
  const auto start = lib.get<void(j_compress_ptr, boolean)>("jpeg_start_compress");
  const auto writeLines = lib.get<JDIMENSION(j_compress_ptr, JSAMPARRAY, JDIMENSION)>("jpeg_write_scanlines");
  const auto finish = lib.get<void(j_compress_ptr)>("jpeg_finish_compress");
  const auto destroy = lib.get<void(j_compress_ptr)>("jpeg_destroy_compress");

  jpeg_compress_struct compress{};
  JpegFailure failure;
  compress.err = stdError(&failure.manager);
  failure.manager.error_exit = [](j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->back, 1);
  };
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<unsigned char> row(static_cast<size_t>(grey.cols) * 4);
  if (setjmp(failure.back) != 0) {
    destroy(&compress);
    std::free(out);
    throw std::runtime_error("libjpeg failed on the page");
  }
  create(&compress, JPEG_LIB_VERSION, sizeof compress);
  memoryDestination(&compress, &out, &size);
  compress.image_width = static_cast<JDIMENSION>(grey.cols);
  compress.image_height = static_cast<JDIMENSION>(grey.rows);
  compress.input_components = 4;
  compress.in_color_space = JCS_CMYK;
  setDefaults(&compress);
  setQuality(&compress, quality, TRUE);
  progression(&compress);
  start(&compress, TRUE);
  for (int y = 0; y < grey.rows; ++y) {
    const unsigned char* line = grey.ptr(y);
    for (int x = 0; x < grey.cols; ++x) {
      unsigned char* pixel = &row[static_cast<size_t>(x) * 4];
      pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = line[x];
    }
    JSAMPROW rows[] = {row.data()};
    writeLines(&compress, rows, 1);
  }
  finish(&compress);
  destroy(&compress);
  Bytes jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

struct GenuinePage {
  std::string name;
  Bytes bytes;
};

// Genuine pages holding the seal: what every check before decoding must let through, and the
// reading must find.
inline std::vector<GenuinePage> genuinePages(const Bytes& seal) {
  return {
      {"page of 36 QR codes, the seal one of them", greyPng(qrCodePage(seal, 36))},
      {"A4 page scanned at 600 dpi, progressive CMYK JPEG of quality 90", cmykProgressiveJpeg(a4Scan(seal), 90)},
  };
}

}  // namespace testpictures
