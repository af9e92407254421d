#include "image/BarcodeReading.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "image/Image.h"
#include "image/SealMarkers.h"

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

// Reads an 8-bit grey picture, or a window of one, for every format: what many finder patterns or
// bar edges make zxing-cpp spend is bounded by the reader's CPU ceiling, not by leaving a format
// unread.
ZXing::Results readBarcodes(const cv::Mat& grey) {
  return ZXing::ReadBarcodes(ZXing::ImageView(grey.data, grey.cols, grey.rows, ZXing::ImageFormat::Lum,
                                              static_cast<int>(grey.step)),
                             readerOptions());
}

std::chrono::nanoseconds processCpuTime() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Whether the barcode may hold a seal: its bytes bear a seal's marker where the seal decoding
// looks for one, "DC" only with the two digits of a 2D-Doc version behind it (a label may well
// start "DC").
bool bearsSealMarker(const ZXing::Result& result) {
  const ZXing::ByteArray& bytes = result.bytes();
  size_t at = 0;
  const SealMarker marker = findSealMarker(bytes.data(), bytes.size(), at);
  if (marker != SealMarker::DocText) return marker != SealMarker::None;
  const auto digit = [&](size_t i) { return i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; };
  return digit(at + 2) && digit(at + 3);
}

BarcodeBox boxOf(const ZXing::Position& corners, const cv::Mat& picture) {
  int left = corners[0].x, top = corners[0].y, right = left, bottom = top;
  for (int i = 1; i < 4; ++i) {
    left = std::min(left, corners[i].x);
    top = std::min(top, corners[i].y);
    right = std::max(right, corners[i].x);
    bottom = std::max(bottom, corners[i].y);
  }
  left = std::clamp(left, 0, picture.cols - 1);
  top = std::clamp(top, 0, picture.rows - 1);
  right = std::clamp(right, left, picture.cols - 1);
  bottom = std::clamp(bottom, top, picture.rows - 1);
  return {left, top, right - left + 1, bottom - top + 1};
}

// The searches among the barcodes of a page for what zxing-cpp's search for several symbols
// missed. The barcodes found are blanked out of the picture, so that their finder patterns no
// longer pair with those of others, and the picture is read again. Each reading's cost is
// reckoned from the first read's per pixel, and a reading that would take the picture's CPU time
// past the limit is not made: the searches end before the reader's CPU ceiling could end them.
class BarcodeSearch {
 public:
  // picture: what results were read from, blanked out in place; spent: CPU time of the first read
  // of the whole picture; limit: the process CPU time the searches end before.
  BarcodeSearch(cv::Mat& picture, ZXing::Results& results, std::chrono::nanoseconds spent,
                std::chrono::nanoseconds limit)
      : picture_(picture),
        results_(results),
        perPixel_(static_cast<double>(spent.count()) / static_cast<double>(picture.total())),
        limit_(limit) {}

  // The search for a seal where no barcode read bears a seal's marker: the picture read again as
  // a whole, then in windows of half its width and height at steps of a quarter, then an eighth,
  // and so on: a window twice the step holds whole every barcode no larger than the step. Each
  // window is read again while it gives barcodes not read before. A picture where nothing was
  // read is first read in quarters, and searched on only when one gives a barcode. The search
  // ends at the first barcode bearing a seal's marker, when a window would be smaller than the
  // smallest barcode found (64 pixels at least), or when the CPU time runs out.
  void findSeal() {
    // Of a picture where nothing was read, the quarters are read first, and the search goes on
    // only when one gives a barcode: a picture without any costs one more reading, not the search.
    if (results_.empty()) {
      const int halfX = (picture_.cols + 1) / 2, halfY = (picture_.rows + 1) / 2;
      for (const cv::Point& at : {cv::Point(0, 0), cv::Point(halfX, 0), cv::Point(0, halfY), cv::Point(halfX, halfY)}) {
        const cv::Rect quarter(at.x, at.y, std::min(halfX, picture_.cols - at.x),
                               std::min(halfY, picture_.rows - at.y));
        if (quarter.empty()) continue;
        if (readOnce(quarter) != 0) return;
      }
      if (results_.empty()) return;
    }
    const int floor = std::max(blankFound().smallest, 64);
    if (readOnce(cv::Rect(0, 0, picture_.cols, picture_.rows)) != 0) return;
    for (int parts = 4;; parts *= 2) {
      const int stepX = picture_.cols / parts, stepY = picture_.rows / parts;
      if (2 * std::max(stepX, stepY) < floor || std::min(stepX, stepY) < 1) return;
      for (int y = 0; y + stepY < picture_.rows; y += stepY) {
        for (int x = 0; x + stepX < picture_.cols; x += stepX) {
          const cv::Rect window(x, y, std::min(2 * stepX, picture_.cols - x), std::min(2 * stepY, picture_.rows - y));
          while (true) {
            const size_t before = results_.size();
            if (readOnce(window) != 0) return;
            if (results_.size() == before) break;
          }
        }
      }
    }
  }

