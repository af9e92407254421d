/*
 * Decodes MessagePack data one item per call into a cw_unpack_context, which holds the input
 * range, the read position, a sticky return code and the last item read. cw_unpack_next reads one
 * item. A map or array yields only its count, and its elements come from the following calls, so
 * containers are walked flat. String, binary and extension items point into the input buffer,
 * which must outlive them. cw_skip_items, cw_simple_parser and MsgPackDisplay all build on this
 * loop and stop at the first code other than CW_OK.
 */
#include "iso22376/MessagePackReader.h"

#include "iso22376/StatusCodes.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

uint64_t loadBigEndian(const unsigned char* p, unsigned width) {
  uint64_t value = 0;
  // Example: bytes 01 02 with width 2 give 0x0102, which is 258.
  for (unsigned i = 0; i < width; ++i) value = (value << 8) | p[i];
  return value;
}

// Sign-extends a two's complement value of 1, 2, 4 or 8 bytes.
int64_t signExtend(uint64_t value, unsigned width) {
  switch (width) {
    // Example: 0xFF with width 1 gives -1, while with width 2 it stays 255.
    case 1: return static_cast<int8_t>(value);
    case 2: return static_cast<int16_t>(value);
    case 4: return static_cast<int32_t>(value);
    default: return static_cast<int64_t>(value);
  }
}

unsigned long remaining(const cw_unpack_context* ctx) {
  return static_cast<unsigned long>(ctx->end - ctx->current);
}

void fail(cw_unpack_context* ctx, int code) {
  ctx->return_code = code;
  // The item is cleared so that a failed call never leaves the previous item looking valid.
  ctx->item = cwpack_item{};
}

// Returns the next n bytes and moves past them, or null with the return code set.
// Lengths are compared with what remains, so no pointer ever moves past the end.
const unsigned char* take(cw_unpack_context* ctx, unsigned long n, bool atItemStart) {
  if (n > remaining(ctx)) {
    // An underflow handler may add data and report CW_OK, so the length is checked again
    // afterwards.
    int rc = ctx->underflow_handler ? ctx->underflow_handler(ctx, n) : CW_END_OF_DATA;
    if (rc != CW_OK || n > remaining(ctx)) {
      // Running out at the first byte of an item is a normal end of data, while running out inside
      // an item means the data was cut short; any other code from the handler is kept.
      if (rc == CW_OK || rc == CW_END_OF_DATA) rc = atItemStart ? CW_END_OF_DATA : CW_CUT_SHORT;
      fail(ctx, rc);
      return nullptr;
    }
  }
  const unsigned char* p = ctx->current;
  ctx->current += n;
  return p;
}

bool takeUnsigned(cw_unpack_context* ctx, unsigned width, uint64_t& value) {
  const unsigned char* p = take(ctx, width, false);
  if (!p) return false;
  value = loadBigEndian(p, width);
  return true;
}

void setCount(cw_unpack_context* ctx, int type, uint64_t count) {
  ctx->item.type = type;
  ctx->item.as.count = count;
}

void readCount(cw_unpack_context* ctx, int type, unsigned width) {
  uint64_t count;
  // On failure, take has already set the code and cleared the item.
  if (takeUnsigned(ctx, width, count)) setCount(ctx, type, count);
}

void readData(cw_unpack_context* ctx, int type, uint64_t length) {
  const unsigned char* p = take(ctx, length, false);
  if (!p) return;
  ctx->item.type = type;
  ctx->item.as.start = p;
  // Lengths reach here from prefixes of at most 4 bytes or from the lead byte, so they fit the
  // 32-bit field.
  ctx->item.length = static_cast<uint32_t>(length);
}

void readSizedData(cw_unpack_context* ctx, int type, unsigned width) {
  uint64_t length;
  if (takeUnsigned(ctx, width, length)) readData(ctx, type, length);
}

