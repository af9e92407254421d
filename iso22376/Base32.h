// RFC 4648 base32 (alphabet A to Z and 2 to 7, '=' padding).
#pragma once

#include <cstddef>
#include <string>

#include "iso22376/Buffer.h"

// Decoding always covers the whole input in one call, so no context is ever kept; the
// parameter keeps the usual signature and is passed as null.
struct base32_decode_context;

// Writes at most outlen characters, then a terminating zero when there is room. Returns the
// number of characters written, the zero not counted.
size_t base32_encode(const char* in, size_t inlen, char* out, size_t outlen);

// Decodes whole groups of eight characters; no character is skipped. On return *outlen holds
// the bytes stored (at most its value on entry). False for a character outside the alphabet,
// misplaced padding or an incomplete last group.
bool base32_decode_ctx(base32_decode_context* ctx, const char* in, size_t inlen, char* out, size_t* outlen);

// The text is padded with '=' to a multiple of eight characters (a copy of it here, the
// caller's string in place below). On failure out keeps its first size and the bytes decoded.
bool base32_decode(Buffer& out, const unsigned char* text, int len);
bool base32_decode(std::string& text, std::string& out);

// Encodes the first in.cursor() bytes of in into out, at most out.size() characters, and sets
// out's cursor to the number of characters written.
int base32_encode(Buffer& out, Buffer& in);
