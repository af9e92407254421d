/*
 * Encodes and decodes RFC 4648 base64, three bytes to four characters. The decoder collects
 * characters into a base64_decode_context, decodes each full group with decodeGroup and keeps a
 * partial group in the context between calls; a call made without a context rejects any leftover
 * characters. The whole-text forms run decodeWhole, which closes a partial last group by feeding
 * '=' through the same context. The alloc forms size their malloc storage from the length
 * formulas.
 */
#include "iso22376/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "iso22376/AlphabetTable.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const AlphabetTable& alphabet() {
  static const AlphabetTable table(kAlphabet);
  return table;
}

size_t encodedLength(size_t inlen) { return (inlen + 2) / 3 * 4; }
// At most three bytes for every four characters, rounding up; for example, 6 characters allow 6
// bytes.
size_t decodedCapacity(size_t inlen) { return (inlen + 3) / 4 * 3; }

// Decodes one group of four characters; returns the number of bytes (0 for an invalid group).
int decodeGroup(const char* g, unsigned char bytes[3]) {
  int v[4];
  for (int i = 0; i < 4; ++i) v[i] = alphabet()[static_cast<unsigned char>(g[i])];
  // The first two characters must always be data, so padding can start only at the third.
  if (v[0] < 0 || v[1] < 0) return 0;
  bytes[0] = static_cast<unsigned char>(v[0] << 2 | v[1] >> 4);
  // Two pad characters end a one-byte group; '=' in the third place followed by data in the fourth
  // fails.
  if (g[2] == '=') return g[3] == '=' ? 1 : 0;
  if (v[2] < 0) return 0;
  bytes[1] = static_cast<unsigned char>((v[1] & 0x0F) << 4 | v[2] >> 2);
  if (g[3] == '=') return 2;
  if (v[3] < 0) return 0;
  bytes[2] = static_cast<unsigned char>((v[2] & 0x03) << 6 | v[3]);
  return 3;
}

// Decodes a whole text into out (capacity bytes); a group left unfinished at the end is
// completed with '=', so padding follows the characters actually decoded.
bool decodeWhole(const unsigned char* text, size_t len, unsigned char* out, size_t capacity, size_t* written) {
  base64_decode_context ctx;
  base64_decode_ctx_init(&ctx);
  char* dst = reinterpret_cast<char*>(out);
  *written = capacity;
  bool ok = base64_decode_ctx(&ctx, reinterpret_cast<const char*>(text), len, dst, written);
  // ctx.i characters remain, so 4 - ctx.i pad characters complete the group; for example, 2
  // leftover characters take '=='.
  if (ok && ctx.i > 0) {
    size_t more = capacity - *written;
    ok = base64_decode_ctx(&ctx, "===", static_cast<size_t>(4 - ctx.i), dst + *written, &more);
    *written += more;
  }
  return ok;
}

}  // namespace