// Timestamps come as 4 bytes of seconds, 8 bytes of 30-bit nanoseconds and 34-bit seconds,
// or (ext 8 only) 12 bytes of 32-bit nanoseconds and 64-bit seconds.
void readTimestamp(cw_unpack_context* ctx, bool fixed, uint64_t length) {
  uint64_t seconds = 0;
  uint64_t nanoseconds = 0;
  if (fixed && length == 4) {
    if (!takeUnsigned(ctx, 4, seconds)) return;
  } else if (fixed && length == 8) {
    uint64_t packed;
    if (!takeUnsigned(ctx, 8, packed)) return;
    // Example: the packed value (5 << 34) | 100 gives 5 nanoseconds and 100 seconds.
    nanoseconds = packed >> 34;
    seconds = packed & ((uint64_t{1} << 34) - 1);
  } else if (!fixed && length == 12) {
    // In the 12-byte form the nanoseconds come before the seconds.
    if (!takeUnsigned(ctx, 4, nanoseconds) || !takeUnsigned(ctx, 8, seconds)) return;
  } else {
    fail(ctx, CW_BAD_TIMESTAMP);
    return;
  }
  // The seconds go in tv_sec and the nanoseconds in length.
  ctx->item.type = CW_TIMESTAMP;
  ctx->item.as.tv_sec = static_cast<int64_t>(seconds);
  ctx->item.length = static_cast<uint32_t>(nanoseconds);
}

void readExtension(cw_unpack_context* ctx, uint64_t length, bool fixed, bool timestampForm) {
  uint64_t type;
  if (!takeUnsigned(ctx, 1, type)) return;
  // The extension type byte is read as a signed 8-bit number before it is compared.
  const int extType = static_cast<int8_t>(type);
  // ext 16 and ext 32 timestamps are passed length 0, which readTimestamp rejects.
  if (extType == CW_TIMESTAMP)
    readTimestamp(ctx, fixed && timestampForm, timestampForm ? length : 0);
  else
    readData(ctx, extType, length);
}

}  // namespace

void cw_unpack_context_init(cw_unpack_context* ctx, const void* data, unsigned long length,
                            cw_unpack_underflow_handler handler) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // A null buffer counts as empty, so the first read reports end of data.
  if (!bytes) length = 0;
  ctx->item = cwpack_item{};
  ctx->start = bytes;
  ctx->current = bytes;
  ctx->end = bytes ? bytes + length : bytes;
  ctx->return_code = CW_OK;
  ctx->underflow_handler = handler;
}

