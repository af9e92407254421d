// What a picture declares in its own header, read before any decoder allocates pixels, and the
// check that decides whether the picture is decoded at all.
//
// A few bytes can announce a picture of billions of pixels, tiles larger than the picture, or
// hundreds of bytes per pixel; decoding them would cost gigabytes and seconds. So a picture is
// decoded only when a reader below recognises its format by its signature and reads from its
// header a size within the bounds; bytes that no reader recognises are not a picture and reach
// no decoder; a recognised picture whose size cannot be read is refused (checkPicture).
//
// Formats read: PNG, JPEG, BMP, GIF, WebP, TIFF (also BigTIFF), PNM (P1 to P6), PAM, PFM,
// JPEG 2000 (JP2 file and raw codestream), OpenEXR and Sun raster. OpenCV's image codecs also
// answer to Radiance HDR (read through a temporary file that a damaged picture leaves open),
// DICOM (GDCM stops the process on an assertion for some damaged files) and, through GDAL, NITF
// and DTED: none of them is measured here, so they are not pictures. Each header is read the way
// its decoder reads it (JPEG as libjpeg, TIFF as libtiff, PNM as OpenCV, JPEG 2000 as OpenJPEG),
// so that a header the decoder accepts is not misread here. Only the fields that hold what is
// bounded must be present: a file cut short after them still counts, so a truncated file cannot
// slip past.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/PictureReader.h"

