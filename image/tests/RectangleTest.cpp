/*
 * Tests Rectangle through its status-returning builders and getters: measures of aligned boxes,
 * turned rectangles, resizing, clipping, saturation at the ends of the int range, equality within
 * a tolerance, and copies through handles. The helpers read all four corners through the corner
 * getters, so the tests check corner coordinates, not the object's internals. Most checks cover
 * both the returned Status and the value written out. The last test covers a handle's whole life:
 * initialize, copyTo, getObject, dispose.
 */
#include "image/Rectangle.h"

#include <gtest/gtest.h>

#include <climits>

using korvImageCpp::Point;
using korvImageCpp::Rectangle;
namespace Status = korvImageCpp::Status;

namespace {

struct Corners {
  Point topLeft, topRight, bottomRight, bottomLeft;
};

Corners cornersOf(const Rectangle& r) {
  Corners c;
  r.getTopLeft(&c.topLeft);
  r.getTopRight(&c.topRight);
  r.getBottomRight(&c.bottomRight);
  r.getBottomLeft(&c.bottomLeft);
  return c;
}

// Passes only when the corners form the axis-aligned box from (left, top) to (right, bottom); a
// turned rectangle fails it.
void expectBox(const Rectangle& r, int left, int top, int right, int bottom) {
  const Corners c = cornersOf(r);
  EXPECT_EQ(c.topLeft.x, left);
  EXPECT_EQ(c.topLeft.y, top);
  EXPECT_EQ(c.topRight.x, right);
  EXPECT_EQ(c.topRight.y, top);
  EXPECT_EQ(c.bottomRight.x, right);
  EXPECT_EQ(c.bottomRight.y, bottom);
  EXPECT_EQ(c.bottomLeft.x, left);
  EXPECT_EQ(c.bottomLeft.y, bottom);
}

// A square of side about 14 turned by 45 degrees around (20, 20).
void makeDiamond(Rectangle& r) {
  const Point top{20, 10}, right{30, 20}, bottom{20, 30}, left{10, 20};
  r.fromPoints(&top, &right, &bottom, &left);
}

}  // namespace

TEST(RectangleTest, MeasuresOfAnAlignedRectangle) {
  Rectangle r;
  // A default rectangle has all four corners at the origin.
  expectBox(r, 0, 0, 0, 0);
  EXPECT_EQ(r.fromXywh(10, 20, 30, 40), Status::Success);
  int x = 0, y = 0, width = 0, height = 0;
  EXPECT_EQ(r.getX(&x), Status::Success);
  EXPECT_EQ(r.getY(&y), Status::Success);
  EXPECT_EQ(r.getWidth(&width), Status::Success);
  EXPECT_EQ(r.getHeight(&height), Status::Success);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(width, 30);
  EXPECT_EQ(height, 40);
  EXPECT_EQ(r.getWidth(nullptr), Status::InvalidArgument);

  EXPECT_EQ(r.fromXyxy(1, 2, 3, 4), Status::Success);
  expectBox(r, 1, 2, 3, 4);
  // From (1, 2)-(3, 4), each x moves out by 5 and each y by 6, giving (-4, -4)-(8, 10).
  EXPECT_EQ(r.extend(5, 6), Status::Success);
  expectBox(r, -4, -4, 8, 10);
}

TEST(RectangleTest, TurnedRectangleHasNoAlignedMeasuresButABoundingBox) {
  Rectangle r;
  makeDiamond(r);
  bool aligned = true;
  EXPECT_EQ(r.isAligned(&aligned), Status::Success);
  EXPECT_FALSE(aligned);
  EXPECT_EQ(r.isAligned(nullptr), Status::InvalidArgument);
  int value = 0;
  // Aligned-only queries and extend refuse a turned rectangle with RectangleNotAligned.
  EXPECT_EQ(r.getWidth(&value), Status::RectangleNotAligned);
  EXPECT_EQ(r.getX(&value), Status::RectangleNotAligned);
  EXPECT_EQ(r.extend(1, 1), Status::RectangleNotAligned);
  // The corners stay where fromPoints put them.
  const Corners c = cornersOf(r);
  EXPECT_EQ(c.topLeft.x, 20);
  EXPECT_EQ(c.bottomLeft.x, 10);

  Rectangle box;
  EXPECT_EQ(r.getEnglobingRectangle(&box), Status::Success);
  // The bounding box spans the minimum and maximum corner coordinates, 10 to 30 on both axes.
  expectBox(box, 10, 10, 30, 30);
  // A null Rectangle pointer gives InvalidArgument, but a null handle gives NullHandle.
  EXPECT_EQ(r.getEnglobingRectangle(static_cast<Rectangle*>(nullptr)), Status::InvalidArgument);
  EXPECT_EQ(r.getEnglobingRectangle(static_cast<korvImageCpp::korvImageRectangle*>(nullptr)),
            Status::NullHandle);
}