void cw_unpack_next(cw_unpack_context* ctx) {
  // A failure is sticky: later calls leave the context as it is.
  if (ctx->return_code != CW_OK) return;
  const unsigned char* p = take(ctx, 1, true);
  if (!p) return;
  const unsigned char b = *p;
  cwpack_item& item = ctx->item;
  // The item is cleared after the first byte is taken, so no field of the previous item carries
  // over.
  item = cwpack_item{};

  // 00 to 7F hold the value itself, and E0 to FF hold a negative value: FF gives -1.
  if (b <= 0x7f) {
    item.type = CW_POSITIVE_INTEGER;
    item.as.u64 = b;
  } else if (b >= 0xe0) {
    item.type = CW_NEGATIVE_INTEGER;
    item.as.i64 = static_cast<int8_t>(b);
  } else if (b <= 0x8f) {
    setCount(ctx, CW_MAP, b & 0x0f);
  } else if (b <= 0x9f) {
    setCount(ctx, CW_ARRAY, b & 0x0f);
  } else if (b <= 0xbf) {
    readData(ctx, CW_STR, b & 0x1f);
  } else if (b == 0xc0) {
    item.type = CW_NIL;
  } else if (b == CW_END_MARKER) {
    // The end marker byte is consumed and ends the data like an exhausted buffer.
    fail(ctx, CW_END_OF_DATA);
  } else if (b == 0xc2 || b == 0xc3) {
    item.type = CW_BOOLEAN;
    item.as.boolean = b == 0xc3;
  } else if (b <= 0xc6) {
    // C4, C5 and C6 have length prefixes of 1, 2 and 4 bytes.
    readSizedData(ctx, CW_BIN, 1u << (b - 0xc4));
  } else if (b <= 0xc9) {
    uint64_t length;
    // C7, C8 and C9 are ext 8, 16 and 32; only ext 8 may carry a timestamp.
    if (takeUnsigned(ctx, 1u << (b - 0xc7), length)) readExtension(ctx, length, false, b == 0xc7);
  } else if (b == 0xca) {
    uint64_t bits;
    if (!takeUnsigned(ctx, 4, bits)) return;
    const uint32_t bits32 = static_cast<uint32_t>(bits);
    item.type = CW_FLOAT;
    // The bits are copied, not converted, so the exact encoded value is kept.
    std::memcpy(&item.as.real, &bits32, sizeof bits32);
  } else if (b == 0xcb) {
    uint64_t bits;
    if (!takeUnsigned(ctx, 8, bits)) return;
    item.type = CW_DOUBLE;
    std::memcpy(&item.as.long_real, &bits, sizeof bits);
  } else if (b <= 0xcf) {
    uint64_t value;
    // CC to CF carry unsigned values of 1, 2, 4 and 8 bytes.
    if (!takeUnsigned(ctx, 1u << (b - 0xcc), value)) return;
    item.type = CW_POSITIVE_INTEGER;
    item.as.u64 = value;
  } else if (b <= 0xd3) {
    const unsigned width = 1u << (b - 0xd0);
    uint64_t raw;
    if (!takeUnsigned(ctx, width, raw)) return;
    const int64_t value = signExtend(raw, width);
    // Integers are reported by sign, whatever their encoding.
    if (value >= 0) {
      item.type = CW_POSITIVE_INTEGER;
      item.as.u64 = static_cast<uint64_t>(value);
    } else {
      item.type = CW_NEGATIVE_INTEGER;
      item.as.i64 = value;
    }
  } else if (b <= 0xd8) {
    // D4 to D8 are fixext 1 to 16; the length comes from the byte, and only lengths 4 and 8 can be
    // timestamps.
    const unsigned length = 1u << (b - 0xd4);
    readExtension(ctx, length, true, true);
  } else if (b <= 0xdb) {
    // D9, DA and DB give string lengths of 1, 2 and 4 bytes.
    readSizedData(ctx, CW_STR, 1u << (b - 0xd9));
  } else if (b <= 0xdd) {
    // DC and DE carry 2-byte counts, DD and DF 4-byte counts.
    readCount(ctx, CW_ARRAY, b == 0xdc ? 2 : 4);
  } else {
    readCount(ctx, CW_MAP, b == 0xde ? 2 : 4);
  }
}

int cw_skip_items(cw_unpack_context* ctx, long count) {
  while (count > 0 && ctx->return_code == CW_OK) {
    // An end marker at the start of an item stops the skip with CW_INTERRUPTED and is not
    // consumed.
    if (ctx->current != ctx->end && *ctx->current == CW_END_MARKER) {
      ctx->return_code = CW_INTERRUPTED;
      break;
    }
    cw_unpack_next(ctx);
    if (ctx->return_code != CW_OK) break;
    --count;
    uint64_t more = 0;
    // Each array element and each map key and value adds one item to skip. Example: skipping 1
    // over a two-entry map takes 1 for the map, then 4 more.
    if (ctx->item.type == CW_ARRAY) more = ctx->item.as.count;
    if (ctx->item.type == CW_MAP) more = 2 * ctx->item.as.count;
    // Every item takes at least one byte, so a saturated count still ends with the data.
    count = more > static_cast<uint64_t>(LONG_MAX - count) ? LONG_MAX : count + static_cast<long>(more);
  }
  return ctx->return_code;
}

