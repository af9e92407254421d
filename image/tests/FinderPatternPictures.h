// Pictures of QR finder patterns and barcodes for the barcode reader's tests: grids of patterns
// (a few kilobytes that keep zxing-cpp's QR detector busy for tens of seconds) and genuine
// barcodes in the forms a camera gives them.
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace testpictures {

// perSide x perSide finder patterns (7 x 7 modules: a dark ring, a light ring, a dark 3 x 3
// centre) of module pixels each, evenly spread over a light square of side pixels.
inline cv::Mat finderPatternGrid(int perSide, int side, int module) {
  cv::Mat picture(side, side, CV_8UC1, cv::Scalar(255));
  const int pitch = side / perSide, margin = (pitch - 7 * module) / 2;
  for (int gy = 0; gy < perSide; ++gy) {
    for (int gx = 0; gx < perSide; ++gx) {
      const int x = gx * pitch + margin, y = gy * pitch + margin;
      for (int ring = 0; ring < 3; ++ring) {
        const int inset = ring * module, width = (7 - 2 * ring) * module;
        cv::rectangle(picture, cv::Rect(x + inset, y + inset, width, width), cv::Scalar(ring == 1 ? 255 : 0),
                      cv::FILLED);
      }
    }
  }
  return picture;
}

// A plain picture of the given size without barcode: smooth grey texture, to time a grid's
// reading against.
inline cv::Mat plainPicture(cv::Size size) {
  cv::Mat picture(size, CV_8UC1);
  cv::RNG(5).fill(picture, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(picture, picture, {0, 0}, 4);
  return picture;
}

inline cv::Mat inverted(const cv::Mat& picture) {
  cv::Mat out;
  cv::bitwise_not(picture, out);
  return out;
}

// Two pictures of one height side by side.
inline cv::Mat sideBySide(const cv::Mat& left, const cv::Mat& right) {
  cv::Mat both;
  cv::hconcat(left, right, both);
  return both;
}

// The picture as a camera might give it: on a wider light ground, turned by degrees, scaled,
// blurred by sigma pixels and with Gaussian noise of the given deviation.
inline cv::Mat photographed(const cv::Mat& picture, double degrees, double scale, double blur, double noise) {
  cv::Mat ground;
  cv::copyMakeBorder(picture, ground, 80, 80, 80, 80, cv::BORDER_CONSTANT, 255);
  const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(ground.cols / 2.0f, ground.rows / 2.0f), degrees, scale);
  cv::Mat out;
  cv::warpAffine(ground, out, turn, ground.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 255);
  if (blur > 0) cv::GaussianBlur(out, out, {0, 0}, blur);
  if (noise > 0) {
    cv::Mat grain(out.size(), CV_16SC1), wide;
    cv::RNG(7).fill(grain, cv::RNG::NORMAL, 0, noise);
    out.convertTo(wide, CV_16SC1);
    wide += grain;
    wide.convertTo(out, CV_8UC1);
  }
  return out;
}

}  // namespace testpictures
