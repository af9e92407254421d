// The size a picture declares in its own header, read before any decoder allocates pixels.
// A few bytes can announce a picture of billions of pixels; decoding it would cost gigabytes
// and seconds, so such a picture is refused on its header alone.
//
// Formats read: PNG, JPEG, BMP, GIF, WebP, TIFF (also BigTIFF), PNM (P1 to P6), PAM, PFM,
// JPEG 2000 (JP2 file and raw codestream), OpenEXR, Radiance HDR and Sun raster: the decoders
// that OpenCV's image codecs have, DICOM excepted. Only the fields that hold the size must be
// present: a header cut short after them still counts, so a truncated file cannot slip past.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvImageCpp {

// Largest picture, in pixels, that the seal object decodes.
constexpr int64_t maxPicturePixels = 50'000'000;

// Width and height that the picture's own header declares, read without decoding the picture.
// False when the bytes are not one of the known formats or the header is cut short. Both values
// lie between 0 and 2^32 - 1 (a larger declared value is reported as 2^32 - 1), so their
// product may not fit in 64 bits: compare with pictureExceedsBound.
bool readPictureSize(const unsigned char* data, size_t size, int64_t& width, int64_t& height);

// Whether width x height is above maxPicturePixels, without multiplying.
constexpr bool pictureExceedsBound(int64_t width, int64_t height) {
  return width > 0 && height > 0 && height > maxPicturePixels / width;
}

}  // namespace korvImageCpp
