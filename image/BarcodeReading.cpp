#include "image/BarcodeReading.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <opencv2/core.hpp>

#include <exception>
#include <new>

#include "image/Image.h"

namespace korvImageCpp {

namespace {

ZXing::DecodeHints readerOptions() {
  ZXing::DecodeHints hints;
  hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
  // zxing-cpp 1.4 leaves these two off by default; later releases turn them on.
  hints.setTryCode39ExtendedMode(true);
  hints.setReturnCodabarStartEnd(true);
  return hints;
}

ZXing::Results readBarcodes(const unsigned char* pixels, int width, int height) {
  return ZXing::ReadBarcodes(ZXing::ImageView(pixels, width, height, ZXing::ImageFormat::Lum),
                             readerOptions());
}

}  // namespace

BarcodeReading readFirstBarcode(const unsigned char* data, int size) {
  BarcodeReading reading;
  Image image;
  if (image.fromBuffer(data, size, PixelFormatGray8, reading.check) != Status::Success) return reading;
  reading.isPicture = true;
  int width = 0, height = 0;
  const auto* pixels = static_cast<const unsigned char*>(image.getData());
  image.getWidth(&width);
  image.getHeight(&height);
  ZXing::Results results;
  // zxing-cpp's detectors throw on some pictures (an index out of range in 1.4's Aztec
  // detector): such a picture is one whose barcode cannot be read.
  try {
    results = readBarcodes(pixels, width, height);
    // zxing-cpp 1.4 has no inverted pass of its own: light symbols on a dark ground are
    // read again from the inverted picture, as later releases do.
    if (results.empty()) {
      cv::Mat inverted;
      cv::bitwise_not(static_cast<const cv::Mat&>(image), inverted);
      results = readBarcodes(inverted.data, width, height);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    reading.failure = e.what();
    return reading;
  }
  if (!results.empty() && results.front().isValid()) {
    const ZXing::Result& first = results.front();
    reading.found = true;
    reading.bytes.assign(first.bytes().begin(), first.bytes().end());
    reading.format = ZXing::ToString(first.format());
    reading.contentType = ZXing::ToString(first.contentType());
  }
  return reading;
}

}  // namespace korvImageCpp
