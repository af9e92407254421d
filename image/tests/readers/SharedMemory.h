// Stand-in reader: maps shared memory, 16 MB at a time and every page touched, up to 2 GB; when all
// of it was had, it answers the barcode "past the ceiling". The memory ceiling must stop it first.
#include "image/tests/readers/StandIn.h"

korvImageCpp::BarcodeReading readPicture(const unsigned char*, int) {
  constexpr size_t chunk = size_t(16) << 20;
  for (size_t mapped = 0; mapped < (size_t(2) << 30); mapped += chunk) {
    void* memory = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    std::memset(memory, 1, chunk);
  }
  return standInReading("past the ceiling");
}
