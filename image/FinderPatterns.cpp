#include "image/FinderPatterns.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace korvImageCpp {

namespace {

constexpr int kBlock = 8;             // the binarizer's block side
constexpr int kMinDynamicRange = 24;  // a block of less contrast is taken as all light or all dark
constexpr int kRowStep = 3;           // rows scanned when trying harder
constexpr int kDownscaleThreshold = 500;
constexpr int kDownscaleFactor = 3;

// Dark and light as zxing-cpp's local-average binarizer decides them: a black point for each
// 8 x 8 block, and each block's pixels held against the mean black point of the 5 x 5 blocks
// around it. Pixels are judged when asked, so that no map of the whole picture is made.
class DarkMap {
 public:
  explicit DarkMap(const cv::Mat& grey) : cols(grey.cols), rows(grey.rows), grey_(grey) {
    if (cols < 5 * kBlock || rows < 5 * kBlock) {
      // Too small for blocks: one threshold for the whole picture, as the library then takes.
      cv::Mat ignored;
      const double threshold = cv::threshold(grey, ignored, 0, 1, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
      thresholds_.assign(1, static_cast<int>(threshold));
      return;
    }
    blocksWide_ = (cols + kBlock - 1) / kBlock;
    blocksHigh_ = (rows + kBlock - 1) / kBlock;
    std::vector<int> points(static_cast<size_t>(blocksWide_) * blocksHigh_);
    auto point = [&](int x, int y) -> int& { return points[static_cast<size_t>(y) * blocksWide_ + x]; };
    for (int by = 0; by < blocksHigh_; ++by) {
      const int top = std::min(by * kBlock, rows - kBlock);
      for (int bx = 0; bx < blocksWide_; ++bx) {
        const int left = std::min(bx * kBlock, cols - kBlock);
        int sum = 0, low = 255, high = 0;
        for (int y = top; y < top + kBlock; ++y) {
          const unsigned char* row = grey.ptr<unsigned char>(y) + left;
          for (int x = 0; x < kBlock; ++x) {
            sum += row[x];
            low = std::min<int>(low, row[x]);
            high = std::max<int>(high, row[x]);
          }
        }
        int average = sum / (kBlock * kBlock);
        if (high - low <= kMinDynamicRange) {
          // A flat block is light ground unless its neighbours' black points say it is dark.
          average = low / 2;
          if (by > 0 && bx > 0) {
            const int neighbours = (point(bx, by - 1) + 2 * point(bx - 1, by) + point(bx - 1, by - 1)) / 4;
            if (low < neighbours) average = neighbours;
          }
        }
        point(bx, by) = average;
      }
    }
    thresholds_.resize(points.size());
    for (int by = 0; by < blocksHigh_; ++by) {
      const int cy = std::clamp(by, 2, blocksHigh_ - 3);
      for (int bx = 0; bx < blocksWide_; ++bx) {
        const int cx = std::clamp(bx, 2, blocksWide_ - 3);
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
          for (int dx = -2; dx <= 2; ++dx) sum += point(cx + dx, cy + dy);
        thresholds_[static_cast<size_t>(by) * blocksWide_ + bx] = sum / 25;
      }
    }
  }

  // 1 for a dark pixel, 0 for a light one; the pixel must be inside.
  int at(int x, int y) const {
    const size_t block = static_cast<size_t>(blockOf(y, rows, blocksHigh_)) * blocksWide_ + blockOf(x, cols, blocksWide_);
    return grey_.ptr<unsigned char>(y)[x] <= thresholds_[block] ? 1 : 0;
  }

  const int cols, rows;

 private:
  // The last block of a row or column ends at the picture's edge, over its neighbour, and is
  // applied last: its threshold holds there.
  static int blockOf(int at, int length, int blocks) {
    if (blocks == 1) return 0;
    return at >= length - kBlock ? blocks - 1 : at / kBlock;
  }

  const cv::Mat& grey_;
  int blocksWide_ = 1, blocksHigh_ = 1;
  std::vector<int> thresholds_;
};

// Whether five runs, the centre one three modules wide and the others one, match a finder
// pattern by either of the library's tolerances: each run within three quarters of a module of
// its length, the module being the width over 7; or dark and light runs each measured by their
// own module, light ones within a third. spaceBefore is the light run in front (the quiet zone).
bool isFinderRun(const int* runs, double spaceBefore) {
  static constexpr int kModules[5] = {1, 1, 3, 1, 1};
  const double width = runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
  bool whole = width >= 7;
  const double module = width / 7;
  if (whole && spaceBefore < 0.1 * module - 1) whole = false;
  for (int i = 0; whole && i < 5; ++i)
    if (std::abs(runs[i] - kModules[i] * module) > module * 0.75 + 0.5) whole = false;
  if (whole) return true;

  const double darkModule = (runs[0] + runs[2] + runs[4]) / 5.0, lightModule = (runs[1] + runs[3]) / 2.0;
  if (std::max(darkModule, lightModule) > 4 * std::min(darkModule, lightModule)) return false;
  if (spaceBefore < 0.1 * lightModule) return false;
  for (int i = 0; i < 5; ++i) {
    const bool isDark = i % 2 == 0;
    const double m = isDark ? darkModule : lightModule;
    const double tolerance = isDark ? m * 0.75 + 0.5 : m / 3 + 0.5;
    if (std::abs(runs[i] - kModules[i] * m) > tolerance) return false;
  }
  return true;
}

// Walks from a pixel in one direction, one run of like pixels at a time; the picture's border
// ends a run, as in the library's edge-to-edge counter.
class RunWalker {
 public:
  RunWalker(const DarkMap& dark, int x, int y, int dx, int dy) : dark_(dark), x_(x), y_(y), dx_(dx), dy_(dy) {
    const int toX = dx == 0 ? INT_MAX : dx > 0 ? dark.cols - 1 - x : x;
    const int toY = dy == 0 ? INT_MAX : dy > 0 ? dark.rows - 1 - y : y;
    toBorder_ = std::min(toX, toY);
  }

