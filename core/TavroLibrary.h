// The library's version, as text and as numbers.
#pragma once

namespace korvTavroCpp {

struct LibVersion {
  int major;
  int minor;
  int build;
};

class TavroLibrary {
 public:
  TavroLibrary() = delete;

  // "major.minor.build" by the caller-buffer protocol.
  static int getVersion(char* buffer, int* size);
  static int getVersionEx(LibVersion* version);
};

}  // namespace korvTavroCpp
