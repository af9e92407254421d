/*
 * Encodes and decodes RFC 4648 base32, five bytes to eight characters. Decoding looks characters
 * up in a shared AlphabetTable and checks each group's padding and character count. The Buffer and
 * string forms pad the text with '=' to whole groups and size the output at five bytes per group.
 * They then decode through base32_decode_ctx and shrink the output to what it stored.
 */
#include "iso22376/Base32.h"

#include <cstdint>

#include "iso22376/AlphabetTable.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

const AlphabetTable& alphabet() {
  static const AlphabetTable table(kAlphabet);
  return table;
}

// Bytes carried by a group with this many characters before its padding; -1 when none can be.
int bytesForChars(int chars) {
  // Only these counts end exactly on a byte boundary; for example, 2 characters hold 10 bits,
  // which is one byte plus 2 padding bits.
  switch (chars) {
    case 2: return 1;
    case 4: return 2;
    case 5: return 3;
    case 7: return 4;
    case 8: return 5;
    default: return -1;
  }
}

// Rounds up to a multiple of 8; for example, 10 becomes 16.
size_t paddedLength(size_t len) { return (len + 7) / 8 * 8; }

}  // namespace

size_t base32_encode(const char* in, size_t inlen, char* out, size_t outlen) {
  size_t written = 0;
  for (size_t i = 0; i < inlen && written < outlen; i += 5) {
    size_t n = inlen - i < 5 ? inlen - i : 5;
    uint64_t group = 0;
    for (size_t j = 0; j < 5; ++j) group = (group << 8) | (j < n ? static_cast<unsigned char>(in[i + j]) : 0);
    // The number of data characters is ceil(8n/5); for example, n=2 gives 16 bits in 4 characters,
    // followed by four '='.
    size_t chars = (n * 8 + 4) / 5;
    for (size_t j = 0; j < 8 && written < outlen; ++j) {
      // The 40-bit group is read 5 bits at a time from the top, with shifts from 35 down to 0.
      out[written++] = j < chars ? kAlphabet[(group >> (35 - 5 * j)) & 0x1F] : '=';
    }
  }
  if (written < outlen) out[written] = '\0';
  return written;
}

bool base32_decode_ctx(base32_decode_context* /*ctx*/, const char* in, size_t inlen, char* out, size_t* outlen) {
  if (outlen == nullptr || (in == nullptr && inlen > 0) || (out == nullptr && *outlen > 0)) return false;
  size_t capacity = *outlen;
  size_t stored = 0;
  bool ok = inlen % 8 == 0;
  for (size_t i = 0; ok && i + 8 <= inlen; i += 8) {
    const unsigned char* g = reinterpret_cast<const unsigned char*>(in + i);
    int chars = 0;
    uint64_t group = 0;
    while (chars < 8 && alphabet()[g[chars]] >= 0) group = (group << 5) | alphabet()[g[chars++]];
    // After the first character outside the alphabet only '=' may follow, so padding in the middle
    // of a group, as in "AB=CDEFG", fails it.
    for (int j = chars; j < 8; ++j) ok = ok && g[j] == '=';
    int bytes = bytesForChars(chars);
    if (!ok || bytes < 0) {
      ok = false;
      break;
    }
    // Left-aligns the data bits in 40 bits so that byte j sits at shift 32 - 8j.
    group <<= 5 * (8 - chars);
    for (int j = 0; j < bytes; ++j) {
      // Bytes past the capacity are dropped, and this does not count as a failure.
      if (stored < capacity) out[stored++] = static_cast<char>((group >> (32 - 8 * j)) & 0xFF);
    }
  }
  *outlen = stored;
  return ok;
}

bool base32_decode(Buffer& out, const unsigned char* text, int len) {
  if (len < 0 || (text == nullptr && len > 0)) return false;
  std::string padded(reinterpret_cast<const char*>(text), static_cast<size_t>(len));
  padded.resize(paddedLength(padded.size()), '=');
  out.resize(static_cast<int>(padded.size() / 8 * 5), 0);
  size_t written = static_cast<size_t>(out.size());
  if (!base32_decode_ctx(nullptr, padded.data(), padded.size(), reinterpret_cast<char*>(out.data(0)), &written)) {
    return false;
  }
  out.resize(static_cast<int>(written), 0);
  return true;
}

bool base32_decode(std::string& text, std::string& out) {
  text.resize(paddedLength(text.size()), '=');
  out.assign(text.size() / 8 * 5, '\0');
  size_t written = out.size();
  if (!base32_decode_ctx(nullptr, text.data(), text.size(), &out[0], &written)) return false;
  out.resize(written);
  return true;
}

int base32_encode(Buffer& out, Buffer& in) {
  size_t written = base32_encode(reinterpret_cast<const char*>(in.data(0)), static_cast<size_t>(in.cursor()),
                                 reinterpret_cast<char*>(out.data(0)), static_cast<size_t>(out.size()));
  out.set_cursor(static_cast<int>(written));
  return 1;
}
