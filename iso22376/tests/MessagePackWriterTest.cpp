/*
 * Checks the cw_pack writer against exact byte layouts and reads each result back with the
 * cw_unpack reader. The table-driven size tests run through RoundTrip, which packs one item into a
 * span sized to the expected output, so one byte too many fails with no room and one too few shows
 * in the written count. The failure cases check that a refused write leaves the span and the
 * cursor untouched and that its error code sticks for later calls. The remaining tests drive the
 * overflow handler, in-place header rewrites and reserved data areas, partly by moving the
 * context's cursor by hand.
 */
#include "iso22376/MessagePackWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes one item into a span of exactly its expected size and reads it back; an array or map
// header reads back alone, as one item.
struct RoundTrip {
  // Sized exactly to the expected encoding; both contexts point into it.
  Bytes span;
  // Packs into span; current minus start is the written count, and return_code keeps the first
  // failure.
  cw_pack_context writer;
  // Holds the single item read by cw_unpack_next, or that read's failure code.
  cw_unpack_context reader;

  // The writer gets no overflow handler, so a write past the span fails instead of growing it. The
  // callback's return value is dropped; tests read writer.return_code instead.
  RoundTrip(size_t size, bool compatible, const std::function<int(cw_pack_context*)>& write)
      : span(size) {
    cw_pack_context_init(&writer, span.data(), span.size(), nullptr);
    cw_pack_set_compatibility(&writer, compatible);
    write(&writer);
    cw_unpack_context_init(&reader, span.data(), span.size(), nullptr);
    // Reads only the first item: for a string, binary or extension the data comes with it, while
    // an array or map header gives just its count.
    cw_unpack_next(&reader);
  }
  // Bytes written so far, counted from the span's start.
  size_t written() const { return static_cast<size_t>(writer.current - writer.start); }
};

TEST(MessagePackWriter, IntegersTakeTheirShortestForm) {
  // value is the signed input; asUnsigned sends its bit pattern to cw_pack_unsigned instead; size
  // is the full encoded length and first its leading byte.
  struct Case {
    int64_t value;
    bool asUnsigned;
    size_t size;
    unsigned char first;
  };
  const uint64_t u64max = std::numeric_limits<uint64_t>::max();
  const int64_t i64min = std::numeric_limits<int64_t>::min();
  // Neighbouring rows bracket each width change: 127 fits the one-byte positive form, while 128
  // needs a marker plus one byte, so 2. Negatives keep one byte down to -32, and -33 takes 2. The
  // last row shows a non-negative signed value taking the unsigned 64-bit form.
  const Case cases[] = {
      {0, true, 1, 0x00},          {127, true, 1, 0x7f},         {128, true, 2, 0xcc},
      {255, true, 2, 0xcc},        {256, true, 3, 0xcd},         {65535, true, 3, 0xcd},
      {65536, true, 5, 0xce},      {0xffffffff, true, 5, 0xce},  {0x100000000, true, 9, 0xcf},
      {static_cast<int64_t>(u64max), true, 9, 0xcf},
      {127, false, 1, 0x7f},       {128, false, 2, 0xcc},        {-1, false, 1, 0xff},
      {-32, false, 1, 0xe0},       {-33, false, 2, 0xd0},        {-128, false, 2, 0xd0},
      {-129, false, 3, 0xd1},      {-32768, false, 3, 0xd1},     {-32769, false, 5, 0xd2},
      {INT32_MIN, false, 5, 0xd2}, {int64_t{INT32_MIN} - 1, false, 9, 0xd3},
      {i64min, false, 9, 0xd3},    {std::numeric_limits<int64_t>::max(), false, 9, 0xcf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + (c.asUnsigned ? " unsigned" : " signed"));
    // Casting back restores u64max for the row stored as int64_t, so unsigned rows see their
    // intended bits.
    const uint64_t bits = static_cast<uint64_t>(c.value);
    RoundTrip trip(c.size, false, [&](cw_pack_context* w) {
      return c.asUnsigned ? cw_pack_unsigned(w, bits) : cw_pack_signed(w, c.value);
    });
    ASSERT_EQ(trip.writer.return_code, CW_OK);
    EXPECT_EQ(trip.written(), c.size);
    // The size functions are held to the same count that was actually written.
    EXPECT_EQ(c.asUnsigned ? cw_size_unsigned(bits) : cw_size_signed(c.value), c.size);
    EXPECT_EQ(trip.span[0], c.first);
    ASSERT_EQ(trip.reader.return_code, CW_OK);
    const bool negative = !c.asUnsigned && c.value < 0;
    // Only a signed write of a negative value reads back as negative; in both cases the reader's
    // u64 member carries the same bits.
    EXPECT_EQ(trip.reader.item.type, negative ? CW_NEGATIVE_INTEGER : CW_POSITIVE_INTEGER);
    EXPECT_EQ(trip.reader.item.as.u64, bits);
  }
}

