// Test helper: the valid bytes of a buffer as a string.
#pragma once

#include <string>

#include "iso22376/Buffer.h"

inline std::string bufferText(const Buffer& b) {
  return b.size() ? std::string(reinterpret_cast<const char*>(b.data(0)), static_cast<size_t>(b.size())) : "";
}
