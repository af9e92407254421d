// Reading the test fixtures of this folder.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string readFixture(const char* name) {
  std::ifstream in(std::string(KORV_TEST_DATA_DIR "/") + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
