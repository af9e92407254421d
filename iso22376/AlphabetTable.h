// Reverse look-up of a text codec's alphabet: byte value to digit value, -1 when not in it.
#pragma once

#include <array>

class AlphabetTable {
 public:
  explicit AlphabetTable(const char* alphabet) {
    values_.fill(-1);
    for (int i = 0; alphabet[i] != '\0'; ++i) values_[static_cast<unsigned char>(alphabet[i])] = i;
  }
  // Makes the byte `alias` stand for the same value as `original`.
  void alias(char alias, char original) {
    values_[static_cast<unsigned char>(alias)] = values_[static_cast<unsigned char>(original)];
  }
  int operator[](unsigned char c) const { return values_[c]; }

 private:
  std::array<int, 256> values_;
};
