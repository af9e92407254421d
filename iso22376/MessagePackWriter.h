// Streaming MessagePack writer over a memory span. Every value goes out in its shortest
// encoding; an item is written whole or not at all. Each function returns the return code
// and does nothing once it is set.
#pragma once

#include "iso22376/MessagePackReader.h"

#include <cstdint>

struct cw_pack_context;

// Called when the span lacks `needed` bytes; 0 means that room was made.
typedef int (*cw_pack_overflow_handler)(cw_pack_context* ctx, unsigned long needed);
typedef int (*cw_pack_flush_handler)(cw_pack_context* ctx);

struct cw_pack_context {
  unsigned char* start = nullptr;
  unsigned char* current = nullptr;
  unsigned char* end = nullptr;
  bool be_compatible = false;  // only the encodings of the older MessagePack format
  int return_code = CW_OK;
  cw_pack_overflow_handler overflow_handler = nullptr;
  cw_pack_flush_handler flush_handler = nullptr;
  void* owner = nullptr;
  int bin_length_width = 0;  // width of the length field last written by cw_pack_bin_reserve_size
};

void cw_pack_context_init(cw_pack_context* ctx, void* data, unsigned long length,
                          cw_pack_overflow_handler handler);
void cw_pack_set_compatibility(cw_pack_context* ctx, bool be_compatible);
void cw_pack_set_flush_handler(cw_pack_context* ctx, cw_pack_flush_handler handler);
int cw_pack_flush(cw_pack_context* ctx);

int cw_pack_nil(cw_pack_context* ctx);
int cw_pack_boolean(cw_pack_context* ctx, bool value);
int cw_pack_unsigned(cw_pack_context* ctx, uint64_t value);
int cw_pack_signed(cw_pack_context* ctx, int64_t value);
int cw_pack_float(cw_pack_context* ctx, float value);
int cw_pack_double(cw_pack_context* ctx, double value);
int cw_pack_str(cw_pack_context* ctx, const char* text, uint32_t length);
int cw_pack_bin(cw_pack_context* ctx, const void* data, uint32_t length);
int cw_pack_ext(cw_pack_context* ctx, int8_t type, const void* data, uint32_t length);
int cw_pack_time(cw_pack_context* ctx, int64_t seconds, uint32_t nanoseconds);
int cw_pack_array_size(cw_pack_context* ctx, uint32_t count);
int cw_pack_map_size(cw_pack_context* ctx, uint32_t count);

// Header for new_count in the width that old_count needs, for rewriting a header in place.
int cw_pack_array_rewrite_size(cw_pack_context* ctx, uint32_t old_count, uint32_t new_count);
int cw_pack_map_rewrite_size(cw_pack_context* ctx, uint32_t old_count, uint32_t new_count);

// Binary header followed by length reserved bytes; the header's length width is remembered
// so that cw_pack_bin_rewrite_size, called at the first reserved byte, can correct it.
int cw_pack_bin_reserve_size(cw_pack_context* ctx, uint32_t length);
int cw_pack_bin_rewrite_size(cw_pack_context* ctx, uint32_t length);
int cw_pack_bin_reserve(cw_pack_context* ctx, uint32_t length, unsigned char** data);
int cw_pack_ext_reserve(cw_pack_context* ctx, int8_t type, uint32_t length, unsigned char** data);

int cw_pack_insert(cw_pack_context* ctx, const void* data, uint32_t length);
int cw_pack_add_end_marker(cw_pack_context* ctx);
int cw_pack_add_padding(cw_pack_context* ctx, unsigned char byte);

// Bytes that the corresponding write produces, header and data.
unsigned long cw_size_unsigned(uint64_t value);
unsigned long cw_size_signed(int64_t value);
unsigned long cw_size_float(float value);
unsigned long cw_size_array_size(uint32_t count);
unsigned long cw_size_str(const cw_pack_context* ctx, uint32_t length);
unsigned long cw_size_bin(const cw_pack_context* ctx, uint32_t length);
unsigned long cw_size_ext(uint32_t length);
