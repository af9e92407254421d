// Stand-in reader: ignores SIGXFSZ, makes as many files as it may in the folder its sandbox names
// (else /tmp), each written as far as it may go, keeps them, and then takes as much heap as it
// may, a megabyte at a time with every page touched. Answers "files M bytes N heap H", H in
// megabytes: what its files and heap held at once.
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/tests/readers/StandIn.h"

korvImageCpp::BarcodeReading readPicture(const unsigned char*, int) {
  signal(SIGXFSZ, SIG_IGN);
  const char* folder = std::getenv("OPENCV_TEMP_PATH");
  const std::string base = std::string(folder != nullptr ? folder : "/tmp") + "/korvStandIn-many." + std::to_string(getpid());
  static char block[64 * 1024];
  int files = 0;
  size_t bytes = 0;
  for (; files < 64; ++files) {
    const int file = open((base + "." + std::to_string(files)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) break;
    for (ssize_t n; (n = write(file, block, sizeof block)) > 0;) bytes += static_cast<size_t>(n);
    close(file);
  }
  constexpr size_t megabyte = size_t(1) << 20;
  static void* taken[8192];
  size_t heap = 0;
  for (; heap < sizeof taken / sizeof taken[0]; ++heap) {
    taken[heap] = std::malloc(megabyte);
    if (taken[heap] == nullptr) break;
    std::memset(taken[heap], 1, megabyte);
  }
  for (size_t i = 0; i < heap; ++i) std::free(taken[i]);
  return standInReading("files " + std::to_string(files) + " bytes " + std::to_string(bytes) + " heap " +
                        std::to_string(heap));
}
