/*
 * Encodes values as MessagePack into the span of a cw_pack_context. Each writer picks a Header
 * (first byte, plus the width and value of a big-endian field) for the shortest form. put then
 * reserves header and payload in one call to reserve, so an item is written whole or not at all.
 * reserve alone moves current and consults the overflow handler; any failure sets return_code, and
 * every later writer returns that code and writes nothing. The cw_size functions use the same
 * header choosers, so a predicted size matches what the matching writer emits.
 */
#include "iso22376/MessagePackWriter.h"

#include "iso22376/StatusCodes.h"

#include <cstring>

namespace {

// An item header: its first byte and a big-endian field of 0, 1, 2, 4 or 8 bytes after it.
struct Header {
  // First byte of the item; in the fix forms it also carries the value, count or length.
  unsigned char tag;
  // Bytes of the field after the tag: 0, 1, 2, 4 or 8.
  unsigned width;
  uint64_t field;
  unsigned long size() const { return 1 + width; }
};

// Picks the narrowest tag: 200 gives {0xcc, 1, 200} of size 2, 70000 gives {0xce, 4, 70000} of
// size 5, and 0..127 is the tag byte alone.
Header unsignedHeader(uint64_t value) {
  if (value <= 0x7f) return {static_cast<unsigned char>(value), 0, 0};
  if (value <= 0xff) return {0xcc, 1, value};
  if (value <= 0xffff) return {0xcd, 2, value};
  if (value <= 0xffffffff) return {0xce, 4, value};
  return {0xcf, 8, value};
}

// Values from 128 up reuse the unsigned forms. Below that, the field keeps the two's-complement
// bits and storeBigEndian keeps only its low bytes, so -100 is written 0xd0 0x9c.
Header signedHeader(int64_t value) {
  if (value >= 128) return unsignedHeader(static_cast<uint64_t>(value));
  const uint64_t bits = static_cast<uint64_t>(value);
  // Covers 0..127 as well as -32..-1: the low byte of -5 is 0xfb, which is itself the one-byte
  // form.
  if (value >= -32) return {static_cast<unsigned char>(bits), 0, 0};
  if (value >= -128) return {0xd0, 1, bits};
  if (value >= -32768) return {0xd1, 2, bits};
  if (value >= INT32_MIN) return {0xd2, 4, bits};
  return {0xd3, 8, bits};
}

// The older MessagePack format knows neither str 8 nor the binary forms.
Header strHeader(bool compatible, uint32_t length) {
  // In compatibility mode a length of 200 skips the one-byte-field form and takes 0xda with a
  // 2-byte field, 3 header bytes instead of 2.
  if (length <= 31) return {static_cast<unsigned char>(0xa0 | length), 0, 0};
  if (length <= 0xff && !compatible) return {0xd9, 1, length};
  if (length <= 0xffff) return {0xda, 2, length};
  return {0xdb, 4, length};
}

Header binHeader(bool compatible, uint32_t length) {
  // Binary in compatibility mode is encoded with the string headers.
  if (compatible) return strHeader(true, length);
  if (length <= 0xff) return {0xc4, 1, length};
  if (length <= 0xffff) return {0xc5, 2, length};
  return {0xc6, 4, length};
}

// fixTag is the fixarray or fixmap tag; the 32-bit form follows the 16-bit one.
Header countHeader(unsigned char fixTag, unsigned char tag16, uint32_t count) {
  // An array of 20 gets 0xdc and a 2-byte field, 3 bytes in all; 70000 gets tag16 + 1 (0xdd or
  // 0xdf) and a 4-byte field.
  if (count <= 15) return {static_cast<unsigned char>(fixTag | count), 0, 0};
  if (count <= 0xffff) return {tag16, 2, count};
  return {static_cast<unsigned char>(tag16 + 1), 4, count};
}

// Extension header up to (not including) the type byte.
Header extHeader(uint32_t length) {
  // Lengths 1, 2, 4, 8 and 16 have fixed forms with no length field. Any other length, 0 included,
  // gets an explicit length field of 1, 2 or 4 bytes.
  switch (length) {
    case 1: return {0xd4, 0, 0};
    case 2: return {0xd5, 0, 0};
    case 4: return {0xd6, 0, 0};
    case 8: return {0xd7, 0, 0};
    case 16: return {0xd8, 0, 0};
    default: break;
  }
  if (length <= 0xff) return {0xc7, 1, length};
  if (length <= 0xffff) return {0xc8, 2, length};
  return {0xc9, 4, length};
}

// Fills from the last byte backward, shifting 8 bits each step. Bits above the width are dropped,
// and width 0 writes nothing.
void storeBigEndian(unsigned char* p, uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0; value >>= 8) p[i] = static_cast<unsigned char>(value);
}

