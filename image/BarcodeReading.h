// Reads the barcodes of an encoded picture held in memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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
  Space,        // a file of the reader's grew past the temporary space its picture allows
  Deadline,     // not read within the wall-clock deadline; the reader was killed
  Outside,      // the reader was stopped from outside (a signal it was not sent by us)
  Unavailable,  // no reader could be started, or the settings of the readers are malformed
  Malformed,    // the reader's answer broke the message format
};

// Where a barcode lies in its picture: the upright rectangle around its corners, in pixels from
// the picture's top-left corner, within the picture.
struct BarcodeBox {
  int64_t left = 0;
  int64_t top = 0;
  int64_t width = 0;
  int64_t height = 0;
};

// One barcode read from a picture.
struct Barcode {
  std::vector<unsigned char> bytes;
  std::string format;       // barcode format name as zxing-cpp spells it
  std::string contentType;  // content type name as zxing-cpp spells it
  BarcodeBox box;
};

// The most barcodes one reading keeps: a page of labels, codes and the seal holds a few dozen.
constexpr size_t maxBarcodes = 64;

struct BarcodeReading {
  PictureCheck check;      // what the bytes showed before decoding (see checkPicture)
  bool isPicture = false;  // the bytes decoded as a picture
  std::string failure;     // the barcode library's message when it failed on the decoded picture
  bool found = false;      // a barcode was read; bytes, format and contentType are the first's
  std::vector<unsigned char> bytes;
  std::string format;       // barcode format name as zxing-cpp spells it
  std::string contentType;  // content type name as zxing-cpp spells it
  // Every valid barcode read (at most maxBarcodes): those of the whole picture in the order
  // zxing-cpp gives them, then those the searches for a seal and for further seals found (see
  // readFirstBarcodeInProcess); the first is the one above.
  std::vector<Barcode> barcodes;
  // The search for further seals ended before a reading gave no new seal: its share of the CPU
  // time ran out, or the barcodes reached maxBarcodes. The picture may hold seals not among them.
  bool searchCutShort = false;
  ReaderStop stop = ReaderStop::None;
  std::string stopReason;  // what stopped the reader, as a phrase for the log ("the picture needed ...")

  // Sets found, bytes, format and contentType from the first of barcodes.
  void takeFirstBarcode() {
    found = !barcodes.empty();
    if (!found) return;
    bytes = barcodes.front().bytes;
    format = barcodes.front().format;
    contentType = barcodes.front().contentType;
  }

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

// Decodes the picture as 8-bit grey (whatever depth and channels OpenCV keeps for its format; a
// picture with transparency composited over white) and reads it with zxing-cpp: every format,
// the reader's default options with EAN add-on symbols read; every valid result is kept, up to
// maxBarcodes, the first also as the reading's own bytes. zxing-cpp's search for several symbols
// misses some where many stand close (a sheet of QR codes in a grid, two seals side by side): when
// no barcode read bears a seal's marker, the picture is read again with the barcodes found blanked
// out, then in overlapping windows, halving in size, until one does or the windows come down to
// the size of the barcodes found. Once a seal is read, what the picture still shows beside the
// barcodes found is read again, them blanked out, as long as each reading adds a seal. Both end
// before a reading would take the picture's CPU time past half the reader's CPU ceiling (the
// search for further seals then says it was cut short). What zxing-cpp
// throws on a picture, running out of memory aside, ends the reading with its message. This is
// the reader program's work; it links OpenCV's codecs and zxing-cpp, which the library does not.
BarcodeReading readFirstBarcodeInProcess(const unsigned char* data, int size);

// The same, the searches ending before a reading would take the picture's CPU time past
// searchShare from the start of the reading.
BarcodeReading readFirstBarcodeInProcess(const unsigned char* data, int size, std::chrono::nanoseconds searchShare);

}  // namespace korvImageCpp
