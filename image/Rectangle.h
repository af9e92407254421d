// A quadrilateral given by its four corners, in picture coordinates (y grows downwards).
#pragma once

#include "image/Shareable.h"

namespace korvImageCpp {

struct Point {
  int x = 0;
  int y = 0;
};

class Rectangle;
using korvImageRectangle = HandleSlot<Rectangle>;

class Rectangle : public Shareable {
 public:
  Rectangle() = default;
  KORV_IMAGE_HANDLE_OPERATIONS(Rectangle)

  int getBottomLeft(Point* point) const;
  int getBottomRight(Point* point) const;
  int getTopLeft(Point* point) const;
  int getTopRight(Point* point) const;
  int setBottomLeft(const Point* point);
  int setBottomRight(const Point* point);
  int setTopLeft(const Point* point);
  int setTopRight(const Point* point);

  int fromXywh(int x, int y, int width, int height);
  int fromXyxy(int x1, int y1, int x2, int y2);
  // Corners clockwise from the top-left.
  int fromPoints(const Point* topLeft, const Point* topRight, const Point* bottomRight,
                 const Point* bottomLeft);

  int copyTo(Rectangle* target) const;
  int copyTo(korvImageRectangle* target) const;

  bool isAligned() const;
  int isAligned(bool* aligned) const;
  int getEnglobingRectangle(Rectangle* target) const;
  int getEnglobingRectangle(korvImageRectangle* target) const;

  int clipInsideImage(int width, int height);
  int resize(float factor);
  int extend(int dx, int dy);

  // Valid for an axis-aligned rectangle only.
  int getX(int* x) const;
  int getY(int* y) const;
  int getWidth(int* width) const;
  int getHeight(int* height) const;

  bool checkEqual(const Rectangle& other, int tolerance) const;

 private:
  template <class F>
  void forEachCorner(F f);
  // Writes a measure of an axis-aligned rectangle.
  int alignedMeasure(int value, int* out) const;

  Point bottomLeft_;
  Point bottomRight_;
  Point topLeft_;
  Point topRight_;
};

}  // namespace korvImageCpp