  // The search for further seals once one was read: of two seals side by side zxing-cpp may give
  // one. The picture is read again, every barcode found blanked out, as long as each reading adds
  // a seal not read before. Only the part of the picture that still shows something is read (a
  // seal alone on a plain ground costs no reading). False when the CPU time or the cap on
  // barcodes ended the search before a reading gave no new seal.
  bool findFurtherSeals() {
    while (true) {
      const size_t valid = static_cast<size_t>(
          std::count_if(results_.begin(), results_.end(), [](const ZXing::Result& r) { return r.isValid(); }));
      if (valid >= maxBarcodes) return false;
      const cv::Rect rest = unread(blankFound().largest);
      if (rest.empty()) return true;
      const int seals = readOnce(rest);
      if (seals < 0) return false;
      if (seals == 0) return true;
    }
  }

 private:
  struct Sides {
    int smallest = 0;
    int largest = 0;
  };

  // Blanks out every barcode found; the smallest and largest side of their boxes.
  Sides blankFound() {
    Sides sides;
    for (const ZXing::Result& result : results_) {
      if (!result.isValid()) continue;
      blank(result.position());
      const BarcodeBox box = boxOf(result.position(), picture_);
      const int side = static_cast<int>(std::max(box.width, box.height));
      sides.smallest = sides.smallest == 0 ? side : std::min(sides.smallest, side);
      sides.largest = std::max(sides.largest, side);
    }
    return sides;
  }

  // The part of the picture that may still hold a barcode: the box around every pixel darker than
  // a light ground, widened by margin on each side for the quiet zone of a code at its edge;
  // empty where nothing is that dark.
  cv::Rect unread(int margin) const {
    int left = picture_.cols, top = picture_.rows, right = -1, bottom = -1;
    for (int y = 0; y < picture_.rows; ++y) {
      const unsigned char* row = picture_.ptr<unsigned char>(y);
      for (int x = 0; x < picture_.cols; ++x) {
        if (row[x] >= lightGround) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = y;
      }
    }
    if (right < 0) return {};
    const cv::Rect widened(left - margin, top - margin, right - left + 1 + 2 * margin, bottom - top + 1 + 2 * margin);
    return widened & cv::Rect(0, 0, picture_.cols, picture_.rows);
  }

  // Reads the window once: the count of barcodes bearing a seal's marker it added, or -1 when the
  // reading's cost would take the picture's CPU time past the limit (nothing is read then).
  int readOnce(const cv::Rect& window) {
    const auto cost = std::chrono::nanoseconds(static_cast<int64_t>(perPixel_ * static_cast<double>(window.area())));
    if (processCpuTime() + cost > limit_) return -1;
    ZXing::Results found = readBarcodes(picture_(window));
    int seals = 0;
    for (ZXing::Result& result : found) {
      if (!result.isValid()) continue;
      ZXing::Position corners = result.position();
      for (int i = 0; i < 4; ++i) corners[i] += ZXing::PointI(window.x, window.y);
      result.setPosition(corners);
      blank(corners);
      if (known(result)) continue;
      if (bearsSealMarker(result)) ++seals;
      results_.push_back(std::move(result));
    }
    return seals;
  }

