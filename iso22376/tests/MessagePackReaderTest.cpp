/*
 * Drives the MessagePack reader over hand-written byte inputs and checks the decoded item, the
 * return code and where the read position stops. A cw_unpack_context is set up over a span with an
 * optional underflow handler. Each cw_unpack_next call reads the next item into ctx.item and
 * advances ctx.current, and in these tests a failed read keeps its code on later calls. Containers
 * come back as a header with a count, and cw_skip_items walks over whole nested values.
 * get_cw_item_data, get_cw_item_size, cw_simple_parser and MsgPackDisplay are checked on small
 * inputs.
 */
#include "iso22376/MessagePackReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Inputs live in exactly sized heap blocks, so a read past the end is an AddressSanitizer report.
cw_unpack_context readerOver(const Bytes& bytes, cw_unpack_underflow_handler handler = nullptr) {
  // The context points into bytes, so the vector must outlive every read through it.
  cw_unpack_context ctx;
  cw_unpack_context_init(&ctx, bytes.data(), bytes.size(), handler);
  return ctx;
}

// One expected decoding: the item type plus whichever of value, length and real that type uses.
struct ItemCase {
  const char* name;
  Bytes bytes;
  int type;
  uint64_t value;     // integer bits, count, boolean or timestamp seconds, by type
  uint32_t length;    // data length or timestamp nanoseconds
  double real;
};