  // Steps to the next pixel of the other colour; 0 when that takes more than range steps.
  int next(int range) {
    const int maxSteps = std::min(toBorder_, range);
    int steps = 0;
    do {
      if (++steps > maxSteps) {
        if (maxSteps == toBorder_) break;
        return 0;
      }
    } while (at(steps) == at(0));
    x_ += steps * dx_;
    y_ += steps * dy_;
    toBorder_ -= steps;
    return steps;
  }

 private:
  int at(int steps) const { return dark_.at(x_ + steps * dx_, y_ + steps * dy_); }

  const DarkMap& dark_;
  int x_, y_, dx_, dy_;
  int toBorder_;
};

// The width of the finder pattern's runs through (x, y) in direction (dx, dy), measured both
// ways, or 0 when they are no finder pattern. With recentre the point moves to the centre run's
// middle.
int symmetricSpread(const DarkMap& dark, int& x, int& y, int dx, int dy, int range, bool recentre) {
  RunWalker forward(dark, x, y, dx, dy), backward(dark, x, y, -dx, -dy);
  const int centreForward = forward.next(range);
  if (centreForward == 0) return 0;
  const int centreBackward = backward.next(range);
  if (centreBackward == 0) return 0;
  int runs[5] = {};
  runs[2] = centreForward + centreBackward - 1;  // the starting pixel is in both
  range -= runs[2];
  for (int i = 1; i <= 2; ++i) {
    if ((runs[2 + i] = forward.next(range)) == 0) return 0;
    range -= runs[2 + i];
    if ((runs[2 - i] = backward.next(range)) == 0) return 0;
    range -= runs[2 - i];
  }
  if (!isFinderRun(runs, std::numeric_limits<double>::infinity())) return 0;
  if (recentre) {
    const int shift = runs[2] / 2 - (centreBackward - 1);
    x += shift * dx;
    y += shift * dy;
  }
  return runs[0] + runs[1] + runs[2] + runs[3] + runs[4];
}

struct Pattern {
  double x, y;
  int size;
};

// The patterns found so far, filed by where their centres lie: the library holds every row
// candidate against every pattern found before (time growing as their product), the count needs
// only those near it.
class FoundPatterns {
 public:
  FoundPatterns(int width, int height)
      : cellsWide_(width / kCell + 1), cells_(static_cast<size_t>(cellsWide_) * (height / kCell + 1)) {}

  int count() const { return static_cast<int>(patterns_.size()); }

  void add(const Pattern& pattern) {
    const int cx = std::clamp(static_cast<int>(pattern.x) / kCell, 0, cellsWide_ - 1);
    const int cy = std::clamp(static_cast<int>(pattern.y) / kCell, 0, cellsHigh() - 1);
    cells_[static_cast<size_t>(cy) * cellsWide_ + cx].push_back(count());
    patterns_.push_back(pattern);
    largestHalf_ = std::max(largestHalf_, pattern.size / 2);
  }

