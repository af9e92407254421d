/*
 * Unrandomises a DataMatrix Base 256 segment by codeword position, reads its length from the first
 * one or two codewords and writes the bytes to the buffer.
 */
#include "iso22376/Base256.h"

namespace {

unsigned char unrandomise(unsigned char codeword, long long k) {
  // For example, k=1 gives 149 mod 255 + 1 = 150.
  long long pseudo = ((149 * k) % 255 + 255) % 255 + 1;
  return static_cast<unsigned char>((codeword - pseudo) & 0xFF);
}

}  // namespace

int base256_decode(Buffer& out, const unsigned char* data, int len, int position) {
  if (data == nullptr || len < 2) return 0;
  // Codeword data[i] stands at the 1-based position k = position + 1 + i.
  long long k0 = static_cast<long long>(position) + 1;
  int d0 = unrandomise(data[0], k0);
  int start = 1;
  int length;
  if (d0 == 0) {
    length = len - 1;
  } else if (d0 < 250) {
    length = d0;
  } else {
    // For example, d0=250 gives 250 plus the second codeword.
    length = 250 * (d0 - 249) + unrandomise(data[1], k0 + 1);
    start = 2;
  }
  if (length > len - start) return 0;
  out.resize(length, 0);
  for (int i = 0; i < length; ++i) out.write8(i, unrandomise(data[start + i], k0 + start + i));
  out.set_cursor(0);
  return length;
}
