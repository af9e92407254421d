// Pages of several barcodes with a seal among them, for the tests of which seal a picture gives.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "image/tests/TestPictures.h"

namespace testpictures {

// A barcode page and where its seal's symbol lies (without its quiet zone), in pixels.
struct SealPage {
  cv::Mat picture;
  cv::Rect seal;
};

// A label of a page, one per place: "KORV label 5 shelf B5".
inline Bytes labelText(int place) {
  const std::string text = "KORV label " + std::to_string(place) + " shelf B" + std::to_string(place % 7);
  return Bytes(text.begin(), text.end());
}

// A sheet of across x across QR codes set in a regular grid, as labels are printed: the seal at
// place sealAt (counted from 0, line by line), at place decoyAt a label that starts as a 2D-Doc
// text does ("DC label ..."), labels elsewhere, every code at module pixels a
// module, each in the top-left corner of a cell as large as the largest code. zxing-cpp 1.4's
// search for several symbols misses most codes of such a sheet: their finder patterns line up
// from code to code.
inline SealPage qrSheet(int across, int sealAt, const Bytes& seal, int module = 4, int decoyAt = -1) {
  const std::string decoy = "DC label: parcel 7 of 12, not a seal";
  std::vector<cv::Mat> codes;
  int cell = 0;
  for (int place = 0; place < across * across; ++place) {
    const Bytes content = place == sealAt    ? seal
                          : place == decoyAt ? Bytes(decoy.begin(), decoy.end())
                                             : labelText(place);
    codes.push_back(barcode(ZXing::BarcodeFormat::QRCode, content, module));
    cell = std::max({cell, codes.back().cols, codes.back().rows});
  }
  SealPage page{cv::Mat(across * cell, across * cell, CV_8UC1, cv::Scalar(255)), {}};
  for (int place = 0; place < across * across; ++place) {
    const cv::Mat& code = codes[static_cast<size_t>(place)];
    const cv::Rect at((place % across) * cell, (place / across) * cell, code.cols, code.rows);
    code.copyTo(page.picture(at));
    const int quiet = quietModules * module;
    if (place == sealAt) page.seal = cv::Rect(at.x + quiet, at.y + quiet, at.width - 2 * quiet, at.height - 2 * quiet);
  }
  return page;
}

// Barcodes placed on one white page at the given top-left corners (of their quiet zones).
inline cv::Mat placed(const std::vector<std::pair<cv::Mat, cv::Point>>& codes) {
  int width = 0, height = 0;
  for (const auto& code : codes) {
    width = std::max(width, code.second.x + code.first.cols);
    height = std::max(height, code.second.y + code.first.rows);
  }
  cv::Mat page(height, width, CV_8UC1, cv::Scalar(255));
  for (const auto& code : codes) {
    code.first.copyTo(page(cv::Rect(code.second.x, code.second.y, code.first.cols, code.first.rows)));
  }
  return page;
}

}  // namespace testpictures
