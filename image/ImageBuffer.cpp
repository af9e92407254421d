/*
 * Hands a buffer's bytes to callers in three ways: a sized copy into their memory through
 * copyBytesOut, a pointer to its own storage, or a copy into another buffer.
 */
#include "image/ImageBuffer.h"

#include <climits>
#include <cstring>

namespace korvImageCpp {

int copyBytesOut(const unsigned char* bytes, size_t count, unsigned char* destination, int* size) {
  if (!size) return Status::InvalidArgument;
  if (count > static_cast<size_t>(INT_MAX)) return Status::InvalidArgument;
  const int needed = static_cast<int>(count);
  // A size that is too small gets the count written back, so a caller can ask once, allocate, and
  // ask again. For example, 10 bytes with *size 4 sets *size to 10.
  if (*size < needed) {
    *size = needed;
    return Status::BufferTooSmall;
  }
  *size = needed;
  // Checked only after the size, so a null destination passes when there is nothing to copy.
  if (needed == 0) return Status::Success;
  if (!destination) return Status::InvalidArgument;
  std::memcpy(destination, bytes, count);
  return Status::Success;
}

int ImageBuffer::getData(unsigned char* destination, int* size) const {
  return copyBytesOut(data(), this->size(), destination, size);
}

int ImageBuffer::getPixels(void** pixels) {
  if (!pixels) return Status::NullHandle;
  *pixels = data();
  return Status::Success;
}

int ImageBuffer::copyTo(ImageBuffer* target) const {
  if (!target) return Status::InvalidArgument;
  // Copying onto itself is skipped, since assign would otherwise read a range it is replacing.
  if (target != this) target->assign(begin(), end());
  return Status::Success;
}

int ImageBuffer::copyTo(korvImageBuffer* target) const { return copyTo(handle::objectOf(target)); }

}  // namespace korvImageCpp