enum class Kind { Str, Bin, Array, Map, Ext };

TEST(MessagePackWriter, LengthsAndCountsAtEachHeaderBoundary) {
  struct Case {
    Kind kind;
    uint32_t length;
    // compatible turns on the older format for this row only.
    bool compatible;
    // Bytes before any data; for arrays and maps it is the whole encoding, since no members are
    // written here.
    size_t header;
    unsigned char first;
  };
  // Compatibility rows show the older layout: a 32-byte string skips the one-byte-length form and
  // takes a 3-byte header, and binary gets string headers, so 5 bytes of binary start with 0xa5
  // and 255 bytes with 0xda. Extensions of 1, 2, 4, 8 and 16 bytes take the 2-byte fixed forms,
  // while 3 and 17 fall back to a 3-byte header with an 8-bit length.
  const Case cases[] = {
      {Kind::Str, 0, false, 1, 0xa0},       {Kind::Str, 31, false, 1, 0xbf},
      {Kind::Str, 32, false, 2, 0xd9},      {Kind::Str, 255, false, 2, 0xd9},
      {Kind::Str, 256, false, 3, 0xda},     {Kind::Str, 65535, false, 3, 0xda},
      {Kind::Str, 65536, false, 5, 0xdb},   {Kind::Str, 32, true, 3, 0xda},
      {Kind::Str, 31, true, 1, 0xbf},       {Kind::Bin, 0, false, 2, 0xc4},
      {Kind::Bin, 255, false, 2, 0xc4},     {Kind::Bin, 256, false, 3, 0xc5},
      {Kind::Bin, 65536, false, 5, 0xc6},   {Kind::Bin, 5, true, 1, 0xa5},
      {Kind::Bin, 255, true, 3, 0xda},      {Kind::Array, 15, false, 1, 0x9f},
      {Kind::Array, 16, false, 3, 0xdc},    {Kind::Array, 65535, false, 3, 0xdc},
      {Kind::Array, 65536, false, 5, 0xdd}, {Kind::Map, 0, false, 1, 0x80},
      {Kind::Map, 16, false, 3, 0xde},      {Kind::Map, 65536, false, 5, 0xdf},
      {Kind::Ext, 1, false, 2, 0xd4},       {Kind::Ext, 2, false, 2, 0xd5},
      {Kind::Ext, 3, false, 3, 0xc7},       {Kind::Ext, 4, false, 2, 0xd6},
      {Kind::Ext, 8, false, 2, 0xd7},       {Kind::Ext, 16, false, 2, 0xd8},
      {Kind::Ext, 17, false, 3, 0xc7},      {Kind::Ext, 256, false, 4, 0xc8},
      {Kind::Ext, 65536, false, 6, 0xc9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(c.kind)) + " length " +
                 std::to_string(c.length) + (c.compatible ? " compatible" : ""));
    // Arrays and maps write only their headers, so no data bytes are added to the span size.
    const bool hasData = c.kind == Kind::Str || c.kind == Kind::Bin || c.kind == Kind::Ext;
    const std::string data(c.length, 'z');
    // Example: a 256-byte string has a 3-byte header, so its span is 259 bytes.
    const size_t size = c.header + (hasData ? c.length : 0);
    RoundTrip trip(size, c.compatible, [&](cw_pack_context* w) {
      switch (c.kind) {
        case Kind::Str: return cw_pack_str(w, data.data(), c.length);
        case Kind::Bin: return cw_pack_bin(w, data.data(), c.length);
        case Kind::Array: return cw_pack_array_size(w, c.length);
        case Kind::Map: return cw_pack_map_size(w, c.length);
        case Kind::Ext: return cw_pack_ext(w, 42, data.data(), c.length);
      }
      // Reached only for a Kind outside the five cases; nothing is written then, so the size check
      // below fails.
      return -99;
    });
    ASSERT_EQ(trip.writer.return_code, CW_OK);
    EXPECT_EQ(trip.written(), size);
    EXPECT_EQ(trip.span[0], c.first);
    ASSERT_EQ(trip.reader.return_code, CW_OK);
    const cwpack_item& item = trip.reader.item;
    switch (c.kind) {
      case Kind::Str:
        EXPECT_EQ(cw_size_str(&trip.writer, c.length), size);
        break;
      case Kind::Bin:
        EXPECT_EQ(cw_size_bin(&trip.writer, c.length), size);
        break;
      case Kind::Array:
      case Kind::Map:
        // Maps are measured with cw_size_array_size as well, so this relies on map and array
        // headers having the same width for a given count.
        EXPECT_EQ(cw_size_array_size(c.length), size);
        EXPECT_EQ(item.type, c.kind == Kind::Array ? CW_ARRAY : CW_MAP);
        EXPECT_EQ(item.as.count, c.length);
        break;
      case Kind::Ext:
        EXPECT_EQ(cw_size_ext(c.length), size);
        // The reader gives an extension's type code as the item type; 42 is the code written
        // above.
        EXPECT_EQ(item.type, 42);
        break;
    }
    if (hasData) {
      // The older MessagePack format has one raw type, read back as a string.
      const int type = c.kind == Kind::Str || c.compatible ? CW_STR : c.kind == Kind::Bin ? CW_BIN : 42;
      EXPECT_EQ(item.type, type);
      ASSERT_EQ(item.length, c.length);
      // item.as.start points at the data inside the span, so the bytes are compared in place.
      EXPECT_EQ(std::memcmp(item.as.start, data.data(), c.length), 0);
    }
  }
}

