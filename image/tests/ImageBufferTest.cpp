/*
 * Tests for ImageBuffer's size-query rule in getData and getPixels, for copyTo into another buffer
 * or into a korvImageBuffer handle, and for the reference count that decides when a handle's
 * buffer is freed. The handle must go through initialize before copyTo can fill it.
 */
#include "image/ImageBuffer.h"

#include <gtest/gtest.h>

using korvImageCpp::ImageBuffer;
namespace Status = korvImageCpp::Status;

TEST(ImageBufferTest, GetDataFollowsTheBufferSizeRule) {
  ImageBuffer buffer;
  int size = 0;
  // While nothing is assigned, a size query with no output succeeds and reports 0.
  EXPECT_EQ(buffer.getData(nullptr, &size), Status::Success);
  EXPECT_EQ(size, 0);

  buffer.assign({1, 2, 3, 0xFF});
  EXPECT_EQ(buffer.getData(nullptr, nullptr), Status::InvalidArgument);
  size = 2;
  unsigned char out[8] = {};
  // A two-byte room gets BufferTooSmall, the needed 4 is written back, and out is left untouched.
  EXPECT_EQ(buffer.getData(out, &size), Status::BufferTooSmall);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(out[0], 0);
  // Once data is held, a null output with a size is refused, unlike the empty case above.
  EXPECT_EQ(buffer.getData(nullptr, &size), Status::InvalidArgument);
  size = 8;
  EXPECT_EQ(buffer.getData(out, &size), Status::Success);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(out[3], 0xFF);

  void* pixels = nullptr;
  EXPECT_EQ(buffer.getPixels(nullptr), Status::NullHandle);
  EXPECT_EQ(buffer.getPixels(&pixels), Status::Success);
  EXPECT_EQ(pixels, buffer.data());
}

TEST(ImageBufferTest, CopiesIntoABufferOrAHandle) {
  ImageBuffer buffer;
  buffer.assign({9, 8, 7});
  ImageBuffer target;
  target.assign({1, 1, 1, 1, 1});
  EXPECT_EQ(buffer.copyTo(&target), Status::Success);
  EXPECT_EQ(static_cast<std::vector<unsigned char>&>(target),
            std::vector<unsigned char>({9, 8, 7}));
  EXPECT_EQ(buffer.copyTo(static_cast<ImageBuffer*>(nullptr)), Status::InvalidArgument);
  EXPECT_EQ(buffer.copyTo(static_cast<korvImageCpp::korvImageBuffer*>(nullptr)),
            Status::InvalidArgument);

  korvImageCpp::korvImageBuffer slot;
  EXPECT_EQ(ImageBuffer::initialize(&slot), Status::Success);
  EXPECT_EQ(buffer.copyTo(&slot), Status::Success);
  ASSERT_NE(slot.object, nullptr);
  EXPECT_EQ(slot.object->size(), 3u);
  // A second reference keeps the buffer alive after the handle lets go.
  ImageBuffer* shared = slot.object;
  shared->incrementReferenceCount();
  EXPECT_EQ(ImageBuffer::disposeObject(&slot), Status::Success);
  EXPECT_EQ(slot.object, nullptr);
  EXPECT_EQ(shared->size(), 3u);
  // Gives back the reference taken above, so the last one is released here.
  shared->decrementReferenceCount();
}