TEST(RectangleTest, ResizeAndClipWorkOnEveryCoordinate) {
  Rectangle r;
  r.fromXywh(10, 20, 31, 40);
  EXPECT_EQ(r.resize(0.5f), Status::Success);
  // (10, 20)-(41, 60) halves to (5, 10)-(20.5, 30), and the expected right edge is 20.
  expectBox(r, 5, 10, 20, 30);

  r.fromXyxy(-5, 3, 70, 60);
  EXPECT_EQ(r.clipInsideImage(100, 50), Status::Success);
  // Left -5 is raised to 0 and bottom 60 is lowered to the height 50; the coordinates already
  // inside stay.
  expectBox(r, 0, 3, 70, 50);
}

TEST(RectangleTest, CoordinatesStopAtTheEndsOfTheIntRange) {
  Rectangle r;
  EXPECT_EQ(r.fromXywh(INT_MAX - 5, INT_MIN + 5, 10, -10), Status::Success);
  // The right edge INT_MAX - 5 + 10 saturates at INT_MAX, so the reported width is 5, not 10.
  expectBox(r, INT_MAX - 5, INT_MIN + 5, INT_MAX, INT_MIN);
  int value = 0;
  EXPECT_EQ(r.getWidth(&value), Status::Success);
  EXPECT_EQ(value, 5);

  r.fromXyxy(INT_MIN, -1, INT_MAX, 1);
  EXPECT_EQ(r.getWidth(&value), Status::Success);
  // INT_MAX - INT_MIN would overflow an int; the width saturates at INT_MAX.
  EXPECT_EQ(value, INT_MAX);
  EXPECT_EQ(r.getHeight(&value), Status::Success);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(r.extend(10, INT_MAX), Status::Success);
  expectBox(r, INT_MIN, INT_MIN, INT_MAX, INT_MAX);

  r.fromXywh(10, -20, 30, 40);
  EXPECT_EQ(r.resize(1e10f), Status::Success);
  // Scaling by 1e10 sends 10 to INT_MAX and -20 to INT_MIN, and 30 and 40 to INT_MAX.
  expectBox(r, INT_MAX, INT_MIN, INT_MAX, INT_MAX);
  // Exact for coordinates that a float cannot hold.
  r.fromXywh(16777217, 0, 2, 2);
  EXPECT_EQ(r.resize(1.0f), Status::Success);
  expectBox(r, 16777217, 0, 16777219, 2);
}

TEST(RectangleTest, CheckEqualWithinTolerance) {
  Rectangle a, b;
  a.fromXywh(10, 10, 20, 20);
  b.fromXywh(10, 10, 20, 20);
  EXPECT_TRUE(a.checkEqual(b, 0));
  b.fromXywh(10, 10, 21, 20);
  EXPECT_FALSE(a.checkEqual(b, 0));
  // A width off by 1 passes at tolerance 1, but a shift of 2 in x does not.
  EXPECT_TRUE(a.checkEqual(b, 1));
  b.fromXywh(12, 10, 20, 20);
  EXPECT_FALSE(a.checkEqual(b, 1));
}

TEST(RectangleTest, CornerAccessAndCopiesThroughHandles) {
  Rectangle r;
  EXPECT_EQ(r.getTopLeft(nullptr), Status::InvalidArgument);
  EXPECT_EQ(r.setBottomRight(nullptr), Status::InvalidArgument);
  const Point p{7, 9};
  EXPECT_EQ(r.setBottomRight(&p), Status::Success);
  Point q;
  r.getBottomRight(&q);
  EXPECT_EQ(q.x, 7);
  EXPECT_EQ(q.y, 9);
  EXPECT_EQ(r.fromPoints(&p, &p, nullptr, &p), Status::InvalidArgument);

  korvImageCpp::korvImageRectangle* handle = nullptr;
  ASSERT_EQ(Rectangle::initialize(&handle), Status::Success);
  ASSERT_NE(handle, nullptr);
  // A freshly initialized handle holds no object until copyTo fills it.
  EXPECT_EQ(Rectangle::getObject(handle), nullptr);
  r.fromXywh(1, 2, 3, 4);
  EXPECT_EQ(r.copyTo(handle), Status::Success);
  ASSERT_NE(Rectangle::getObject(handle), nullptr);
  EXPECT_TRUE(Rectangle::getObject(handle)->checkEqual(r, 0));
  EXPECT_EQ(r.copyTo(static_cast<korvImageCpp::korvImageRectangle*>(nullptr)),
            Status::InvalidArgument);
  EXPECT_EQ(Rectangle::dispose(&handle), Status::Success);
  EXPECT_EQ(handle, nullptr);
}
