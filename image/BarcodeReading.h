// Reads the first barcode of an encoded picture held in memory.
#pragma once

#include <string>
#include <vector>

#include "image/PictureSize.h"

namespace korvImageCpp {

// Why a reader process ended a reading without an answer (see PictureReader.h).
enum class ReaderStop {
  None,
  Crashed,      // the barcode or picture library stopped on the picture (a fatal signal)
  Memory,       // the picture needed more than the memory ceiling
  Cpu,          // more than the CPU time ceiling
  Deadline,     // not read within the wall-clock deadline; the reader was killed
  Outside,      // the reader was stopped from outside (a signal it was not sent by us)
  Unavailable,  // no reader could be started, or the settings of the readers are malformed
  Malformed,    // the reader's answer broke the message format
};

struct BarcodeReading {
  PictureCheck check;      // what the bytes showed before decoding (see checkPicture)
  bool isPicture = false;  // the bytes decoded as a picture
  std::string failure;     // the barcode library's message when it failed on the decoded picture
  bool found = false;      // the first barcode read is valid; bytes, format and contentType are set
  std::vector<unsigned char> bytes;
  std::string format;       // barcode format name as zxing-cpp spells it
  std::string contentType;  // content type name as zxing-cpp spells it
  ReaderStop stop = ReaderStop::None;
  std::string stopReason;  // what stopped the reader, as a phrase for the log ("the picture needed ...")

  // A picture refused before decoding: its size unknown or out of bounds, or cut short.
  bool refused() const {
    return check.fault != PictureFault::None && check.fault != PictureFault::NotPicture;
  }
};

// Reads the picture in a reader process under the memory, CPU and wall-clock ceilings of
// readerLimits(): the result of readFirstBarcodeInProcess there, or stop and stopReason set when
// the reader did not answer. Bytes that are no picture, or a picture refused by checkPicture,
// never reach a reader. It never falls back to reading in the caller's process.
BarcodeReading readFirstBarcode(const unsigned char* data, int size);

// Decodes the picture as 8-bit grey (whatever depth and channels OpenCV keeps for its format)
// and reads it with zxing-cpp: every format, the reader's default options with EAN add-on
// symbols read; only the first result counts. What zxing-cpp
// throws on a picture, running out of memory aside, ends the reading with its message. This is
// the reader program's work; it links OpenCV's codecs and zxing-cpp, which the library does not.
BarcodeReading readFirstBarcodeInProcess(const unsigned char* data, int size);

}  // namespace korvImageCpp