unsigned long remaining(const cw_pack_context* ctx) {
  return static_cast<unsigned long>(ctx->end - ctx->current);
}

// Room for n bytes at the write position, or null with the return code set.
unsigned char* reserve(cw_pack_context* ctx, unsigned long n) {
  // Errors are sticky: once one is set, nothing further is reserved.
  if (ctx->return_code != CW_OK) return nullptr;
  if (n > remaining(ctx)) {
    // A handler may report success without making enough room, so the space is checked again; that
    // case becomes CW_NO_ROOM, while a handler's own failure code is kept.
    const int rc = ctx->overflow_handler ? ctx->overflow_handler(ctx, n) : CW_NO_ROOM;
    if (rc != CW_OK || n > remaining(ctx)) {
      ctx->return_code = rc == CW_OK ? CW_NO_ROOM : rc;
      return nullptr;
    }
  }
  unsigned char* p = ctx->current;
  ctx->current += n;
  return p;
}

// Writes the header and reserves extra bytes behind it in one step; returns their address.
unsigned char* put(cw_pack_context* ctx, const Header& header, unsigned long extra) {
  // Header and payload are reserved together, so a shortage leaves current where it was and no
  // partial header behind.
  unsigned char* p = reserve(ctx, header.size() + extra);
  if (!p) return nullptr;
  p[0] = header.tag;
  storeBigEndian(p + 1, header.field, header.width);
  return p + header.size();
}

int putData(cw_pack_context* ctx, const Header& header, const void* data, uint32_t length) {
  // This check returns the status without setting return_code, so the context stays usable for
  // later writes.
  if (!data && length > 0) return Iso22376::Status::InvalidParameter;
  unsigned char* p = put(ctx, header, length);
  if (p && length > 0) std::memcpy(p, data, length);
  return ctx->return_code;
}

int refuseWhenCompatible(cw_pack_context* ctx) {
  // Refuses only when no error is pending, so the first error code is kept.
  if (ctx->return_code == CW_OK && ctx->be_compatible) ctx->return_code = CW_REFUSED;
  return ctx->return_code;
}

unsigned char* reserveExt(cw_pack_context* ctx, int8_t type, uint32_t length) {
  if (refuseWhenCompatible(ctx) != CW_OK) return nullptr;
  // extra is the type byte plus the data.
  unsigned char* p = put(ctx, extHeader(length), 1ul + length);
  if (!p) return nullptr;
  p[0] = static_cast<unsigned char>(type);
  return p + 1;
}

unsigned char* reserveBin(cw_pack_context* ctx, uint32_t length, unsigned* width) {
  if (refuseWhenCompatible(ctx) != CW_OK) return nullptr;
  // Compatibility mode was already refused above, so the binary tags are used directly; the width
  // goes back to cw_pack_bin_reserve_size.
  const Header header = binHeader(false, length);
  *width = header.width;
  return put(ctx, header, length);
}

int rewriteCount(cw_pack_context* ctx, unsigned char fixTag, unsigned char tag16, uint32_t oldCount,
                 uint32_t newCount) {
  if (ctx->return_code != CW_OK) return ctx->return_code;
  // The width comes from oldCount, because the rewritten header must fill exactly the bytes of the
  // old one.
  Header header = countHeader(fixTag, tag16, oldCount);
  // A count that needs a wider field than the old header would overwrite the first element.
  if (countHeader(fixTag, tag16, newCount).width > header.width) return ctx->return_code = CW_REFUSED;
  // Only the fix form holds the count in its tag; wider forms keep their tag. Old 20 with new 3
  // yields 0xdc with field 3, still 3 bytes. Old 3 with new 16 is refused, since 16 needs a 2-byte
  // field.
  if (header.width == 0) header.tag = static_cast<unsigned char>(fixTag | newCount);
  header.field = newCount;
  // put writes at current and advances it by the header size, so current must sit at the old
  // header when this is called.
  put(ctx, header, 0);
  return ctx->return_code;
}

}  // namespace

void cw_pack_context_init(cw_pack_context* ctx, void* data, unsigned long length,
                          cw_pack_overflow_handler handler) {
  unsigned char* bytes = static_cast<unsigned char*>(data);
  ctx->start = bytes;
  ctx->current = bytes;
  // A null buffer gives an empty span, so the first write goes straight to the overflow handler.
  ctx->end = bytes ? bytes + length : bytes;
  ctx->be_compatible = false;
  ctx->return_code = CW_OK;
  ctx->overflow_handler = handler;
  ctx->flush_handler = nullptr;
  // Zero width makes cw_pack_bin_rewrite_size refuse until cw_pack_bin_reserve_size has succeeded.
  ctx->bin_length_width = 0;
}

