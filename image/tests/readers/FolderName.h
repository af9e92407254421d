// Stand-in reader: answers, as its barcode, the private folder it was given as its sandbox named
// it (OPENCV_TEMP_PATH), or "none".
#include <cstdlib>

#include "image/tests/readers/StandIn.h"

korvImageCpp::BarcodeReading readPicture(const unsigned char*, int) {
  const char* folder = std::getenv("OPENCV_TEMP_PATH");
  return standInReading(folder != nullptr ? folder : "none");
}