  // Whether the barcode was read before: the same format and bytes, its middle within the other's
  // box widened by that box's larger side. Blanking may leave a barcode readable: a linear one
  // whose corners span only the lines it was read on, a symbol whose corners were placed short.
  bool known(const ZXing::Result& result) const {
    const BarcodeBox box = boxOf(result.position(), picture_);
    const int64_t middleX = box.left + box.width / 2, middleY = box.top + box.height / 2;
    return std::any_of(results_.begin(), results_.end(), [&](const ZXing::Result& other) {
      if (!other.isValid() || other.format() != result.format() || other.bytes() != result.bytes()) return false;
      const BarcodeBox near = boxOf(other.position(), picture_);
      const int64_t reach = std::max(near.width, near.height);
      return middleX >= near.left - reach && middleX < near.left + near.width + reach && middleY >= near.top - reach &&
             middleY < near.top + near.height + reach;
    });
  }

  void blank(const ZXing::Position& corners) {
    std::vector<cv::Point> points;
    for (int i = 0; i < 4; ++i) points.emplace_back(corners[i].x, corners[i].y);
    cv::fillConvexPoly(picture_, points, cv::Scalar(255));
  }

  // Lighter than this is the ground a code stands on, as a scan shows white paper.
  static constexpr int lightGround = 224;

  cv::Mat& picture_;
  ZXing::Results& results_;
  double perPixel_;
  std::chrono::nanoseconds limit_;
};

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
  return readFirstBarcodeInProcess(data, size, std::chrono::seconds(readerCeilings().cpuSeconds) / 2);
}

BarcodeReading readFirstBarcodeInProcess(const unsigned char* data, int size, std::chrono::nanoseconds searchShare) {
  const std::chrono::nanoseconds started = processCpuTime();
  BarcodeReading reading;
  Image image;
  if (image.fromBuffer(data, size, PixelFormatGray8, reading.check) != Status::Success) return reading;
  reading.isPicture = true;
  ZXing::Results results;
  size_t wholePicture = 0;  // the results of the whole picture, before the search's
  cv::Mat source;           // the picture they were read from
  // zxing-cpp's detectors throw on some pictures (an index out of range in 1.4's Aztec
  // detector): such a picture is one whose barcode cannot be read.
  try {
    source = greyOf(static_cast<const cv::Mat&>(image));
    std::chrono::nanoseconds before = processCpuTime();
    results = readBarcodes(source);
    // zxing-cpp 1.4 has no inverted pass of its own: light symbols on a dark ground are
    // read again from the inverted picture, as later releases do.
    if (results.empty()) {
      cv::Mat inverted;
      cv::bitwise_not(source, inverted);
      before = processCpuTime();
      results = readBarcodes(inverted);
      if (!results.empty()) source = inverted;
    }
    wholePicture = results.size();
    const auto maySeal = [](const ZXing::Result& r) { return r.isValid() && bearsSealMarker(r); };
    BarcodeSearch search(source, results, processCpuTime() - before, started + searchShare);
    if (std::none_of(results.begin(), results.end(), maySeal)) search.findSeal();
    if (std::any_of(results.begin(), results.end(), maySeal)) reading.searchCutShort = !search.findFurtherSeals();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    reading.failure = e.what();
    return reading;
  }
  // Past the cap, barcodes the search found without a seal's marker are dropped, the last first.
  auto valid = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const ZXing::Result& r) { return r.isValid(); }));
  for (size_t i = results.size(); i > wholePicture && valid > maxBarcodes; --i) {
    if (results[i - 1].isValid() && !bearsSealMarker(results[i - 1])) {
      results.erase(results.begin() + static_cast<std::ptrdiff_t>(i - 1));
      --valid;
    }
  }
  for (const ZXing::Result& result : results) {
    if (reading.barcodes.size() == maxBarcodes) break;
    if (!result.isValid()) continue;
    reading.barcodes.push_back({std::vector<unsigned char>(result.bytes().begin(), result.bytes().end()),
                                ZXing::ToString(result.format()), ZXing::ToString(result.contentType()),
                                boxOf(result.position(), source)});
  }
  reading.takeFirstBarcode();
  return reading;
}

}  // namespace korvImageCpp