  // Whether a point lies inside a pattern found before: nearer its centre than half its size.
  bool covers(double x, double y) const {
    auto inside = [&](int index) {
      const Pattern& old = patterns_[static_cast<size_t>(index)];
      return std::hypot(x - old.x, y - old.y) < old.size / 2;  // half the size in whole pixels, as the library
    };
    const int reach = largestHalf_ / kCell + 1;
    const int cellX = static_cast<int>(x) / kCell, cellY = static_cast<int>(y) / kCell;
    const int x0 = std::max(0, cellX - reach), x1 = std::min(cellsWide_ - 1, cellX + reach);
    const int y0 = std::max(0, cellY - reach), y1 = std::min(cellsHigh() - 1, cellY + reach);
    // Fewer patterns than cells to look in: all of them, one by one.
    if (static_cast<long long>(x1 - x0 + 1) * (y1 - y0 + 1) > count()) {
      for (int i = 0; i < count(); ++i)
        if (inside(i)) return true;
      return false;
    }
    for (int cy = y0; cy <= y1; ++cy)
      for (int cx = x0; cx <= x1; ++cx)
        for (const int index : cells_[static_cast<size_t>(cy) * cellsWide_ + cx])
          if (inside(index)) return true;
    return false;
  }

 private:
  static constexpr int kCell = 16;
  int cellsHigh() const { return static_cast<int>(cells_.size() / cellsWide_); }

  int cellsWide_;
  std::vector<std::vector<int>> cells_;
  std::vector<Pattern> patterns_;
  int largestHalf_ = 0;
};

// A position and a direction on the dark map, turning and stepping along edges as the library's
// cursor does; outside the picture is neither dark nor light.
struct Cursor {
  const DarkMap& dark;
  int x, y, dx, dy;

  int at(int px, int py) const {
    return px < 0 || py < 0 || px >= dark.cols || py >= dark.rows ? -1 : dark.at(px, py);
  }
  // Whether the pixel one step in (ex, ey) differs from this one, this one being inside.
  bool edgeAt(int ex, int ey) const {
    const int here = at(x, y);
    return here >= 0 && at(x + ex, y + ey) != here;
  }
  bool edgeOnRight() const { return edgeAt(-dy, dx); }
  bool edgeInFront() const { return edgeAt(dx, dy); }
  void turnRight() { std::swap(dx, dy), dx = -dx; }
  void turnLeft() { std::swap(dx, dy), dy = -dy; }

  // Moves onto the first pixel past the next edge, at most range steps; false when none is
  // within range or the picture ends first.
  bool stepToEdge(int range) {
    int steps = 0;
    int last = at(x, y);
    bool crossed = false;
    while (!crossed && steps < range && last >= 0) {
      ++steps;
      const int next = at(x + steps * dx, y + steps * dy);
      if (next != last) {
        last = next;
        crossed = true;
      }
    }
    x += steps * dx;
    y += steps * dy;
    return crossed && steps > 0;
  }

