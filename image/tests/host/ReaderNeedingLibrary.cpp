// A picture reader that needs a library found only through LD_LIBRARY_PATH: once loaded, it
// becomes the real reader.
#include <unistd.h>

int korvReaderStubMark();

int main(int, char** argv) {
  if (korvReaderStubMark() != 42) return 3;
  execv(KORV_REAL_READER, argv);
  return 126;
}
