// Pictures that stop a picture reader process: one on which the barcode library aborts, and
// pictures costly enough to pass a low ceiling set by the test.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

#include "image/tests/TestPictures.h"
#include "iso22376/Base64.h"

namespace testpictures {

// A PBM of 43 x 36 pixels on whose inverted pass zxing-cpp 1.4's Micro QR detector fails an
// assertion (RegressionLine.h: intersect) and aborts the process; found by fuzzing.
inline Bytes abortingPbm() {
  Bytes pbm;
  base64_decode(pbm,
                "UDQgNDMgMzZEbm4HBwcHBwcHBwcHB25ubm5ubv////////////////////////8qKioqKioqKioqKioqKioqKioqKioqKioqKioq"
                "KirfKir////29vb29vb29vb29vb29vb29vb29vb29vb29kRVUPb29vb29vYqKioqKv/////////////7/////////////////25u"
                "bgcHBwcHBwcHB7wHBwcHBwcHBwdubm5ubm7///////////b29vb29vb29vb2bm5ubm5ubm5ubm5ubpaWKbE1Q1JJRkYwMv//////"
                "//////////////////////////////////////////9GNEtOSvZbVjJENDA1");
  return pbm;
}

// Vertical stripes one pixel wide: the barcode library traces every bar edge and tests every
// row, seconds of CPU time at a few thousand pixels a side, while the PNG stays small.
inline Bytes stripesPng(int width, int height) {
  cv::Mat stripes(height, width, CV_8UC1);
  for (int x = 0; x < width; ++x) stripes.col(x).setTo(x % 2 == 0 ? 0 : 255);
  return encode(stripes, ".png");
}

}  // namespace testpictures