namespace korvImageCpp {

// Largest picture, in pixels, that the image library decodes; also the largest TIFF tile or
// strip, which the decoder allocates whole whatever the picture's size.
constexpr int64_t maxPicturePixels = 50'000'000;
// Largest pixel, in bits, as a header declares it (samples or components times bits per
// sample): four samples of 16 bits. No barcode picture needs more.
constexpr int64_t maxBitsPerPixel = 64;
// Largest JPEG 2000 tile count times component count: OpenJPEG allocates its coding parameters
// for every component of every tile before it decodes anything (about 7 KB each), so a codestream
// of a hundred bytes can declare tiles of one pixel and cost gigabytes.
constexpr int64_t maxTileComponents = 16384;

// The ceilings under which a reader process decodes a picture and searches it for barcodes: its
// data segment and its CPU time for one picture. The estimates of what a decoder will cost refuse
// early only what would certainly pass them; the ceilings themselves are the bound.
struct ReaderCeilings {
  int64_t memoryBytes;
  int64_t cpuSeconds;
};
// A reader's memory ceiling is given in megabytes of 1,048,576 bytes.
constexpr ReaderCeilings readerCeilingsOf(int64_t megabytes, int64_t cpuSeconds) {
  return {megabytes << 20, cpuSeconds};
}
constexpr ReaderCeilings defaultReaderCeilings = readerCeilingsOf(defaultReaderMegabytes, defaultReaderCpuSeconds);

// The ceilings the checks below hold estimates against: the defaults until set from the reader's
// configured limits (readerLimits() in the caller, the reader's arguments in the reader).
ReaderCeilings readerCeilings();
void setReaderCeilings(const ReaderCeilings& ceilings);

// What a decoder certainly needs and does is counted from below (see DecoderCost.h); it is held
// against these budgets, which follow the ceilings.
//
// Memory: what the decoder allocates for the picture, with the reader's own needs left out, is
// held against the whole data ceiling.
constexpr int64_t decoderMemoryBudget(const ReaderCeilings& c) { return c.memoryBytes; }
// JPEG decoding work, in blocks of 8 x 8 samples summed over the scans: libjpeg walks every block
// of a scan's components in every scan, one without data included. The fastest measured, 5 ns a
// block (scans without data over a picture whose coefficients stay in the cache; 9 ns at
// 7000 x 7000), taken twice faster still.
constexpr int64_t kFastestBlockScansPerSecond = 2 * 200'000'000;
constexpr int64_t jpegBlockScanBudget(const ReaderCeilings& c) { return c.cpuSeconds * kFastestBlockScansPerSecond; }
// JPEG 2000 precincts and code-blocks set up over all tiles, in bytes: the fastest measured,
// 350 MB a second, taken as 400 and twice faster still.
constexpr int64_t kFastestWorkBytesPerSecond = 2 * int64_t(400'000'000);
constexpr int64_t decoderWorkBudget(const ReaderCeilings& c) { return c.cpuSeconds * kFastestWorkBytesPerSecond; }

// What a picture's header declares. Every number lies between 0 and 2^32 - 1 (a larger declared
// value is kept as 2^32 - 1), so that products of two fit in 64 bits.
struct PictureHeader {
  const char* format = nullptr;  // the format whose signature the bytes carry; null for none
  bool sizeRead = false;         // width and height were read (either may still be 0)
  int64_t width = 0;
  int64_t height = 0;
  // Where the header gives them (TIFF, JPEG, JPEG 2000); 0 otherwise.
  int64_t bitsPerPixel = 0;
  // TIFF: the block the decoder allocates at once, a tile or a strip of the picture's width.
  bool tiled = false;
  int64_t blockWidth = 0;
  int64_t blockHeight = 0;
  // JPEG 2000: the tiles of the grid and the components of each.
  int64_t tiles = 0;
  int64_t components = 0;
  // A picture with transparency (PNG of colour type 4 or 6, or with a tRNS chunk on a palette or
  // colour picture; WebP with alpha) is decoded with its channels, then composited over white:
  // the bytes of one pixel so decoded (4 channels of its sample size). 0 for a picture decoded
  // straight to grey.
  int64_t alphaPixelBytes = 0;
  // What decoding certainly costs, counted by checkPicture from the header and the marker
  // segments or attributes after it; 0 where not counted.
  int64_t decoderBytes = 0;          // what the decoder allocates at the least
  const char* decoderUse = nullptr;  // what most of it holds, as a phrase ("32-bit samples")
  int64_t decoderWork = 0;           // JPEG: blocks summed over the scans; JPEG 2000: bytes of
                                     // precincts and code-blocks set up, summed over the tiles
  const char* decoderWorkUse = nullptr;  // what those bytes are, as a phrase
  int64_t scans = 0;                 // JPEG: the scans (SOS markers) libjpeg reads
  int64_t blocks = 0;                // JPEG: the blocks of all components in one pass
};

// Reads the header without decoding the picture. A null pointer is no picture.
PictureHeader readPictureHeader(const unsigned char* data, size_t size);

// Whether width x height is above maxPicturePixels, without multiplying.
constexpr bool pictureExceedsBound(int64_t width, int64_t height) {
  return width > 0 && height > 0 && height > maxPicturePixels / width;
}

// What decides a picture's fate before any decoder sees it.
enum class PictureFault {
  None,           // a picture whose size is read and within the bounds: it may be decoded
  NotPicture,     // no reader recognises the bytes: they go to no decoder
  SizeUnknown,    // a format recognised, but no size read from it, or a width or height of 0
  TooLarge,       // more than maxPicturePixels
  BlockTooLarge,  // a TIFF tile or strip of more than maxPicturePixels
  TooManyBits,    // more than maxBitsPerPixel
  TooManyTiles,   // JPEG 2000 tiles times components above maxTileComponents
  Unmeasured,     // what the decoder will cost cannot be read: a marker segment running past the
                  // bytes, a tile-part walk that loses its place, a layout no estimate covers
  TooMuchMemory,  // what the decoder certainly allocates above decoderMemoryBudget
  TooMuchWork,    // JPEG scans times blocks above jpegBlockScanBudget; JPEG 2000 precincts and
                  // code-blocks summed over the tiles above decoderWorkBudget
  CutShort,       // a PNG chunk declares more bytes than follow it
};

struct PictureCheck {
  PictureFault fault = PictureFault::NotPicture;
  PictureHeader header;         // as far as it was read
  char chunkType[5] = {};       // the chunk cut short, its letters ('?' for any other byte)
  uint64_t chunkLength = 0;     // the data length it declares
  uint64_t bytesAfterType = 0;  // what follows its type: room for data and CRC, too little
};

// The checks every encoded picture passes before it is decoded: the signatures of formats that
// are never decoded, the header read by readPictureHeader and held against the bounds above,
// what its decoder will certainly allocate and do (DecoderCost.h) held against the budgets of
// the current ceilings, then,
// for a PNG, a walk over its chunks from the signature to IEND or to the end of the bytes.
// libpng allocates a chunk's declared length (up to 2 GB) before it finds the bytes missing, so
// a chunk whose length, type, data and CRC do not fit in the bytes left is refused. A few passes
// over the headers; nothing is allocated but the places of a JPEG 2000 codestream's coding style
// markers.
PictureCheck checkPicture(const unsigned char* data, size_t size);

}  // namespace korvImageCpp
