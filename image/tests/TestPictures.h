// Pictures made on the fly for the image tests.
#pragma once

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/tests/Deflater.h"

namespace testpictures {

// The quiet zone barcode() leaves around a symbol, in modules.
constexpr int quietModules = 4;

// A barcode of the given symbols (one byte each), black on white with a quiet zone.
inline cv::Mat barcode(ZXing::BarcodeFormat format, const std::vector<unsigned char>& content,
                       int moduleSize = 6) {
  const std::wstring symbols(content.begin(), content.end());
  ZXing::MultiFormatWriter writer(format);
  writer.setMargin(quietModules);
  if (format == ZXing::BarcodeFormat::QRCode) writer.setEncoding(ZXing::CharacterSet::BINARY);
  const ZXing::BitMatrix bits = writer.encode(symbols, 0, 0);
  cv::Mat modules(bits.height(), bits.width(), CV_8UC1);
  for (int y = 0; y < bits.height(); ++y)
    for (int x = 0; x < bits.width(); ++x) modules.at<unsigned char>(y, x) = bits.get(x, y) ? 0 : 255;
  cv::Mat picture;
  cv::resize(modules, picture, {}, moduleSize, moduleSize, cv::INTER_NEAREST);
  return picture;
}

// A colour gradient with a few distinct blocks, so that geometry changes are visible.
inline cv::Mat colourPattern(int width, int height) {
  cv::Mat picture(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(x * 255 / width),
                                              static_cast<unsigned char>(y * 255 / height),
                                              static_cast<unsigned char>((x + y) % 256));
  return picture;
}

inline std::vector<unsigned char> encode(const cv::Mat& picture, const std::string& extension) {
  std::vector<unsigned char> bytes;
  cv::imencode(extension, picture, bytes);
  return bytes;
}

// ---- PNG files written chunk by chunk

using Bytes = std::vector<unsigned char>;

inline void appendBe32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

// Length, type, data and the CRC of type and data.
inline void appendChunk(Bytes& out, const char* type, const Bytes& data) {
  appendBe32(out, static_cast<uint32_t>(data.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  appendBe32(out, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

inline Bytes pngSignature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

inline Bytes ihdr(uint32_t width, uint32_t height, unsigned char bitDepth, unsigned char colourType,
                  bool interlaced) {
  Bytes data;
  appendBe32(data, width);
  appendBe32(data, height);
  data.insert(data.end(), {bitDepth, colourType, 0, 0, static_cast<unsigned char>(interlaced ? 1 : 0)});
  return data;
}

// A PNG whose pixels are all zero (a grey palette for colour type 3). The rows are deflated one
// at a time, so a picture of 20000 x 20000 pixels costs a few hundred kilobytes to make.
inline Bytes zeroPng(uint32_t width, uint32_t height, unsigned char bitDepth = 8, unsigned char colourType = 0,
                     bool interlaced = false) {
  const int channels[] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t bitsPerPixel = uint64_t(bitDepth) * channels[colourType];
  // Adam7: each pass's first column and row and its steps; one pass of the whole picture else.
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  const Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  const Pass whole[] = {{0, 0, 1, 1}};
  Deflater deflater(Z_BEST_COMPRESSION);
  for (const Pass& p : interlaced ? std::vector<Pass>(std::begin(adam7), std::end(adam7))
                                  : std::vector<Pass>(std::begin(whole), std::end(whole))) {
    const uint32_t columns = width > p.x ? (width - p.x + p.dx - 1) / p.dx : 0;
    const uint32_t rows = height > p.y ? (height - p.y + p.dy - 1) / p.dy : 0;
    if (columns == 0) continue;
    const Bytes row(1 + static_cast<size_t>((columns * bitsPerPixel + 7) / 8), 0);  // filter 0
    for (uint32_t r = 0; r < rows; ++r) deflater.feed(row.data(), row.size());
  }
  const Bytes compressed = deflater.finish();

  Bytes png = pngSignature();
  appendChunk(png, "IHDR", ihdr(width, height, bitDepth, colourType, interlaced));
  if (colourType == 3) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), 3, static_cast<unsigned char>(i));
    appendChunk(png, "PLTE", palette);
  }
  appendChunk(png, "IDAT", compressed);
  appendChunk(png, "IEND", {});
  return png;
}

// The PNG with a chunk put in front of its last one (IEND).
inline Bytes withChunk(const Bytes& png, const char* type, const Bytes& data) {
  Bytes chunk;
  appendChunk(chunk, type, data);
  Bytes out(png.begin(), png.end() - 12);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.end() - 12, png.end());
  return out;
}

// An iTXt chunk of the given size: keyword, flags, empty language and translation, then text.
inline Bytes itxt(size_t size) {
  Bytes data = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0, 0, 0, 0};
  data.resize(std::max(size, data.size()), 'x');
  return data;
}

// A few bytes whose chunk declares 2 GB: the signature, IHDR of 8 x 8, then the length
// 0x7FFFFFFF, the type iTXt and three bytes (44 bytes in all).
inline Bytes hugeChunkPng() {
  Bytes png = pngSignature();
  appendChunk(png, "IHDR", ihdr(8, 8, 8, 0, false));
  appendBe32(png, 0x7FFFFFFF);
  png.insert(png.end(), {'i', 'T', 'X', 't', 'a', 'b', 'c'});
  return png;
}

}  // namespace testpictures
