// Reads the first barcode of an encoded picture held in memory.
#pragma once

#include <string>
#include <vector>

#include "image/PictureSize.h"

namespace korvImageCpp {

struct BarcodeReading {
  PictureCheck check;      // what the bytes showed before decoding (see checkPicture)
  bool isPicture = false;  // the bytes decoded as a picture
  std::string failure;     // the barcode library's message when it failed on the decoded picture
  std::string warning;     // what the search left out, and why; empty when it read every format
  bool found = false;      // the first barcode read is valid; bytes, format and contentType are set
  std::vector<unsigned char> bytes;
  std::string format;       // barcode format name as zxing-cpp spells it
  std::string contentType;  // content type name as zxing-cpp spells it

  // A picture refused before decoding: its size unknown or out of bounds, or cut short.
  bool refused() const {
    return check.fault != PictureFault::None && check.fault != PictureFault::NotPicture;
  }
};

// Decodes the picture as 8-bit grey (whatever depth and channels OpenCV keeps for its format)
// and reads it with zxing-cpp: every format, the reader's default options with EAN add-on
// symbols read; only the first result counts. A picture with more QR finder patterns than
// kMaxQrFinderPatterns is not searched for QR codes, and one with more than
// kMaxMicroQrFinderPatterns not for Micro QR codes either (warning says so). What zxing-cpp
// throws on a picture, running out of memory aside, ends the reading with its message.
BarcodeReading readFirstBarcode(const unsigned char* data, int size);

}  // namespace korvImageCpp