void cw_pack_set_compatibility(cw_pack_context* ctx, bool be_compatible) {
  ctx->be_compatible = be_compatible;
}

void cw_pack_set_flush_handler(cw_pack_context* ctx, cw_pack_flush_handler handler) {
  ctx->flush_handler = handler;
}

int cw_pack_flush(cw_pack_context* ctx) {
  if (ctx->return_code != CW_OK) return ctx->return_code;
  // Without a flush handler the refusal is stored and blocks every later write.
  ctx->return_code = ctx->flush_handler ? ctx->flush_handler(ctx) : CW_REFUSED;
  return ctx->return_code;
}

int cw_pack_nil(cw_pack_context* ctx) {
  put(ctx, {0xc0, 0, 0}, 0);
  return ctx->return_code;
}

int cw_pack_boolean(cw_pack_context* ctx, bool value) {
  put(ctx, {static_cast<unsigned char>(value ? 0xc3 : 0xc2), 0, 0}, 0);
  return ctx->return_code;
}

int cw_pack_unsigned(cw_pack_context* ctx, uint64_t value) {
  put(ctx, unsignedHeader(value), 0);
  return ctx->return_code;
}

int cw_pack_signed(cw_pack_context* ctx, int64_t value) {
  put(ctx, signedHeader(value), 0);
  return ctx->return_code;
}

int cw_pack_float(cw_pack_context* ctx, float value) {
  uint32_t bits;
  // The bit pattern is copied, not converted, and written big-endian after 0xca: always 5 bytes,
  // as cw_size_float returns.
  std::memcpy(&bits, &value, sizeof bits);
  put(ctx, {0xca, 4, bits}, 0);
  return ctx->return_code;
}

int cw_pack_double(cw_pack_context* ctx, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put(ctx, {0xcb, 8, bits}, 0);
  return ctx->return_code;
}

int cw_pack_str(cw_pack_context* ctx, const char* text, uint32_t length) {
  return putData(ctx, strHeader(ctx->be_compatible, length), text, length);
}

int cw_pack_bin(cw_pack_context* ctx, const void* data, uint32_t length) {
  return putData(ctx, binHeader(ctx->be_compatible, length), data, length);
}

int cw_pack_ext(cw_pack_context* ctx, int8_t type, const void* data, uint32_t length) {
  if (!data && length > 0) return Iso22376::Status::InvalidParameter;
  unsigned char* p = reserveExt(ctx, type, length);
  if (p && length > 0) std::memcpy(p, data, length);
  return ctx->return_code;
}

int cw_pack_time(cw_pack_context* ctx, int64_t seconds, uint32_t nanoseconds) {
  // Timestamps are extensions, so compatibility mode refuses them before the nanoseconds are
  // checked.
  if (refuseWhenCompatible(ctx) != CW_OK) return ctx->return_code;
  if (nanoseconds > 999999999) return ctx->return_code = CW_BAD_NANOSECONDS;
  unsigned char data[12];
  // Smallest of the three forms: 4 bytes of seconds, used when there are no nanoseconds and the
  // seconds fit 32 unsigned bits.
  if (nanoseconds == 0 && seconds >= 0 && seconds <= 0xffffffff) {
    storeBigEndian(data, static_cast<uint64_t>(seconds), 4);
    return cw_pack_ext(ctx, CW_TIMESTAMP, data, 4);
  }
  // 8-byte form: nanoseconds in the upper 30 bits, seconds in the lower 34. Seconds 1 with 500
  // nanoseconds gives (500 << 34) | 1, written after 0xd7 and the type byte, 10 bytes in all.
  if (seconds >= 0 && seconds < (int64_t{1} << 34)) {
    storeBigEndian(data, (uint64_t{nanoseconds} << 34) | static_cast<uint64_t>(seconds), 8);
    return cw_pack_ext(ctx, CW_TIMESTAMP, data, 8);
  }
  // Negative or larger seconds take the 12-byte form: 4 bytes of nanoseconds, then 8 of signed
  // seconds, under a 0xc7 header.
  storeBigEndian(data, nanoseconds, 4);
  storeBigEndian(data + 4, static_cast<uint64_t>(seconds), 8);
  return cw_pack_ext(ctx, CW_TIMESTAMP, data, 12);
}

