#include "capi/BarcodeReader.h"

#include "core/Utils.h"
#include "image/BarcodeReading.h"

namespace korvTavroCpp {

int BarcodeReader::decode(const unsigned char* data, int length, bool* found) {
  if (data == nullptr || found == nullptr) return InvalidParameter;
  // The seal's own picture path, so that both read a picture with the same options.
  korvImageCpp::BarcodeReading reading = korvImageCpp::readFirstBarcode(data, length);
  *found = reading.found;
  if (reading.refused() || reading.stop != korvImageCpp::ReaderStop::None || !reading.failure.empty())
    return InvalidInputFormat;
  if (reading.found) output_.swap(reading.bytes);
  return Success;
}

int BarcodeReader::getOutputData(unsigned char* buffer, int* size) const {
  return getCodegenApiBinary(output_, buffer, size);
}

}  // namespace korvTavroCpp
