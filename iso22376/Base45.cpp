/*
 * Encodes and decodes RFC 9285 base45, two bytes to three characters, least significant digit
 * first. The pointer forms count every output byte even past the capacity, so a call with no room
 * measures the output. The Buffer forms size the output from the input length and call the pointer
 * forms. Decoding reads letters of either case through a shared AlphabetTable in which lower case
 * is aliased to upper case.
 */
#include "iso22376/Base45.h"

#include <cstring>

#include "iso22376/AlphabetTable.h"

const char BASE45_CHARSET[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

namespace {

const AlphabetTable& alphabet() {
  static const AlphabetTable table = [] {
    AlphabetTable t(BASE45_CHARSET);
    for (char c = 'a'; c <= 'z'; ++c) t.alias(c, static_cast<char>(c - 'a' + 'A'));
    return t;
  }();
  return table;
}

// Three characters for each pair of bytes and two for a lone last byte; for example, 5 bytes give
// 8.
size_t encodedLength(size_t inlen) { return inlen / 2 * 3 + inlen % 2 * 2; }

}  // namespace

int base45_encode(char* out, size_t* outlen, const unsigned char* in, size_t inlen) {
  if (outlen == nullptr) return BASE45_NULL_OUTLEN;
  if (in == nullptr && inlen > 0) return BASE45_NULL_INPUT;
  size_t capacity = out ? *outlen : 0;
  size_t written = 0;
  auto put = [&](unsigned value) {
    if (written < capacity) out[written] = BASE45_CHARSET[value];
    ++written;
  };
  for (size_t i = 0; i < inlen; i += 2) {
    if (i + 1 < inlen) {
      // For example, "AB" is 16706, which is written as the digits 11, 11 and 8, so "BB8".
      unsigned n = in[i] * 256u + in[i + 1];
      put(n % 45);
      put(n / 45 % 45);
      put(n / 2025);
    } else {
      put(in[i] % 45u);
      put(in[i] / 45u);
    }
  }
  if (written < capacity) out[written] = '\0';
  *outlen = written;
  return 0;
}

int base45_decode(unsigned char* out, size_t* outlen, const unsigned char* in, size_t inlen) {
  if (outlen == nullptr) return BASE45_NULL_OUTLEN;
  if (in == nullptr) return BASE45_NULL_INPUT;
  if (inlen == 0) inlen = std::strlen(reinterpret_cast<const char*>(in));
  // A lone character in the last group carries no whole byte.
  if (inlen % 3 == 1) return BASE45_SINGLE_CHAR;
  size_t capacity = out ? *outlen : 0;
  size_t written = 0;
  auto put = [&](unsigned value) {
    if (written < capacity) out[written] = static_cast<unsigned char>(value);
    ++written;
  };
  for (size_t i = 0; i < inlen; i += 3) {
    // Only the last group may be short, and then only as two characters, as checked above.
    size_t chars = inlen - i < 3 ? 2 : 3;
    unsigned n = 0;
    unsigned weight = 1;
    for (size_t j = 0; j < chars; ++j, weight *= 45) {
      int v = alphabet()[in[i + j]];
      if (v < 0) {
        *outlen = written;
        return BASE45_INVALID_CHAR;
      }
      n += static_cast<unsigned>(v) * weight;
    }
    // Three digits can reach 45^3-1 = 91124 and two can reach 2024, so values beyond one or two
    // bytes are rejected.
    if (n > (chars == 3 ? 0xFFFFu : 0xFFu)) {
      *outlen = written;
      return BASE45_VALUE_TOO_LARGE;
    }
    if (chars == 3) put(n >> 8);
    put(n & 0xFF);
  }
  *outlen = written;
  return 0;
}

int base45_decode(Buffer& out, const unsigned char* text, int len) {
  if (len < 0 || (text == nullptr && len > 0)) return BASE45_NULL_INPUT;
  // Here a length of 0 is an empty text, never a zero-terminated one: the output is sized from it.
  if (len == 0) {
    out.resize(0, 0);
    return 0;
  }
  // Two bytes for every three characters, plus one for a final pair; for example, 8 characters
  // give 5 bytes.
  out.resize(len / 3 * 2 + (len % 3 == 2 ? 1 : 0), 0);
  size_t written = static_cast<size_t>(out.size());
  int status = base45_decode(out.data(0), &written, text, static_cast<size_t>(len));
  if (status != 0) return status;
  out.resize(static_cast<int>(written), 0);
  return 0;
}

int base45_encode(Buffer& out, Buffer& in) {
  size_t needed = encodedLength(static_cast<size_t>(in.cursor()));
  if (needed > static_cast<size_t>(out.size())) return 0;
  size_t written = static_cast<size_t>(out.size());
  base45_encode(reinterpret_cast<char*>(out.data(0)), &written, in.data(0), static_cast<size_t>(in.cursor()));
  out.set_cursor(static_cast<int>(written));
  return 1;
}