int cw_pack_array_size(cw_pack_context* ctx, uint32_t count) {
  put(ctx, countHeader(0x90, 0xdc, count), 0);
  return ctx->return_code;
}

int cw_pack_map_size(cw_pack_context* ctx, uint32_t count) {
  put(ctx, countHeader(0x80, 0xde, count), 0);
  return ctx->return_code;
}

int cw_pack_array_rewrite_size(cw_pack_context* ctx, uint32_t old_count, uint32_t new_count) {
  return rewriteCount(ctx, 0x90, 0xdc, old_count, new_count);
}

int cw_pack_map_rewrite_size(cw_pack_context* ctx, uint32_t old_count, uint32_t new_count) {
  return rewriteCount(ctx, 0x80, 0xde, old_count, new_count);
}

int cw_pack_bin_reserve_size(cw_pack_context* ctx, uint32_t length) {
  unsigned width = 0;
  // The width is stored only when the reservation succeeded.
  if (reserveBin(ctx, length, &width)) ctx->bin_length_width = static_cast<int>(width);
  return ctx->return_code;
}

int cw_pack_bin_rewrite_size(cw_pack_context* ctx, uint32_t length) {
  if (ctx->return_code != CW_OK) return ctx->return_code;
  const unsigned width = static_cast<unsigned>(ctx->bin_length_width);
  // Width 4 holds any uint32_t. Width 1 accepts lengths below 256 and width 2 below 65536. Width
  // 0, with no earlier reservation, never fits.
  const bool fits = width == 4 || (width > 0 && length < (uint64_t{1} << (8 * width)));
  // The length field sits just before the write position and must be wide enough.
  if (!fits || static_cast<unsigned long>(ctx->current - ctx->start) < width)
    return ctx->return_code = CW_REFUSED;
  // Reserving 200 writes 0xc4 with a 1-byte length field. The caller then puts current back at the
  // first reserved byte. Rewriting to 150 stores 150 in the byte before it and reserves 150 bytes
  // from there.
  unsigned char* p = reserve(ctx, length);
  if (p) storeBigEndian(p - width, length, width);
  return ctx->return_code;
}

int cw_pack_bin_reserve(cw_pack_context* ctx, uint32_t length, unsigned char** data) {
  unsigned width = 0;
  unsigned char* p = reserveBin(ctx, length, &width);
  // On failure the caller receives null; on success the payload is left for the caller to fill.
  if (data) *data = p;
  return ctx->return_code;
}

int cw_pack_ext_reserve(cw_pack_context* ctx, int8_t type, uint32_t length, unsigned char** data) {
  unsigned char* p = reserveExt(ctx, type, length);
  if (data) *data = p;
  return ctx->return_code;
}

// Copies raw bytes with no header, so they must already be valid MessagePack for a reader to step
// over them.
int cw_pack_insert(cw_pack_context* ctx, const void* data, uint32_t length) {
  if (!data && length > 0) return Iso22376::Status::InvalidParameter;
  unsigned char* p = reserve(ctx, length);
  if (p && length > 0) std::memcpy(p, data, length);
  return ctx->return_code;
}

int cw_pack_add_end_marker(cw_pack_context* ctx) {
  // The reader of this codec stops at this byte as the end of the data.
  return cw_pack_add_padding(ctx, CW_END_MARKER);
}

int cw_pack_add_padding(cw_pack_context* ctx, unsigned char byte) {
  unsigned char* p = reserve(ctx, 1);
  if (p) *p = byte;
  return ctx->return_code;
}

// Each size uses the same chooser as its writer; 70000 gives 5.
unsigned long cw_size_unsigned(uint64_t value) { return unsignedHeader(value).size(); }

unsigned long cw_size_signed(int64_t value) { return signedHeader(value).size(); }

unsigned long cw_size_float(float) { return 5; }

unsigned long cw_size_array_size(uint32_t count) { return countHeader(0x90, 0xdc, count).size(); }

unsigned long cw_size_str(const cw_pack_context* ctx, uint32_t length) {
  // A null context counts as non-compatible.
  return strHeader(ctx && ctx->be_compatible, length).size() + length;
}

unsigned long cw_size_bin(const cw_pack_context* ctx, uint32_t length) {
  return binHeader(ctx && ctx->be_compatible, length).size() + length;
}

// Header, type byte and data: length 4 gives 1 + 1 + 4 = 6, and length 3 gives 2 + 1 + 3 = 6.
unsigned long cw_size_ext(uint32_t length) { return extHeader(length).size() + 1 + length; }
