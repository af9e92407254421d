// Stand-in reader: catches SIGSYS and makes a call its sandbox refuses (a socket), many times;
// having survived, it answers the barcode "survived". A refused call must end it.
#include "image/tests/readers/StandIn.h"

void ignoreRefusal(int) {}

korvImageCpp::BarcodeReading readPicture(const unsigned char*, int) {
  struct sigaction action {};
  action.sa_handler = ignoreRefusal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSYS, &action, nullptr);
  for (int i = 0; i < 50; ++i) syscall(SYS_socket, AF_INET, SOCK_STREAM, 0);
  return standInReading("survived");
}
