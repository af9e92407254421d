// Alphabets of the text codecs: reverse look-up and the RFC 4648 group encoder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Encodes groups of GroupBytes bytes into characters of CharBits bits each, the last group padded
// with '='. Writes at most outlen characters, then a zero when there is room; returns the characters.
template <int GroupBytes, int CharBits>
size_t encodeRadixGroups(const char* alphabet, const char* in, size_t inlen, char* out, size_t outlen) {
  constexpr int kGroupBits = GroupBytes * 8;
  constexpr int kGroupChars = kGroupBits / CharBits;
  size_t written = 0;
  for (size_t i = 0; i < inlen && written < outlen; i += GroupBytes) {
    size_t n = inlen - i < GroupBytes ? inlen - i : GroupBytes;
    uint64_t group = 0;
    for (size_t j = 0; j < GroupBytes; ++j) group = group << 8 | (j < n ? static_cast<unsigned char>(in[i + j]) : 0);
    size_t chars = (n * 8 + CharBits - 1) / CharBits;
    for (size_t j = 0; j < kGroupChars && written < outlen; ++j) {
      int shift = kGroupBits - CharBits * static_cast<int>(j + 1);
      out[written++] = j < chars ? alphabet[(group >> shift) & ((1u << CharBits) - 1)] : '=';
    }
  }
  if (written < outlen) out[written] = '\0';
  return written;
}
