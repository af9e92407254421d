/*
 * Keeps a four-sided shape as four corners that can each be set alone, so it may be rotated or
 * skewed. fromXyxy, fromXywh and extend rebuild it with sides parallel to the axes. X, Y, width,
 * height and extend answer only while the corners line up that way (isAligned). Every computed
 * coordinate passes through toCoordinate, so sums, differences and scaling stop at the ends of the
 * int range instead of overflowing.
 */
#include "image/Rectangle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace korvImageCpp {

namespace {

// A coordinate computed past the ends of the int range stops there; NaN gives 0.
int toCoordinate(double value) {
  // NaN compares false against both bounds below, so without this test it would reach the cast,
  // which is undefined for NaN.
  if (std::isnan(value)) return 0;
  if (value <= INT_MIN) return INT_MIN;
  if (value >= INT_MAX) return INT_MAX;
  // Truncates toward zero: -3.7 gives -3.
  return static_cast<int>(value);
}

int readCorner(const Point& corner, Point* point) { return writeOut(point, corner); }

int writeCorner(Point& corner, const Point* point) {
  // A null point leaves the corner as it was.
  if (!point) return Status::InvalidArgument;
  corner = *point;
  return Status::Success;
}

}  // namespace

template <class F>
void Rectangle::forEachCorner(F f) {
  // Each corner is changed in place, in this fixed order.
  for (Point* p : {&bottomLeft_, &bottomRight_, &topLeft_, &topRight_}) f(*p);
}

int Rectangle::getBottomLeft(Point* point) const { return readCorner(bottomLeft_, point); }
int Rectangle::getBottomRight(Point* point) const { return readCorner(bottomRight_, point); }
int Rectangle::getTopLeft(Point* point) const { return readCorner(topLeft_, point); }
int Rectangle::getTopRight(Point* point) const { return readCorner(topRight_, point); }
int Rectangle::setBottomLeft(const Point* point) { return writeCorner(bottomLeft_, point); }
int Rectangle::setBottomRight(const Point* point) { return writeCorner(bottomRight_, point); }
int Rectangle::setTopLeft(const Point* point) { return writeCorner(topLeft_, point); }
int Rectangle::setTopRight(const Point* point) { return writeCorner(topRight_, point); }

int Rectangle::fromXywh(int x, int y, int width, int height) {
  // The sum is taken in double: x = 2147483000 and width = 1000 give a right edge of INT_MAX. A
  // negative width puts the right edge left of x; nothing reorders it.
  return fromXyxy(x, y, toCoordinate(double(x) + width), toCoordinate(double(y) + height));
}

int Rectangle::fromXyxy(int x1, int y1, int x2, int y2) {
  // Coordinates are not ordered, so x2 < x1 gives a mirrored but still aligned rectangle.
  topLeft_ = {x1, y1};
  topRight_ = {x2, y1};
  bottomLeft_ = {x1, y2};
  bottomRight_ = {x2, y2};
  return Status::Success;
}

int Rectangle::fromPoints(const Point* topLeft, const Point* topRight, const Point* bottomRight,
                          const Point* bottomLeft) {
  // All four are checked before any is copied, so a null leaves the rectangle unchanged.
  if (!topLeft || !topRight || !bottomRight || !bottomLeft) return Status::InvalidArgument;
  topLeft_ = *topLeft;
  topRight_ = *topRight;
  bottomRight_ = *bottomRight;
  bottomLeft_ = *bottomLeft;
  return Status::Success;
}

int Rectangle::copyTo(Rectangle* target) const {
  if (!target) return Status::InvalidArgument;
  target->bottomLeft_ = bottomLeft_;
  target->bottomRight_ = bottomRight_;
  target->topLeft_ = topLeft_;
  target->topRight_ = topRight_;
  return Status::Success;
}

int Rectangle::copyTo(korvImageRectangle* target) const { return copyTo(handle::objectOf(target)); }

bool Rectangle::isAligned() const {
  return topLeft_.y == topRight_.y && bottomLeft_.y == bottomRight_.y &&
         topLeft_.x == bottomLeft_.x && topRight_.x == bottomRight_.x;
}

int Rectangle::isAligned(bool* aligned) const { return writeOut(aligned, isAligned()); }

int Rectangle::getEnglobingRectangle(Rectangle* target) const {
  if (!target) return Status::InvalidArgument;
  // Corners are copied first, so target may be this rectangle itself.
  const Point corners[] = {bottomLeft_, bottomRight_, topLeft_, topRight_};
  const auto [minX, maxX] = std::minmax({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
  const auto [minY, maxY] = std::minmax({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
  return target->fromXyxy(minX, minY, maxX, maxY);
}

int Rectangle::getEnglobingRectangle(korvImageRectangle* target) const {
  if (!target) return Status::NullHandle;
  return getEnglobingRectangle(handle::objectOf(target));
}

int Rectangle::clipInsideImage(int width, int height) {
  forEachCorner([&](Point& p) {
    // The upper bound is raised to 0 because std::clamp needs it not below the lower; a negative
    // width sends every x to 0.
    p.x = std::clamp(p.x, 0, std::max(width, 0));
    p.y = std::clamp(p.y, 0, std::max(height, 0));
  });
  return Status::Success;
}

int Rectangle::resize(float factor) {
  forEachCorner([&](Point& p) {
    // Scales about the origin, not the centre: factor 0.5 turns (10, 7) into (5, 3).
    p.x = toCoordinate(double(p.x) * factor);
    p.y = toCoordinate(double(p.y) * factor);
  });
  return Status::Success;
}

int Rectangle::extend(int dx, int dy) {
  if (!isAligned()) return Status::RectangleNotAligned;
  // dx is added on both sides: x from 10 to 20 with dx = 3 becomes 7 to 23; a negative dx shrinks
  // it and can invert it.
  return fromXyxy(toCoordinate(double(topLeft_.x) - dx), toCoordinate(double(topLeft_.y) - dy),
                  toCoordinate(double(bottomRight_.x) + dx), toCoordinate(double(bottomRight_.y) + dy));
}

int Rectangle::alignedMeasure(int value, int* out) const {
  if (!isAligned()) return Status::RectangleNotAligned;
  return writeOut(out, value);
}

int Rectangle::getX(int* x) const { return alignedMeasure(topLeft_.x, x); }
int Rectangle::getY(int* y) const { return alignedMeasure(topLeft_.y, y); }
int Rectangle::getWidth(int* width) const {
  // Measured along the top edge; negative when the top right corner lies left of the top left one.
  return alignedMeasure(toCoordinate(double(topRight_.x) - topLeft_.x), width);
}
int Rectangle::getHeight(int* height) const {
  return alignedMeasure(toCoordinate(double(bottomLeft_.y) - topLeft_.y), height);
}

bool Rectangle::checkEqual(const Rectangle& other, int tolerance) const {
  const Point mine[] = {bottomLeft_, bottomRight_, topLeft_, topRight_};
  const Point theirs[] = {other.bottomLeft_, other.bottomRight_, other.topLeft_, other.topRight_};
  for (int i = 0; i < 4; ++i) {
    // Differences are taken in long long, so INT_MIN against INT_MAX cannot overflow. Corners are
    // matched by name, so the same shape with relabelled corners is unequal.
    if (std::abs(static_cast<long long>(mine[i].x) - theirs[i].x) > tolerance ||
        std::abs(static_cast<long long>(mine[i].y) - theirs[i].y) > tolerance)
      return false;
  }
  return true;
}

}  // namespace korvImageCpp
