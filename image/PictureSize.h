// The size a picture declares in its own header, read before any decoder allocates pixels.
// A few bytes can announce a picture of billions of pixels; decoding it would cost gigabytes
// and seconds, so such a picture is refused on its header alone. For the same reason a PNG
// whose chunks declare more bytes than it holds is refused (checkPicture).
//
// Formats read: PNG, JPEG, BMP, GIF, WebP, TIFF (also BigTIFF), PNM (P1 to P6), PAM, PFM,
// JPEG 2000 (JP2 file and raw codestream), OpenEXR, Radiance HDR and Sun raster: the decoders
// that OpenCV's image codecs have, DICOM excepted. Only the fields that hold the size must be
// present: a header cut short after them still counts, so a truncated file cannot slip past.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvImageCpp {

// Largest picture, in pixels, that the image library decodes.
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

// What a picture's bytes show wrong before any decoder sees them.
enum class PictureFault {
  None,
  TooLarge,  // the header declares more than maxPicturePixels
  CutShort,  // a PNG chunk declares more bytes than follow it
};

struct PictureCheck {
  PictureFault fault = PictureFault::None;
  int64_t width = 0;  // as the header declares them, when it is read (see readPictureSize)
  int64_t height = 0;
  char chunkType[5] = {};    // the chunk cut short, its letters ('?' for any other byte)
  uint64_t chunkLength = 0;  // the data length it declares
  uint64_t bytesAfterType = 0;  // what follows its type: room for data and CRC, too little
};

// The checks every encoded picture passes before it is decoded: the declared size against
// maxPicturePixels, then, for a PNG, a walk over its chunks from the signature to IEND or to the
// end of the bytes. libpng allocates a chunk's declared length (up to 2 GB) before it finds the
// bytes missing, so a chunk whose length, type, data and CRC do not fit in the bytes left is
// refused. One pass over the chunk headers; nothing is allocated.
PictureCheck checkPicture(const unsigned char* data, size_t size);

}  // namespace korvImageCpp