TEST(MessagePackWriter, TimestampsTakeTheirShortestForm) {
  struct Case {
    int64_t seconds;
    uint32_t nanoseconds;
    size_t size;
  };
  // 6 bytes are a 2-byte header plus 4 bytes of seconds, taken only when seconds fit 32 bits and
  // nanoseconds are zero. 10 bytes carry nanoseconds with seconds below 2^34, as (1<<34)-1 with
  // 999999999 shows. Seconds of 2^34 or more, or any negative, need 15.
  const Case cases[] = {
      {0, 0, 6},
      {0xffffffff, 0, 6},
      {0x100000000, 0, 10},
      {1, 1, 10},
      {(int64_t{1} << 34) - 1, 999999999, 10},
      {int64_t{1} << 34, 0, 15},
      {-1, 0, 15},
      {std::numeric_limits<int64_t>::min(), 5, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + "." + std::to_string(c.nanoseconds));
    RoundTrip trip(c.size, false, [&](cw_pack_context* w) { return cw_pack_time(w, c.seconds, c.nanoseconds); });
    ASSERT_EQ(trip.writer.return_code, CW_OK);
    EXPECT_EQ(trip.written(), c.size);
    ASSERT_EQ(trip.reader.return_code, CW_OK);
    EXPECT_EQ(trip.reader.item.type, CW_TIMESTAMP);
    EXPECT_EQ(trip.reader.item.as.tv_sec, c.seconds);
    // The reader returns the nanoseconds in item.length.
    EXPECT_EQ(trip.reader.item.length, c.nanoseconds);
  }
}

TEST(MessagePackWriter, FloatsAndSingleBytes) {
  Bytes span(32);
  cw_pack_context w;
  cw_pack_context_init(&w, span.data(), span.size(), nullptr);
  // The float takes 5 bytes and the double 9, so the single-byte items start at offset 14.
  cw_pack_float(&w, -1.25f);
  cw_pack_double(&w, 3.141592653589793);
  cw_pack_nil(&w);
  cw_pack_boolean(&w, true);
  cw_pack_boolean(&w, false);
  cw_pack_add_end_marker(&w);
  // Padding writes the given byte as is.
  cw_pack_add_padding(&w, 0x42);
  const unsigned char raw[] = {0x01, 0x02};
  // Copies the raw bytes with no header before them.
  cw_pack_insert(&w, raw, 2);
  ASSERT_EQ(w.return_code, CW_OK);
  EXPECT_EQ(cw_size_float(-1.25f), 5u);
  EXPECT_EQ(Bytes(span.begin() + 14, span.begin() + 21),
            (Bytes{0xc0, 0xc3, 0xc2, 0xc1, 0x42, 0x01, 0x02}));

  cw_unpack_context r;
  cw_unpack_context_init(&r, span.data(), span.size(), nullptr);
  // Only the two numbers are read back; the single bytes were checked by value above.
  cw_unpack_next(&r);
  EXPECT_EQ(r.item.type, CW_FLOAT);
  EXPECT_EQ(r.item.as.real, -1.25f);
  cw_unpack_next(&r);
  EXPECT_EQ(r.item.type, CW_DOUBLE);
  EXPECT_EQ(r.item.as.long_real, 3.141592653589793);
}

