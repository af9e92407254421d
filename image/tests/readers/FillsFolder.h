// Stand-in reader: writes one file in the folder its sandbox names (else /tmp), a megabyte at a
// time, up to 2 GB, and answers "wrote N MB", or "no file (why)" when it may make none. The
// ceiling on its files must end it first.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/tests/readers/StandIn.h"

korvImageCpp::BarcodeReading readPicture(const unsigned char*, int) {
  const char* folder = std::getenv("OPENCV_TEMP_PATH");
  const std::string name = std::string(folder != nullptr ? folder : "/tmp") + "/korvStandIn-fill." + std::to_string(getpid());
  const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) return standInReading(std::string("no file (") + std::strerror(errno) + ")");
  static char megabyte[1 << 20];
  size_t written = 0;
  for (ssize_t n = 0; written < (size_t(2) << 30) && (n = write(file, megabyte, sizeof megabyte)) > 0;)
    written += static_cast<size_t>(n);
  return standInReading("wrote " + std::to_string(written >> 20) + " MB");
}