void base64_encode(const char* in, size_t inlen, char* out, size_t outlen) {
  size_t written = 0;
  for (size_t i = 0; i < inlen && written < outlen; i += 3) {
    size_t n = inlen - i < 3 ? inlen - i : 3;
    uint32_t group = 0;
    for (size_t j = 0; j < 3; ++j) group = group << 8 | (j < n ? static_cast<unsigned char>(in[i + j]) : 0);
    for (size_t j = 0; j < 4 && written < outlen; ++j) {
      // A byte count of n gives n+1 data characters; for example, n=1 writes two characters and
      // then '=='.
      out[written++] = j <= n ? kAlphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  if (written < outlen) out[written] = '\0';
}

size_t base64_encode_alloc(const char* in, size_t inlen, char** out) {
  // This is the largest input whose length (inlen+2)/3*4, plus the terminating zero, still fits in
  // size_t.
  if (inlen > (SIZE_MAX - 1) / 4 * 3 - 2) {
    *out = nullptr;
    return 0;
  }
  size_t outlen = encodedLength(inlen);
  *out = static_cast<char*>(std::malloc(outlen + 1));
  // When malloc fails, the length is still returned and *out is null.
  if (*out != nullptr) base64_encode(in, inlen, *out, outlen + 1);
  return outlen;
}

bool isbase64(char ch) { return alphabet()[static_cast<unsigned char>(ch)] >= 0; }

void base64_decode_ctx_init(base64_decode_context* ctx) { ctx->i = 0; }

bool base64_decode_ctx(base64_decode_context* ctx, const char* in, size_t inlen, char* out, size_t* outlen) {
  if (outlen == nullptr) return false;
  if ((in == nullptr && inlen > 0) || (out == nullptr && *outlen > 0)) {
    *outlen = 0;
    return false;
  }
  base64_decode_context local;
  bool withContext = ctx != nullptr;
  if (!withContext) {
    base64_decode_ctx_init(&local);
    ctx = &local;
  }
  size_t capacity = *outlen;
  size_t stored = 0;
  for (size_t k = 0; k < inlen; ++k) {
    char c = in[k];
    // At a group boundary, bytes from 0x80 upward are negative as signed char and so are skipped
    // as well.
    if (ctx->i == 0 ? static_cast<signed char>(c) <= 0x20 : c == '\n') continue;
    ctx->buf[ctx->i++] = c;
    if (ctx->i < 4) continue;
    ctx->i = 0;
    unsigned char bytes[3];
    // The counter is reset before decoding, so a failed group leaves the context empty.
    int n = decodeGroup(ctx->buf, bytes);
    if (n == 0) {
      *outlen = stored;
      return false;
    }
    // Bytes past the capacity are dropped, and this does not count as a failure.
    for (int j = 0; j < n && stored < capacity; ++j) out[stored++] = static_cast<char>(bytes[j]);
  }
  *outlen = stored;
  // A caller's context keeps the leftover characters for its next call; the local context cannot,
  // so a leftover fails.
  return withContext || ctx->i == 0;
}

bool base64_decode_alloc_ctx(base64_decode_context* ctx, const char* in, size_t inlen, char** out, size_t* outlen) {
  // Characters pending in the context add at most one group.
  size_t capacity = decodedCapacity(inlen) + 3;
  *out = static_cast<char*>(std::malloc(capacity));
  if (*out == nullptr) return false;
  size_t written = capacity;
  if (!base64_decode_ctx(ctx, in, inlen, *out, &written)) {
    std::free(*out);
    *out = nullptr;
    return false;
  }
  if (outlen != nullptr) *outlen = written;
  return true;
}

bool base64_decode(Buffer& out, const unsigned char* text, int len) {
  if (len < 0 || (text == nullptr && len > 0)) return false;
  int start = out.cursor();
  size_t capacity = decodedCapacity(static_cast<size_t>(len));
  // Guards the int sum start + capacity that is used in the resize.
  if (capacity > static_cast<size_t>(INT32_MAX - start)) return false;
  out.resize(start + static_cast<int>(capacity), 0);
  if (capacity == 0) return true;
  size_t written = 0;
  if (!decodeWhole(text, static_cast<size_t>(len), out.data(start), capacity, &written)) return false;
  out.resize(start + static_cast<int>(written), 0);
  return true;
}

bool base64_decode(std::vector<unsigned char>& out, const char* text) {
  if (text == nullptr) return false;
  size_t len = std::strlen(text);
  out.assign(decodedCapacity(len), 0);
  size_t written = 0;
  if (!decodeWhole(reinterpret_cast<const unsigned char*>(text), len, out.data(), out.size(), &written)) return false;
  out.resize(written);
  return true;
}

int base64_encode(std::string& text, const unsigned char* data, int len) {
  if (len < 0 || (data == nullptr && len > 0)) return 0;
  size_t old = text.size();
  size_t chars = encodedLength(static_cast<size_t>(len));
  text.resize(old + chars);
  // Exactly chars characters are written, so no terminating zero is stored in the text; the string
  // keeps its own.
  base64_encode(reinterpret_cast<const char*>(data), static_cast<size_t>(len), &text[0] + old, chars);
  return 1;
}