TEST(MessagePackReader, DecodesEachEncoding) {
  // Signed encodings are sorted by value: an int 8 holding 5 comes back as CW_POSITIVE_INTEGER,
  // and only values below zero give CW_NEGATIVE_INTEGER, read from as.i64. An extension item takes
  // its type byte, read as signed, as the item type, so 0x80 gives -128 and 0xfe gives -2. Type
  // 0xff, that is -1, is the timestamp.
  const ItemCase cases[] = {
      {"fixint 0", {0x00}, CW_POSITIVE_INTEGER, 0, 0, 0},
      {"fixint 127", {0x7f}, CW_POSITIVE_INTEGER, 127, 0, 0},
      {"uint 8", {0xcc, 0x80}, CW_POSITIVE_INTEGER, 128, 0, 0},
      {"uint 16", {0xcd, 0x01, 0x00}, CW_POSITIVE_INTEGER, 256, 0, 0},
      {"uint 32", {0xce, 0xff, 0xff, 0xff, 0xff}, CW_POSITIVE_INTEGER, 0xffffffff, 0, 0},
      {"uint 64", {0xcf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, CW_POSITIVE_INTEGER,
       std::numeric_limits<uint64_t>::max(), 0, 0},
      {"negative fixint -32", {0xe0}, CW_NEGATIVE_INTEGER, static_cast<uint64_t>(-32), 0, 0},
      {"negative fixint -1", {0xff}, CW_NEGATIVE_INTEGER, static_cast<uint64_t>(-1), 0, 0},
      {"int 8", {0xd0, 0xdf}, CW_NEGATIVE_INTEGER, static_cast<uint64_t>(-33), 0, 0},
      {"int 8 holding 5 is positive", {0xd0, 0x05}, CW_POSITIVE_INTEGER, 5, 0, 0},
      {"int 16", {0xd1, 0x80, 0x00}, CW_NEGATIVE_INTEGER, static_cast<uint64_t>(-32768), 0, 0},
      {"int 32", {0xd2, 0x80, 0x00, 0x00, 0x00}, CW_NEGATIVE_INTEGER,
       static_cast<uint64_t>(int64_t{INT32_MIN}), 0, 0},
      {"int 64", {0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}, CW_NEGATIVE_INTEGER,
       static_cast<uint64_t>(std::numeric_limits<int64_t>::min()), 0, 0},
      {"int 64 positive", {0xd3, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, CW_POSITIVE_INTEGER,
       static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), 0, 0},
      {"nil", {0xc0}, CW_NIL, 0, 0, 0},
      {"false", {0xc2}, CW_BOOLEAN, 0, 0, 0},
      {"true", {0xc3}, CW_BOOLEAN, 1, 0, 0},
      {"float 32", {0xca, 0x3f, 0xc0, 0x00, 0x00}, CW_FLOAT, 0, 0, 1.5},
      {"float 64", {0xcb, 0xc0, 0x04, 0, 0, 0, 0, 0, 0}, CW_DOUBLE, 0, 0, -2.5},
      {"fixstr", {0xa1, 'A'}, CW_STR, 0, 1, 0},
      {"empty str 8", {0xd9, 0x00}, CW_STR, 0, 0, 0},
      {"str 16", {0xda, 0x00, 0x02, 'h', 'i'}, CW_STR, 0, 2, 0},
      {"str 32", {0xdb, 0, 0, 0, 1, 'x'}, CW_STR, 0, 1, 0},
      {"bin 8", {0xc4, 0x02, 0x01, 0x02}, CW_BIN, 0, 2, 0},
      {"bin 16", {0xc5, 0x00, 0x01, 0x09}, CW_BIN, 0, 1, 0},
      {"bin 32", {0xc6, 0, 0, 0, 0}, CW_BIN, 0, 0, 0},
      {"empty fixarray", {0x90}, CW_ARRAY, 0, 0, 0},
      {"empty map 32", {0xdf, 0, 0, 0, 0}, CW_MAP, 0, 0, 0},
      {"fixext 1 user type", {0xd4, 0x05, 0xaa}, 5, 0, 1, 0},
      {"fixext 16", {0xd8, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 127, 0, 16, 0},
      {"ext 8 reserved type", {0xc7, 0x03, 0x80, 1, 2, 3}, -128, 0, 3, 0},
      {"ext 16", {0xc8, 0x00, 0x01, 0xfe, 9}, -2, 0, 1, 0},
      {"ext 32", {0xc9, 0, 0, 0, 0, 0x01}, 1, 0, 0, 0},
      {"timestamp 32", {0xd6, 0xff, 0x00, 0x00, 0x00, 0x10}, CW_TIMESTAMP, 16, 0, 0},
      {"timestamp 64", {0xd7, 0xff, 0x00, 0x00, 0x00, 0x07, 0xff, 0xff, 0xff, 0xff}, CW_TIMESTAMP,
       (uint64_t{1} << 34) - 1, 1, 0},
      {"timestamp 96", {0xc7, 0x0c, 0xff, 0x3b, 0x9a, 0xc9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xfe},
       CW_TIMESTAMP, static_cast<uint64_t>(-2), 999999999, 0},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.name);
    cw_unpack_context ctx = readerOver(c.bytes);
    cw_unpack_next(&ctx);
    ASSERT_EQ(ctx.return_code, CW_OK);
    // Every input holds exactly one item, so the reader must stop at the end of the input.
    EXPECT_EQ(ctx.current, ctx.end) << "whole item consumed";
    const cwpack_item& item = ctx.item;
    ASSERT_EQ(item.type, c.type);
    switch (item.type) {
      case CW_POSITIVE_INTEGER: EXPECT_EQ(item.as.u64, c.value); break;
      case CW_NEGATIVE_INTEGER:
      // For a timestamp, as.i64 holds the seconds and length the nanoseconds. In the 64-bit form
      // the first four bytes 0x00000007 give 7 >> 2 = 1 nanosecond, and their low two bits with
      // the last four bytes give 3 << 32 | 0xffffffff = 2^34 - 1 seconds. In the 96-bit form
      // 0x3b9ac9ff gives 999999999 nanoseconds and the signed 64-bit seconds are -2.
      case CW_TIMESTAMP:
        EXPECT_EQ(item.as.i64, static_cast<int64_t>(c.value));
        EXPECT_EQ(item.length, c.length);
        break;
      case CW_BOOLEAN: EXPECT_EQ(item.as.boolean, c.value != 0); break;
      case CW_FLOAT: EXPECT_EQ(item.as.real, static_cast<float>(c.real)); break;
      case CW_DOUBLE: EXPECT_EQ(item.as.long_real, c.real); break;
      case CW_ARRAY:
      case CW_MAP: EXPECT_EQ(item.as.count, c.value); break;
      case CW_NIL: break;
      default:  // string, binary, extension: data at the end of the input
        EXPECT_EQ(item.length, c.length);
        // The data is the last length bytes of each input, so the start pointer must point into
        // the input exactly that far before its end.
        EXPECT_EQ(item.as.start, c.bytes.data() + c.bytes.size() - c.length);
    }
  }
}

// A container header is one item: its count is taken as written, whatever follows, and the
// reader stops right after the header. Its elements are the items read next.
TEST(MessagePackReader, ContainerHeaderIsOneItem) {
  struct Case {
    const char* name;
    Bytes header;
    size_t following;  // bytes after the header (fixint 1 each), fewer than the count
    int type;
    uint64_t count;
  };
  const Case cases[] = {
      {"fixarray of 15 alone", {0x9f}, 0, CW_ARRAY, 15},
      {"fixarray of 3, two elements", {0x93}, 2, CW_ARRAY, 3},
      {"array 16 of 65535 alone", {0xdc, 0xff, 0xff}, 0, CW_ARRAY, 65535},
      {"array 16 of 256, 255 elements", {0xdc, 0x01, 0x00}, 255, CW_ARRAY, 256},
      {"array 32 of 4 billion alone", {0xdd, 0xff, 0xff, 0xff, 0xff}, 0, CW_ARRAY, 0xffffffff},
      {"array 32 of 65536, one element", {0xdd, 0x00, 0x01, 0x00, 0x00}, 1, CW_ARRAY, 65536},
      {"fixmap of 15 alone", {0x8f}, 0, CW_MAP, 15},
      {"fixmap of 1, a key only", {0x81}, 1, CW_MAP, 1},
      {"map 16 of 65535 alone", {0xde, 0xff, 0xff}, 0, CW_MAP, 65535},
      {"map 16 of 16, 31 keys and values", {0xde, 0x00, 0x10}, 31, CW_MAP, 16},
      {"map 32 of 4 billion alone", {0xdf, 0xff, 0xff, 0xff, 0xff}, 0, CW_MAP, 0xffffffff},
      {"map 32 of 4 billion, three items", {0xdf, 0xff, 0xff, 0xff, 0xff}, 3, CW_MAP, 0xffffffff},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.header;
    // Pads with 0x01 bytes, each of which decodes as the positive fixint 1.
    bytes.resize(c.header.size() + c.following, 0x01);
    cw_unpack_context ctx = readerOver(bytes);
    cw_unpack_next(&ctx);
    ASSERT_EQ(ctx.return_code, CW_OK);
    EXPECT_EQ(ctx.item.type, c.type);
    EXPECT_EQ(ctx.item.as.count, c.count);
    // For a container the item size is its count.
    EXPECT_EQ(get_cw_item_size(&ctx.item), c.count);
    // The position sits just past the header, so reading the header does not look at the elements.
    EXPECT_EQ(ctx.current, ctx.start + c.header.size());
    // The elements that are there come next, then the end of the data.
    for (size_t k = 0; k < c.following; ++k) {
      cw_unpack_next(&ctx);
      ASSERT_EQ(ctx.return_code, CW_OK);
      EXPECT_EQ(ctx.item.type, CW_POSITIVE_INTEGER);
    }
    // Having fewer elements than the count is no error until the data runs out, which gives
    // CW_END_OF_DATA and no item.
    cw_unpack_next(&ctx);
    EXPECT_EQ(ctx.return_code, CW_END_OF_DATA);
    EXPECT_EQ(ctx.item.type, CW_NO_ITEM);
  }
}

struct FailureCase {
  const char* name;
  Bytes bytes;
  int code;
};

TEST(MessagePackReader, StopsWithinTheSpan) {
  // An empty span, or the 0xc1 byte at an item start, gives CW_END_OF_DATA. Running out inside an
  // item, including a length that reaches past the span, gives CW_CUT_SHORT. A timestamp extension
  // whose form and size differ from the three accepted above gives CW_BAD_TIMESTAMP, including a
  // 12-byte one written as ext 16 or ext 32.
  const FailureCase cases[] = {
      {"empty span", {}, CW_END_OF_DATA},
      {"end marker", {0xc1, 0x01}, CW_END_OF_DATA},
      {"uint 8 without value", {0xcc}, CW_CUT_SHORT},
      {"uint 16 cut short", {0xcd, 0x01}, CW_CUT_SHORT},
      {"uint 64 cut short", {0xcf, 1, 2, 3, 4, 5, 6, 7}, CW_CUT_SHORT},
      {"int 32 cut short", {0xd2, 1, 2}, CW_CUT_SHORT},
      {"float cut short", {0xca, 0, 0}, CW_CUT_SHORT},
      {"double cut short", {0xcb, 0, 0, 0, 0, 0, 0, 0}, CW_CUT_SHORT},
      {"fixstr longer than span", {0xa5, 'a'}, CW_CUT_SHORT},
      {"str 8 without length", {0xd9}, CW_CUT_SHORT},
      {"str 8 longer than span", {0xd9, 0x05, 'a'}, CW_CUT_SHORT},
      {"str 32 of 4 GiB", {0xdb, 0xff, 0xff, 0xff, 0xff, 'a'}, CW_CUT_SHORT},
      {"bin 32 length cut short", {0xc6, 0, 0, 0}, CW_CUT_SHORT},
      {"bin 16 longer than span", {0xc5, 0xff, 0xff, 0}, CW_CUT_SHORT},
      {"array 32 cut short", {0xdd, 0, 0}, CW_CUT_SHORT},
      {"map 16 cut short", {0xde, 0}, CW_CUT_SHORT},
      {"fixext without type", {0xd4}, CW_CUT_SHORT},
      {"fixext without data", {0xd5, 0x01, 0x00}, CW_CUT_SHORT},
      {"ext 16 longer than span", {0xc8, 0x00, 0x10, 0x01}, CW_CUT_SHORT},
      {"timestamp 64 cut short", {0xd7, 0xff, 0, 0, 0, 0}, CW_CUT_SHORT},
      {"timestamp fixext 1", {0xd4, 0xff, 0x00}, CW_BAD_TIMESTAMP},
      {"timestamp fixext 2", {0xd5, 0xff, 0x00, 0x00}, CW_BAD_TIMESTAMP},
      {"timestamp fixext 16", {0xd8, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       CW_BAD_TIMESTAMP},
      {"timestamp ext 8 of 5", {0xc7, 0x05, 0xff, 1, 2, 3, 4, 5}, CW_BAD_TIMESTAMP},
      {"timestamp ext 16 of 12", {0xc8, 0x00, 0x0c, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       CW_BAD_TIMESTAMP},
      {"timestamp ext 32 of 12", {0xc9, 0, 0, 0, 0x0c, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       CW_BAD_TIMESTAMP},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    cw_unpack_context ctx = readerOver(c.bytes);
    cw_unpack_next(&ctx);
    EXPECT_EQ(ctx.return_code, c.code);
    // A failed read leaves no item behind.
    EXPECT_EQ(ctx.item.type, CW_NO_ITEM);
    const unsigned char* stoppedAt = ctx.current;
    // A second call on a failed context returns the same code and doesn't move current.
    cw_unpack_next(&ctx);
    EXPECT_EQ(ctx.return_code, c.code) << "the code sticks";
    EXPECT_EQ(ctx.current, stoppedAt);
  }
}

// A handler that lets the reader see the whole input after it first ran out.
int revealRest(cw_unpack_context* ctx, unsigned long) {
  // The test stores the end of the full input in owner, so this widens the span to all three
  // bytes. Returning 0 tells the reader it may try again.
  ctx->end = static_cast<const unsigned char*>(ctx->owner);
  return 0;
}
// Each of these returns a fixed code without touching the context; the cases show how the reader
// treats that code.
int endOfData(cw_unpack_context*, unsigned long) { return -1; }
int customCode(cw_unpack_context*, unsigned long) { return -20; }
int noRoomMade(cw_unpack_context*, unsigned long) { return 0; }

TEST(MessagePackReader, UnderflowHandlerDecides) {
  struct Case {
    const char* name;
    cw_unpack_underflow_handler handler;
    size_t visible;  // bytes of {0xcd, 0x01, 0x02} the reader starts with
    int code;
  };
  // After a return of 0 the reader looks again: it succeeds once the span holds the item and gives
  // CW_CUT_SHORT when it still doesn't. A return of -1 becomes CW_END_OF_DATA at an item start and
  // CW_CUT_SHORT inside one. Any other code, here -20, is passed back as it is.
  const Case cases[] = {
      {"room made inside an item", revealRest, 2, CW_OK},
      {"room made at the start", revealRest, 0, CW_OK},
      {"end of data inside an item", endOfData, 2, CW_CUT_SHORT},
      {"end of data at the start", endOfData, 0, CW_END_OF_DATA},
      {"own code inside an item", customCode, 1, -20},
      {"own code at the start", customCode, 0, -20},
      {"no room made after all", noRoomMade, 2, CW_CUT_SHORT},
  };
  const Bytes bytes = {0xcd, 0x01, 0x02};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cw_unpack_context ctx;
    cw_unpack_context_init(&ctx, bytes.data(), c.visible, c.handler);
    // revealRest reads the real end of the input from owner.
    ctx.owner = const_cast<unsigned char*>(bytes.data() + bytes.size());
    cw_unpack_next(&ctx);
    EXPECT_EQ(ctx.return_code, c.code);
    if (c.code == CW_OK) {
      // 0xcd is a 16-bit big-endian unsigned integer, so 0x01 0x02 gives 0x0102.
      EXPECT_EQ(ctx.item.as.u64, 0x0102u);
    }
  }
}

TEST(MessagePackReader, SkipsNestedContainers) {
  struct Case {
    const char* name;
    Bytes bytes;
    long count;
    int code;
    size_t stopsAt;
  };
  // count is the number of top-level items to skip, and a container counts as one with all its
  // elements. The first row skips the array, its map and its inner array, stopping at offset 8
  // before 0x07. A 0xc1 inside stops at that byte with CW_INTERRUPTED, and missing elements give
  // CW_END_OF_DATA with current at the end.
  const Case cases[] = {
      {"array holding a map and an array", {0x92, 0x81, 0x01, 0x02, 0x93, 1, 2, 3, 0x07}, 1, CW_OK, 8},
      {"two items", {0xa1, 'x', 0xc0, 0x07}, 2, CW_OK, 3},
      {"nothing", {0x07}, 0, CW_OK, 0},
      {"end marker inside", {0x92, 0x01, 0xc1, 0x02}, 1, CW_INTERRUPTED, 2},
      {"announced elements missing", {0x93, 0x01}, 1, CW_END_OF_DATA, 2},
      {"nested elements missing", {0x92, 0x92, 0x01, 0x02}, 1, CW_END_OF_DATA, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cw_unpack_context ctx = readerOver(c.bytes);
    EXPECT_EQ(cw_skip_items(&ctx, c.count), c.code);
    EXPECT_EQ(static_cast<size_t>(ctx.current - ctx.start), c.stopsAt);
  }
}

TEST(MessagePackReader, ItemDataAndSize) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool dataIsSlot;  // otherwise the data pointer is the item's data (or null when none)
    unsigned long size;
  };
  // For booleans, integers, floats and timestamps the data pointer is the item's value slot and
  // the size is that value's width. Strings and binaries give their bytes and length, containers
  // null and their count. Nil, double and extension items give null and 0.
  const Case cases[] = {
      {"boolean", {0xc3}, true, 1},        {"positive", {0x05}, true, 8},
      {"negative", {0xff}, true, 8},       {"float", {0xca, 0, 0, 0, 0}, true, 4},
      {"timestamp", {0xd6, 0xff, 0, 0, 0, 1}, true, 8},
      {"string", {0xa2, 'a', 'b'}, false, 2},
      {"binary", {0xc4, 0x01, 0x07}, false, 1},
      {"array", {0x93}, false, 3},         {"map", {0x82}, false, 2},
      {"nil", {0xc0}, false, 0},           {"double", {0xcb, 0, 0, 0, 0, 0, 0, 0, 0}, false, 0},
      {"extension", {0xd4, 0x01, 0x00}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cw_unpack_context ctx = readerOver(c.bytes);
    cw_unpack_next(&ctx);
    ASSERT_EQ(ctx.return_code, CW_OK);
    const int type = ctx.item.type;
    const void* expected = c.dataIsSlot ? static_cast<const void*>(&ctx.item.as)
                           : (type == CW_STR || type == CW_BIN) ? ctx.item.as.start
                                                                : nullptr;
    EXPECT_EQ(get_cw_item_data(&ctx.item), expected);
    EXPECT_EQ(get_cw_item_size(&ctx.item), c.size);
  }
  // A null item gives null data and size 0.
  EXPECT_EQ(get_cw_item_data(nullptr), nullptr);
  EXPECT_EQ(get_cw_item_size(nullptr), 0u);
}

TEST(MessagePackReader, SimpleParserRefusesBadSpans) {
  std::vector<cwpack_item> items;
  const unsigned char one = 0x01;
  // A null pointer or a negative length is refused with -8002 before anything is added to items.
  EXPECT_EQ(cw_simple_parser(items, nullptr, 3), -8002);
  EXPECT_EQ(cw_simple_parser(items, &one, -1), -8002);
  EXPECT_TRUE(items.empty());
  // A one-byte span yields its one item, and the parser returns the code that ended reading, here
  // CW_END_OF_DATA.
  EXPECT_EQ(cw_simple_parser(items, &one, 1), CW_END_OF_DATA);
  EXPECT_EQ(items.size(), 1u);
}

TEST(MessagePackReader, DisplayIndentsMaps) {
  const Bytes bytes = {0x01, 0x82, 0xa1, 'a', 0xc0, 0xa1, 'b', 0x81, 0xff,
                       0xc4, 0x02, 0x00, 0x00, 0x80, 0x91, 0xc3};
  std::ostringstream out;
  MsgPackDisplay(bytes.data(), static_cast<int>(bytes.size()), out);
  // Each top-level item prints on its own line. A map prints MAP(count) and an opening brace, then
  // one key = value line per pair indented three spaces per level, then a closing brace at the
  // map's own indent. String keys are in single quotes, and a binary shows only BIN(length).
  EXPECT_EQ(out.str(),
            "1\n"
            "MAP(2) {\n"
            "   'a' = nil\n"
            "   'b' = MAP(1) {\n"
            "      -1 = BIN(2)\n"
            "   }\n"
            "}\n"
            "MAP(0) {\n"
            "}\n"
            "308\n"
            "301\n");
}

}  // namespace
