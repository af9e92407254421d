/*
 * Reports the fixed library version, either as text through the caller-buffer helper or as the
 * numbers themselves.
 */
#include "core/TavroLibrary.h"

#include <string>

#include "core/Utils.h"

namespace korvTavroCpp {

namespace {

constexpr LibVersion kVersion{1, 52, 0};

}  // namespace

int TavroLibrary::getVersion(char* buffer, int* size) {
  // Built once on the first call; for {1, 52, 0} the text is "1.52.0".
  static const std::string text = std::to_string(kVersion.major) + "." + std::to_string(kVersion.minor) + "." +
                                  std::to_string(kVersion.build);
  return getCodegenApiString(text, buffer, size);
}

int TavroLibrary::getVersionEx(LibVersion* version) { return getCodegenApiValue(version, kVersion); }

}  // namespace korvTavroCpp
