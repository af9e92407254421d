// Stand-in reader: it would read every picture it is given, its first as the reader reads it and
// every later one as the barcode "second picture". A host that gives a reader a second picture
// shows that text.
#include "image/tests/readers/StandIn.h"

korvImageCpp::BarcodeReading readPicture(const unsigned char* data, int size) {
  const auto answer = [](const korvImageCpp::BarcodeReading& reading) {
    const std::vector<unsigned char> message = protocol::framed(protocol::readingAnswer(reading, maxText));
    if (!sendAll(message.data(), message.size())) _exit(0);
  };
  answer(korvImageCpp::readFirstBarcodeInProcess(data, size));
  for (;;) {
    Request request;
    if (!receive(request)) _exit(0);
    close(request.file);
    answer(standInReading("second picture"));
  }
}
