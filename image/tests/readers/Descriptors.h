// Stand-in reader: answers, as its barcode, the descriptors it holds once its sandbox is entered
// ("0,1,2,3" for its standard streams and its channel), found without a path call.
#include <fcntl.h>

#include <string>

#include "image/tests/readers/StandIn.h"

korvImageCpp::BarcodeReading readPicture(const unsigned char*, int) {
  std::string held;
  for (int descriptor = 0; descriptor < 4096; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0) held += (held.empty() ? "" : ",") + std::to_string(descriptor);
  }
  return standInReading(held);
}
