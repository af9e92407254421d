// RFC 4648 base64 (standard alphabet, '=' padding).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "iso22376/Buffer.h"

// Characters of an unfinished group, kept between calls.
struct base64_decode_context {
  int i;
  char buf[4];
};

// Writes at most outlen characters, no line breaks, then a terminating zero when there is room.
void base64_encode(const char* in, size_t inlen, char* out, size_t outlen);
// Allocates the text with malloc (the caller frees it with free) and returns its length; *out is
// null when the length cannot be represented or memory runs out.
size_t base64_encode_alloc(const char* in, size_t inlen, char** out);
bool isbase64(char ch);

void base64_decode_ctx_init(base64_decode_context* ctx);
// Decodes groups of four characters. Before and between groups, bytes that are at most 0x20
// as signed 8-bit values are skipped; inside a group only line feeds. Up to three characters left
// at the end stay in ctx (without a context they are a failure). *outlen: capacity on entry,
// bytes stored on return.
bool base64_decode_ctx(base64_decode_context* ctx, const char* in, size_t inlen, char* out, size_t* outlen);
// As above into storage allocated with malloc (freed by the caller with free); *out is null on failure.
bool base64_decode_alloc_ctx(base64_decode_context* ctx, const char* in, size_t inlen, char** out, size_t* outlen);

// Decode a whole text; an unfinished last group is completed with '='. On failure the output keeps
// its first size and the bytes decoded so far. The Buffer form decodes at out's cursor.
bool base64_decode(Buffer& out, const unsigned char* text, int len);
bool base64_decode(std::vector<unsigned char>& out, const char* text);

// Appends the base64 characters of data to text; 1, or 0 for a negative length or null data.
int base64_encode(std::string& text, const unsigned char* data, int len);
