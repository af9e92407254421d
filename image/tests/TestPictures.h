// Pictures made on the fly for the image tests.
#pragma once

#define ZX_USE_UTF8
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace testpictures {

// A barcode of the given symbols (one byte each), black on white with a quiet zone.
inline cv::Mat barcode(ZXing::BarcodeFormat format, const std::vector<unsigned char>& content,
                       int moduleSize = 6) {
  const std::wstring symbols(content.begin(), content.end());
  ZXing::MultiFormatWriter writer(format);
  writer.setMargin(4);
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

}  // namespace testpictures
