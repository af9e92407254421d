// Streaming MessagePack reader over a memory span: one item at a time, no copies.
// String, binary and extension items point into the span, which must outlive them.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// Type code of an item. Extensions carry their own extension type (-128..127) as code;
// -1 is the timestamp extension, decoded into seconds and nanoseconds.
enum cw_item_type : int {
  CW_MIN_RESERVED_EXT = -128,
  CW_TIMESTAMP = -1,
  CW_MIN_USER_EXT = 0,
  CW_MAX_USER_EXT = 127,
  CW_NIL = 300,
  CW_BOOLEAN = 301,
  CW_POSITIVE_INTEGER = 302,
  CW_NEGATIVE_INTEGER = 303,
  CW_FLOAT = 304,
  CW_DOUBLE = 305,
  CW_STR = 306,
  CW_BIN = 307,
  CW_ARRAY = 308,
  CW_MAP = 309,
  CW_EXT = 310,
  CW_NO_ITEM = 999
};

// Return codes of the reading and writing contexts.
enum cw_return_code : int {
  CW_OK = 0,
  CW_END_OF_DATA = -1,       // end of the span, or the end marker 0xC1
  CW_NO_ROOM = -2,           // a write does not fit and no handler made room
  CW_CUT_SHORT = -3,         // the span ends inside an item
  CW_INTERRUPTED = -4,       // exception while parsing, or end marker met while skipping
  CW_REFUSED = -7,           // not possible in compatibility mode, or no flush handler
  CW_BAD_NANOSECONDS = -11,  // timestamp nanoseconds above 999999999
  CW_BAD_TIMESTAMP = -12     // timestamp extension of a length MessagePack does not define
};

// The byte that MessagePack never uses; this codec reads it as the end of the data.
constexpr unsigned char CW_END_MARKER = 0xC1;

struct cwpack_item {
  int type = CW_NO_ITEM;
  union {
    bool boolean;
    uint64_t u64;
    int64_t i64;
    float real;
    double long_real;
    const void* start;  // string, binary and extension data
    uint64_t count;     // array elements, map pairs
    int64_t tv_sec;     // timestamp seconds
  } as{};
  uint32_t length = 0;  // string, binary and extension length, or timestamp nanoseconds
};

struct cw_unpack_context;

// Called when the span holds fewer than `needed` bytes. 0: room was made, reading goes on;
// -1: end of data; any other value becomes the return code.
typedef int (*cw_unpack_underflow_handler)(cw_unpack_context* ctx, unsigned long needed);

struct cw_unpack_context {
  cwpack_item item;
  const unsigned char* start = nullptr;
  const unsigned char* current = nullptr;
  const unsigned char* end = nullptr;
  int return_code = CW_OK;
  cw_unpack_underflow_handler underflow_handler = nullptr;
  void* owner = nullptr;
};

void cw_unpack_context_init(cw_unpack_context* ctx, const void* data, unsigned long length,
                            cw_unpack_underflow_handler handler);

// Reads the next item into ctx->item; on failure the item is CW_NO_ITEM and the code is set.
void cw_unpack_next(cw_unpack_context* ctx);

// Skips count items together with the elements of the arrays and maps among them.
int cw_skip_items(cw_unpack_context* ctx, long count);

const void* get_cw_item_data(const cwpack_item* item);
unsigned long get_cw_item_size(const cwpack_item* item);

// Reads the whole span into a flat list of items; exceptions pass through.
int cw_simple_parser(std::vector<cwpack_item>& items, const unsigned char* data, int length);

// Debugging view of a span, one item a line, maps as indented key = value pairs.
void MsgPackDisplay(const unsigned char* data, int length, std::ostream& out);
