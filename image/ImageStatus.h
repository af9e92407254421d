// Status codes of the image library; it has its own numbers, apart from the seal codes.
#pragma once

namespace korvImageCpp {
namespace Status {
enum Code : int {
  Success = 0,
  BufferTooSmall = -1,          // the size needed is written back
  NullHandle = -3001,           // also an image without pixels where some are needed
  InvalidArgument = -3002,
  NotDecodable = -3007,         // also a pixel format that cannot be converted as asked
  OpenCvException = -3010,
  RectangleNotAligned = -3011,
  PictureTooLarge = -3012,      // the picture declares more pixels, or larger ones, than are decoded,
                                // or its decoder would need more memory or work than is allowed
  PictureCutShort = -3013,      // a part of the picture declares more bytes than follow it
  PictureSizeUnknown = -3014,   // a picture whose size, or its decoder's cost, cannot be read
};
}  // namespace Status

// Writes a result through the caller's pointer; a null pointer is an invalid argument.
template <class T, class V>
int writeOut(T* out, V value) {
  if (!out) return Status::InvalidArgument;
  *out = static_cast<T>(value);
  return Status::Success;
}

}  // namespace korvImageCpp
