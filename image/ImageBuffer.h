// The bytes of an encoded or raw picture, filled by the image's encoding operations.
#pragma once

#include <cstddef>
#include <vector>

#include "image/Shareable.h"

namespace korvImageCpp {

class ImageBuffer;
using korvImageBuffer = HandleSlot<ImageBuffer>;

class ImageBuffer : public Shareable, public std::vector<unsigned char> {
 public:
  ImageBuffer() = default;
  KORV_IMAGE_HANDLE_OPERATIONS(ImageBuffer)

  int getData(unsigned char* destination, int* size) const;
  int getPixels(void** pixels);
  int copyTo(ImageBuffer* target) const;
  int copyTo(korvImageBuffer* target) const;
};

// Copies count bytes to a caller's buffer: the size always receives the count, -1 when the
// given size is too small, nothing to copy for a count of 0.
int copyBytesOut(const unsigned char* bytes, std::size_t count, unsigned char* destination, int* size);

}  // namespace korvImageCpp