const void* get_cw_item_data(const cwpack_item* item) {
  if (!item) return nullptr;
  // Scalar types point at the item's own value storage, strings and binaries at the input bytes;
  // any other type gives null.
  switch (item->type) {
    case CW_BOOLEAN:
    case CW_POSITIVE_INTEGER:
    case CW_NEGATIVE_INTEGER:
    case CW_FLOAT:
    case CW_TIMESTAMP:
      return &item->as;
    case CW_STR:
    case CW_BIN:
      return item->as.start;
    default:
      return nullptr;
  }
}

unsigned long get_cw_item_size(const cwpack_item* item) {
  if (!item) return 0;
  switch (item->type) {
    case CW_BOOLEAN: return 1;
    case CW_POSITIVE_INTEGER:
    case CW_NEGATIVE_INTEGER:
    case CW_TIMESTAMP: return 8;
    case CW_FLOAT: return 4;
    case CW_STR:
    case CW_BIN: return item->length;
    case CW_ARRAY:
    // For a map the count is of pairs, not of items.
    case CW_MAP: return static_cast<unsigned long>(item->as.count);
    default: return 0;
  }
}

int cw_simple_parser(std::vector<cwpack_item>& items, const unsigned char* data, int length) {
  // A negative length, or no data for a positive length, is refused before any decoding.
  if (length < 0 || (!data && length > 0)) return Iso22376::Status::InvalidParameter;
  cw_unpack_context ctx;
  cw_unpack_context_init(&ctx, data, static_cast<unsigned long>(length), nullptr);
  do {
    cw_unpack_next(&ctx);
    items.push_back(ctx.item);
  } while (ctx.return_code == CW_OK);
  // Every call's item is pushed, including the cleared one of the failing call, and it is removed
  // only at a clean end. Example: empty input gives no items and returns CW_END_OF_DATA, the code
  // of a full successful read.
  if (ctx.return_code == CW_END_OF_DATA && items.back().type == CW_NO_ITEM) items.pop_back();
  return ctx.return_code;
}

void MsgPackDisplay(const unsigned char* data, int length, std::ostream& out) {
  if (length < 0 || (!data && length > 0)) return;
  cw_unpack_context ctx;
  cw_unpack_context_init(&ctx, data, static_cast<unsigned long>(length), nullptr);
  // Keys and values still to come in each open map; kept here rather than on the call stack
  // so that deeply nested input cannot exhaust it.
  std::vector<uint64_t> open;
  for (cw_unpack_next(&ctx); ctx.return_code == CW_OK; cw_unpack_next(&ctx)) {
    const cwpack_item& item = ctx.item;
    // An even number of keys and values left means a key comes next. Example: MAP(1) pushes 2, the
    // key sees 2 and prints " = ", the value sees 1 and ends the line, and the map then closes.
    const bool isKey = !open.empty() && open.back() % 2 == 0;
    const bool isValue = !open.empty() && !isKey;
    // Values stay on their key's line; arrays are not tracked, so their elements print at the
    // enclosing level.
    if (!isValue) out << std::string(3 * open.size(), ' ');
    if (!open.empty()) --open.back();
    switch (item.type) {
      case CW_NIL: out << "nil"; break;
      case CW_POSITIVE_INTEGER: out << item.as.u64; break;
      case CW_NEGATIVE_INTEGER: out << item.as.i64; break;
      case CW_STR:
        out << '\'' << std::string(static_cast<const char*>(item.as.start), item.length) << '\'';
        break;
      case CW_BIN: out << "BIN(" << item.length << ')'; break;
      case CW_MAP: out << "MAP(" << item.as.count << ") {"; break;
      default: out << item.type; break;
    }
    if (item.type == CW_MAP) {
      out << '\n';
      open.push_back(2 * item.as.count);
    } else {
      out << (isKey ? " = " : "\n");
    }
    // Closing one map can finish the entry of its parent, so several maps may close in a row.
    while (!open.empty() && open.back() == 0) {
      open.pop_back();
      out << std::string(3 * open.size(), ' ') << "}\n";
    }
  }
}
