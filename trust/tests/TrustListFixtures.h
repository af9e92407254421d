// Hand-written trust lists of trust/tests/data and checks on the log the readers write.
#pragma once

#include <string>

#include "core/Utils.h"
#include "iso22376/Log.h"

namespace korvTest {

inline std::string listFixture(const char* name) {
  return readTextFile((std::string(KORV_TEST_DATA_DIR) + "/" + name).c_str());
}

inline bool logHoldsError(const Iso22376::Log& log, int code, const std::string& message) {
  for (const Iso22376::LogItem& item : log.items) {
    if (item.type == Iso22376::LogError && item.code == code && item.message == message) return true;
  }
  return false;
}

}  // namespace korvTest
