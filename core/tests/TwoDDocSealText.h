// Pieces of 2D-Doc seal texts written by the tests.
#pragma once

#include <string>

// Each byte of text as two upper-case hexadecimal digits.
inline std::string hexText(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// A Tunisian element: identifier, value length and value, each byte as two hexadecimal digits.
inline std::string tunisianElement(const std::string& id, const std::string& value) {
  return hexText(id + std::string(1, static_cast<char>(value.size())) + value);
}
