// Bounds zxing-cpp's search for QR codes. Its QR detector (1.4, as Debian 12 ships it) confirms
// every QR finder pattern of a picture and then tries every triple of patterns of similar size:
// its time grows as the cube of their count, so a small picture holding a grid of a thousand
// patterns costs tens of seconds. The library has no bound of its own and does not install its
// detector's headers, so the patterns are counted here, as its detector finds them.
#pragma once

#include <opencv2/core.hpp>

namespace korvImageCpp {

// A picture of more finder patterns than this is not searched for QR codes: their triples cost
// a few tens of milliseconds, and a genuine picture of a few QR codes holds a few dozen at most.
constexpr int kMaxQrFinderPatterns = 100;
// Nor for Micro QR codes above this: the detector holds each new pattern against all those found
// before, so its time grows as the square of their count (ten seconds for 20,000).
constexpr int kMaxMicroQrFinderPatterns = 1000;

// The QR finder patterns of an 8-bit grey picture as zxing-cpp's QR detector confirms them with
// its reader options (try harder: every third row), counted up to limit + 1. The picture is
// binarized like its local-average binarizer; a pattern is a 1:1:3:1:1 run of dark and light
// along a row, confirmed across the column, the row and both diagonals through its centre, with
// a dark centre ringed by light, and counted once however many rows cross it.
int countFinderPatterns(const cv::Mat& grey, int limit);

// The most finder patterns zxing-cpp meets reading this 8-bit grey picture, counted up to
// limit + 1: in the picture itself or in one of the layers it reads scaled down (by 3, while the
// larger side is above 500 pixels).
int finderPatternsRead(const cv::Mat& grey, int limit);

}  // namespace korvImageCpp
