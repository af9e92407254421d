// The raw bytes of the barcode in a picture, read as the seal reads a picture, for callers that
// want them without decoding or verifying a seal.
#pragma once

#include <vector>

#include "core/Shareable.h"

namespace korvTavroCpp {

class BarcodeReader;
using korvTavroBarcodeReader = HandleRecord<BarcodeReader>;

class BarcodeReader : public Shareable, public HandleOperations<BarcodeReader> {
 public:
  BarcodeReader() = default;
  ~BarcodeReader() override = default;

  // Reads the first barcode of the encoded picture; when it is valid its bytes replace the
  // output and found is true. Bytes that are no picture (none of the formats whose header the
  // picture check reads: PNG, JPEG, TIFF, WebP, JPEG 2000, BMP and a few more), no barcode or
  // an invalid first barcode give 0 with found false. -8009 with found false for a picture
  // refused before decoding: one whose size cannot be read from its header, or that declares
  // more than 50 million pixels, a tile or strip of more than 50 million pixels, more than 64
  // bits per pixel, more than 16384 JPEG 2000 tiles times components, or a part holding more
  // bytes than follow it; whose decoder would certainly need more than the reader's memory ceiling
  // (JPEG 2000 samples, palette planes, precincts and code-blocks; OpenEXR channels; JPEG
  // coefficients) or more work than its CPU ceiling allows (JPEG scans times blocks, JPEG 2000
  // precincts and code-blocks over all tiles); whose decoding cost cannot be read; and for a
  // picture the barcode library fails on. Either way the bytes of the last barcode found stay.
  // -8002 for a null data or found.
  // Every picture is searched for every barcode format.
  // Pictures are decoded and read in a reader process (image/PictureReader.h), under 560 MB of
  // data segment, 6 s of CPU time and 20 s of wall-clock time by default
  // (KORVTAVRO_READER_LIMITS). A reader that aborts, crashes, passes a ceiling, is killed or
  // cannot be started ends the reading with -8009 and found false; the caller's process goes on
  // and the next picture is read by a new reader.
  int decode(const unsigned char* data, int length, bool* found);
  // The bytes of the last barcode found, by the caller-buffer rule of bytes.
  int getOutputData(unsigned char* buffer, int* size) const;

 private:
  std::vector<unsigned char> output_;
};

}  // namespace korvTavroCpp