  // One step along the edge kept on the right; false when boxed in or leaving the picture.
  bool stepAlongEdge() {
    if (!edgeOnRight()) {
      turnRight();
    } else if (edgeInFront()) {
      turnLeft();
      if (edgeInFront()) {
        turnLeft();
        if (edgeInFront()) return false;
      }
    }
    x += dx;
    y += dy;
    return at(x, y) >= 0;
  }
};

// Whether the dark centre at (x, y) is an island: the edge around it, followed from below, comes
// full circle within radius of it, passing every one of the eight directions. The library drops
// a pattern whose centre fails this; it is what keeps noise and texture from counting.
bool ringClosesAround(const DarkMap& dark, int x, int y, int radius, double& cx, double& cy) {
  Cursor cursor{dark, x, y, 0, 1};
  if (!cursor.stepToEdge(radius)) return false;
  cursor.turnRight();
  const int startX = cursor.x, startY = cursor.y;
  unsigned directions = 0;
  double sumX = 0, sumY = 0;
  int n = 0;
  do {
    sumX += cursor.x + 0.5;
    sumY += cursor.y + 0.5;
    ++n;
    const int ox = cursor.x - x, oy = cursor.y - y;
    const int reach = std::max(std::abs(ox), std::abs(oy));
    if (reach > 0) directions |= 1u << (4 + ox / reach + 3 * (oy / reach));
    if (!cursor.stepAlongEdge()) return false;
    const int from = std::max(std::abs(cursor.x - x), std::abs(cursor.y - y));
    if (from > radius || from == 0 || n > 8 * radius) return false;
  } while (cursor.x != startX || cursor.y != startY);
  if (directions != 0b111101111) return false;
  cx = sumX / n;
  cy = sumY / n;
  return true;
}

// The pattern around a row's candidate centre, confirmed across the column, the row and both
// diagonals, with spreads that differ by no more than five times, and a dark centre ringed by
// light.
bool locate(const DarkMap& dark, double px, double py, int range, Pattern& found) {
  int x = static_cast<int>(px), y = static_cast<int>(py);
  int least = dark.cols, most = 0;
  struct Direction {
    int dx, dy;
    bool diagonal;
  };
  static constexpr Direction kDirections[] = {{0, 1, false}, {1, 0, false}, {1, 1, true}, {1, -1, true}};
  for (const Direction& d : kDirections) {
    const int spread = symmetricSpread(dark, x, y, d.dx, d.dy, d.diagonal ? 2 * range : range, !d.diagonal);
    if (spread == 0) return false;
    least = std::min(least, spread);
    most = std::max(most, spread);
  }
  if (most > 5 * least) return false;
  double cx = 0, cy = 0;
  if (!ringClosesAround(dark, x, y, range, cx, cy)) return false;
  found = {cx, cy, (most + least) / 2};
  return true;
}

// The lengths of the alternating runs of row y, light first (0 when the row starts dark).
void runsOf(const DarkMap& dark, int y, std::vector<int>& runs) {
  runs.clear();
  int colour = 0, length = 0;
  for (int x = 0; x < dark.cols; ++x) {
    const int pixel = dark.at(x, y);
    if (pixel != colour) {
      runs.push_back(length);
      colour = pixel;
      length = 0;
    }
    ++length;
  }
  runs.push_back(length);
}

// The picture scaled down by 3, each pixel the rounded mean of its 3 x 3 block.
cv::Mat downscaled(const cv::Mat& grey) {
  cv::Mat smaller(grey.rows / kDownscaleFactor, grey.cols / kDownscaleFactor, CV_8UC1);
  for (int y = 0; y < smaller.rows; ++y) {
    unsigned char* out = smaller.ptr<unsigned char>(y);
    for (int x = 0; x < smaller.cols; ++x) {
      int sum = (kDownscaleFactor * kDownscaleFactor) / 2;
      for (int ty = 0; ty < kDownscaleFactor; ++ty) {
        const unsigned char* in = grey.ptr<unsigned char>(y * kDownscaleFactor + ty) + x * kDownscaleFactor;
        for (int tx = 0; tx < kDownscaleFactor; ++tx) sum += in[tx];
      }
      out[x] = static_cast<unsigned char>(sum / (kDownscaleFactor * kDownscaleFactor));
    }
  }
  return smaller;
}

}  // namespace

int countFinderPatterns(const cv::Mat& grey, int limit) {
  CV_Assert(grey.type() == CV_8UC1);
  if (grey.empty()) return 0;
  const DarkMap dark(grey);
  FoundPatterns found(dark.cols, dark.rows);
  std::vector<int> runs;
  for (int y = kRowStep - 1; y < dark.rows; y += kRowStep) {
    runsOf(dark, y, runs);
    int before = runs[0];  // pixels in front of the run at i
    for (size_t i = 1; i + 4 < runs.size();) {
      const double space = i == 1 ? std::numeric_limits<double>::infinity() : runs[i - 1];
      if (!isFinderRun(&runs[i], space)) {
        before += runs[i] + runs[i + 1];
        i += 2;
        continue;
      }
      const double px = before + runs[i] + runs[i + 1] + runs[i + 2] / 2.0, py = y + 0.5;
      Pattern pattern;
      const int width = runs[i] + runs[i + 1] + runs[i + 2] + runs[i + 3] + runs[i + 4];
      if (!found.covers(px, py) && locate(dark, px, py, 3 * width, pattern)) {
        found.add(pattern);
        if (found.count() > limit) return found.count();
      }
      // The library goes on after the pattern's centre run.
      before += runs[i] + runs[i + 1] + runs[i + 2] + runs[i + 3];
      i += 4;
    }
  }
  return found.count();
}

int finderPatternsRead(const cv::Mat& grey, int limit) {
  cv::Mat layer = grey;
  int most = 0;
  while (most <= limit) {
    most = std::max(most, countFinderPatterns(layer, limit));
    if (std::max(layer.cols, layer.rows) <= kDownscaleThreshold ||
        std::min(layer.cols, layer.rows) < kDownscaleFactor)
      break;
    layer = downscaled(layer);
  }
  return most;
}

}  // namespace korvImageCpp