// Flush handler that always fails with its own code, which cw_pack_flush is expected to pass
// through.
int refuseFlush(cw_pack_context*) { return -30; }

TEST(MessagePackWriter, FailuresWriteNothing) {
  struct Case {
    const char* name;
    size_t span;
    bool compatible;
    std::function<int(cw_pack_context*)> write;
    int code;
  };
  // Receives the data address from the reserve calls; no case here expects it to be used.
  unsigned char* reserved = nullptr;
  const char text[] = "abcd";
  // Worked sizes: 300 needs a marker plus 2 bytes, 3 in all, in a 2-byte span; an 8-byte reserve
  // plus its 2-byte header needs 10 of 8; a count of 3 was written in one byte but 16 needs 3; and
  // a bin rewrite with no reserve before it has no remembered width.
  const Case cases[] = {
      {"string longer than span", 4, false, [&](cw_pack_context* w) { return cw_pack_str(w, text, 4); }, CW_NO_ROOM},
      {"uint 16 in 2 bytes", 2, false, [](cw_pack_context* w) { return cw_pack_unsigned(w, 300); }, CW_NO_ROOM},
      {"bin reserve past end", 8, false, [&](cw_pack_context* w) { return cw_pack_bin_reserve(w, 8, &reserved); }, CW_NO_ROOM},
      {"padding in empty span", 0, false, [](cw_pack_context* w) { return cw_pack_add_padding(w, 1); }, CW_NO_ROOM},
      {"nanoseconds too large", 16, false, [](cw_pack_context* w) { return cw_pack_time(w, 1, 1000000000); }, CW_BAD_NANOSECONDS},
      {"ext in compatibility mode", 16, true, [&](cw_pack_context* w) { return cw_pack_ext(w, 1, text, 2); }, CW_REFUSED},
      {"time in compatibility mode", 16, true, [](cw_pack_context* w) { return cw_pack_time(w, 1, 0); }, CW_REFUSED},
      {"bin reserve in compatibility mode", 16, true, [&](cw_pack_context* w) { return cw_pack_bin_reserve(w, 2, &reserved); }, CW_REFUSED},
      {"bin reserve size in compatibility mode", 16, true, [](cw_pack_context* w) { return cw_pack_bin_reserve_size(w, 2); }, CW_REFUSED},
      {"ext reserve in compatibility mode", 16, true, [&](cw_pack_context* w) { return cw_pack_ext_reserve(w, 1, 2, &reserved); }, CW_REFUSED},
      {"flush without handler", 16, false, [](cw_pack_context* w) { return cw_pack_flush(w); }, CW_REFUSED},
      {"flush handler's code", 16, false, [](cw_pack_context* w) { cw_pack_set_flush_handler(w, refuseFlush); return cw_pack_flush(w); }, -30},
      {"count wider than the old header", 16, false, [](cw_pack_context* w) { return cw_pack_array_rewrite_size(w, 3, 16); }, CW_REFUSED},
      {"bin rewrite without reserve", 16, false, [](cw_pack_context* w) { return cw_pack_bin_rewrite_size(w, 1); }, CW_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled with 0xee so any byte written by a failing call shows.
    Bytes span(c.span, 0xee);
    cw_pack_context w;
    cw_pack_context_init(&w, span.data(), span.size(), nullptr);
    cw_pack_set_compatibility(&w, c.compatible);
    EXPECT_EQ(c.write(&w), c.code);
    EXPECT_EQ(w.return_code, c.code);
    EXPECT_EQ(w.current, w.start);
    EXPECT_EQ(span, Bytes(c.span, 0xee));
    // After a failure every later write returns the same code and writes nothing, not even one
    // byte.
    EXPECT_EQ(cw_pack_nil(&w), c.code) << "the code sticks";
    EXPECT_EQ(w.current, w.start);
  }
}

// Overflow handler that copies what was written into the 64-byte vector held in owner and points
// start, current and end at it. That vector never grows, so once the bytes used plus those asked
// for pass 64 it returns -25 and the write fails with that code.
int growInto64(cw_pack_context* ctx, unsigned long needed) {
  auto* bigger = static_cast<Bytes*>(ctx->owner);
  const size_t used = static_cast<size_t>(ctx->current - ctx->start);
  if (used + needed > 64) return -25;
  std::memcpy(bigger->data(), ctx->start, used);
  ctx->start = bigger->data();
  ctx->current = ctx->start + used;
  ctx->end = ctx->start + bigger->size();
  return 0;
}

TEST(MessagePackWriter, OverflowHandlerMakesRoomOrDecides) {
  Bytes small(2), bigger(64);
  cw_pack_context w;
  cw_pack_context_init(&w, small.data(), small.size(), growInto64);
  w.owner = &bigger;
  // One byte fits the 2-byte span; the 6-byte string does not, so the handler moves the data to
  // bigger.
  cw_pack_unsigned(&w, 1);
  cw_pack_str(&w, "hello", 5);
  ASSERT_EQ(w.return_code, CW_OK);
  // The first byte was carried over, so both items sit at the start of bigger.
  EXPECT_EQ(Bytes(bigger.begin(), bigger.begin() + 7), (Bytes{0x01, 0xa5, 'h', 'e', 'l', 'l', 'o'}));
  const std::string tooLong(100, 'x');
  // 7 bytes are used and the 100-byte string cannot fit in 64, so the handler's -25 becomes the
  // write's result.
  EXPECT_EQ(cw_pack_str(&w, tooLong.data(), 100), -25);
}

TEST(MessagePackWriter, HeadersRewrittenInPlace) {
  Bytes span(32);
  cw_pack_context w;
  cw_pack_context_init(&w, span.data(), span.size(), nullptr);
  // Array header for 300, rewritten in its 16-bit width for 2.
  cw_pack_array_size(&w, 300);
  cw_pack_unsigned(&w, 7);
  cw_pack_unsigned(&w, 8);
  // A rewrite needs the cursor at the header; after is kept to resume past the two elements.
  unsigned char* after = w.current;
  w.current = w.start;
  // The old count 300 fixes the header width at 16 bits, so 2 is written as dc 00 02 rather than a
  // one-byte form that would shift the elements.
  cw_pack_array_rewrite_size(&w, 300, 2);
  w.current = after;
  // Binary of 10 reserved bytes, cut to 3 once the data is known.
  cw_pack_bin_reserve_size(&w, 10);
  EXPECT_EQ(w.bin_length_width, 1);
  // The data starts 10 bytes before the cursor, right after the 2-byte header.
  unsigned char* first = w.current - 10;
  std::memcpy(first, "abc", 3);
  // The rewrite is called with the cursor at the data and, as the map header then lands at offset
  // 10, it leaves the cursor just past the 3 kept bytes.
  w.current = first;
  cw_pack_bin_rewrite_size(&w, 3);
  cw_pack_map_size(&w, 0);
  after = w.current;
  // Step back over the one-byte empty map header so it can be rewritten in place; the rewrite
  // advances the cursor to after again.
  w.current -= 1;
  cw_pack_map_rewrite_size(&w, 0, 1);
  ASSERT_EQ(w.return_code, CW_OK);
  EXPECT_EQ(w.current, after);
  EXPECT_EQ(Bytes(span.begin(), span.begin() + 11),
            (Bytes{0xdc, 0x00, 0x02, 0x07, 0x08, 0xc4, 0x03, 'a', 'b', 'c', 0x81}));
  // The remembered width is 1 byte, too narrow for 300.
  w.current = first;
  EXPECT_EQ(cw_pack_bin_rewrite_size(&w, 300), CW_REFUSED);
}

TEST(MessagePackWriter, ReservesReturnTheirDataAddress) {
  Bytes span(16);
  cw_pack_context w;
  cw_pack_context_init(&w, span.data(), span.size(), nullptr);
  unsigned char* bin = nullptr;
  unsigned char* ext = nullptr;
  // The bin header takes 2 bytes, so its data fills offsets 2 and 3.
  cw_pack_bin_reserve(&w, 2, &bin);
  // A 3-byte extension has no fixed form, so its header fills offsets 4 to 6 as marker, length and
  // type 9, and its data starts at 7.
  cw_pack_ext_reserve(&w, 9, 3, &ext);
  ASSERT_EQ(w.return_code, CW_OK);
  EXPECT_EQ(bin, span.data() + 2);
  EXPECT_EQ(ext, span.data() + 7);
  EXPECT_EQ(w.current, span.data() + 10);
  EXPECT_EQ(Bytes(span.begin() + 4, span.begin() + 7), (Bytes{0xc7, 0x03, 0x09}));
}

}  // namespace
