// RFC 9285 base45.
#pragma once

#include <cstddef>

#include "iso22376/Buffer.h"

extern const char BASE45_CHARSET[];

// Results of the base45 layer below 0.
enum Base45Status {
  BASE45_NULL_OUTLEN = -1,
  BASE45_NULL_INPUT = -2,
  BASE45_SINGLE_CHAR = -3,
  BASE45_INVALID_CHAR = -4,
  BASE45_VALUE_TOO_LARGE = -5,
};

// *outlen: capacity of out on entry, the full output length on return (also when it exceeds
// the capacity, so a null out measures). The encoder writes a terminating zero when there is
// room. Both return 0 on success or a negative Base45Status.
int base45_encode(char* out, size_t* outlen, const unsigned char* in, size_t inlen);
// An inlen of 0 means that in is zero-terminated. Lower-case letters count as upper case.
int base45_decode(unsigned char* out, size_t* outlen, const unsigned char* in, size_t inlen);

// Decodes into out from its first byte; 0 on success (out holds exactly the decoded bytes),
// else the negative code of the layer above and out keeps its first size.
int base45_decode(Buffer& out, const unsigned char* text, int len);
// Encodes the first in.cursor() bytes of in into out and sets out's cursor to the number of
// characters; 1 on success, 0 (out untouched) when they do not fit in out's size.
int base45_encode(Buffer& out, Buffer& in);
