#include "image/BarcodeReading.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <exception>
#include <new>
#include <string>
#include <vector>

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

// Reads an 8-bit grey picture for every format: what many finder patterns or bar edges make
// zxing-cpp spend is bounded by the reader's CPU ceiling, not by leaving a format unread.
ZXing::Results readBarcodes(const cv::Mat& grey) {
  return ZXing::ReadBarcodes(ZXing::ImageView(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum,
                                              static_cast<int>(grey.step)),
                             readerOptions());
}

// What OpenCV decoded, as the 8-bit grey zxing-cpp reads: even when asked for grey, OpenCV keeps
// the depth of some formats (16-bit, float) and the channels of others (a colour PFM).
cv::Mat greyOf(const cv::Mat& decoded) {
  cv::Mat eightBit = decoded;
  if (decoded.depth() != CV_8U) {
    double scale = 255.0;  // floating point: 0 to 1
    switch (decoded.depth()) {
      case CV_8S: scale = 255.0 / 127; break;
      case CV_16U: scale = 255.0 / 65535; break;
      case CV_16S: scale = 255.0 / 32767; break;
      case CV_32S: scale = 255.0 / 2147483647; break;
      default: break;
    }
    decoded.convertTo(eightBit, CV_8U, scale);
  }
  cv::Mat grey;
  switch (eightBit.channels()) {
    case 1: return eightBit;
    case 3: cv::cvtColor(eightBit, grey, cv::COLOR_BGR2GRAY); break;
    case 4: cv::cvtColor(eightBit, grey, cv::COLOR_BGRA2GRAY); break;
    default: cv::extractChannel(eightBit, grey, 0); break;
  }
  return grey;
}

}  // namespace

BarcodeReading readFirstBarcodeInProcess(const unsigned char* data, int size) {
  BarcodeReading reading;
  Image image;
  if (image.fromBuffer(data, size, PixelFormatGray8, reading.check) != Status::Success) return reading;
  reading.isPicture = true;
  ZXing::Results results;
  // zxing-cpp's detectors throw on some pictures (an index out of range in 1.4's Aztec
  // detector): such a picture is one whose barcode cannot be read.
  try {
    const cv::Mat grey = greyOf(static_cast<const cv::Mat&>(image));
    results = readBarcodes(grey);
    // zxing-cpp 1.4 has no inverted pass of its own: light symbols on a dark ground are
    // read again from the inverted picture, as later releases do.
    if (results.empty()) {
      cv::Mat inverted;
      cv::bitwise_not(grey, inverted);
      results = readBarcodes(inverted);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    reading.failure = e.what();
    return reading;
  }
  for (const ZXing::Result& result : results) {
    if (reading.barcodes.size() == maxBarcodes) break;
    if (!result.isValid()) continue;
    reading.barcodes.push_back(
        {std::vector<unsigned char>(result.bytes().begin(), result.bytes().end()), ZXing::ToString(result.format()),
         ZXing::ToString(result.contentType())});
  }
  reading.takeFirstBarcode();
  return reading;
}

}  // namespace korvImageCpp
