/*
 * Tests Buffer, a byte store with a read/write cursor and an error counter, along with free
 * functions that read and write fixed-width big- and little-endian values at any offset of a raw
 * array. Out-of-range or negative requests return zero, false or -1, change no bytes and no
 * cursor, and add one to error_count. A Buffer either owns its bytes or wraps caller memory, as
 * is_external reports. resize and append copy wrapped bytes into owned storage, while clear drops
 * them. Copies keep contents, cursor and error count without sharing owned storage. The string
 * readers cover length-prefixed, fixed-length, single-terminator and delimiter-set forms.
 */
#include "iso22376/Buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes contents(const Buffer& b) {
  // An empty buffer yields an empty vector without calling data(0), since data returns null for an
  // index at or past the size.
  return b.size() ? Bytes(b.data(0), b.data(0) + b.size()) : Bytes();
}

Buffer owned(const Bytes& bytes) {
  Buffer b;
  // Load copies the bytes, so the returned buffer owns its storage instead of wrapping the
  // temporary vector.
  b.load(bytes.data(), static_cast<int>(bytes.size()));
  return b;
}

}  // namespace

TEST(Buffer, SequentialReadsNeedTheirWidth) {
  struct Case {
    const char* name;
    int width;
    std::function<uint64_t(Buffer&)> read;
  };
  const Case cases[] = {
      {"read8", 1, [](Buffer& b) { return b.read8(); }},
      {"read_be_16", 2, [](Buffer& b) { return b.read_be_16(); }},
      {"read_be_24", 3, [](Buffer& b) { return b.read_be_24(); }},
      {"read_be_32", 4, [](Buffer& b) { return b.read_be_32(); }},
      {"read_be_64", 8, [](Buffer& b) { return b.read_be_64(); }},
      {"read_le_16", 2, [](Buffer& b) { return b.read_le_16(); }},
      {"read_le_32", 4, [](Buffer& b) { return b.read_le_32(); }},
      {"read_le_64", 8, [](Buffer& b) { return b.read_le_64(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each reader gets width + 1 bytes of 0xFF, so from cursor 2 only width - 1 bytes remain.
    // Every reader wider than one byte must then return 0, keep the cursor and count one error.
    Buffer b = owned(Bytes(static_cast<size_t>(c.width) + 1, 0xFF));
    EXPECT_NE(c.read(b), 0u);
    EXPECT_EQ(b.cursor(), c.width);
    b.set_cursor(2);
    if (c.width > 1) {
      EXPECT_EQ(c.read(b), 0u);
      EXPECT_EQ(b.cursor(), 2);
      EXPECT_EQ(b.error_count(), 1);
    }
  }
}

TEST(Buffer, ReadersDecodeByteOrder) {
  Buffer b = owned({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  // From bytes 01..08: big-endian 16 gives 0x0102, and the next 24 bits continue at cursor 2 to
  // give 0x030405.
  EXPECT_EQ(b.read_be_16(), 0x0102u);
  EXPECT_EQ(b.read_be_24(), 0x030405u);
  b.set_cursor(0);
  EXPECT_EQ(b.read_be_32(), 0x01020304u);
  b.set_cursor(0);
  EXPECT_EQ(b.read_be_64(), 0x0102030405060708ull);
  b.set_cursor(0);
  EXPECT_EQ(b.read_le_16(), 0x0201u);
  b.set_cursor(0);
  EXPECT_EQ(b.read_le_32(), 0x04030201u);
  b.set_cursor(0);
  EXPECT_EQ(b.read_le_64(), 0x0807060504030201ull);
  EXPECT_EQ(b.error_count(), 0);
}

TEST(Buffer, ThreeByteBufferAndErrorCount) {
  Buffer b = owned({1, 2, 3});
  EXPECT_EQ(b.read_be_16(), 0x0102u);
  b.set_cursor(1);
  EXPECT_EQ(b.read_be_16(), 0x0203u);
  // At cursor 2 of 3 only one byte remains. Each read_be_16 fails and is counted, while read8
  // still succeeds. read_be_24 from cursor 1 lacks one byte and counts the third error.
  b.set_cursor(2);
  EXPECT_EQ(b.read_be_16(), 0u);
  EXPECT_EQ(b.read_be_16(), 0u);
  EXPECT_EQ(b.cursor(), 2);
  EXPECT_EQ(b.error_count(), 2);
  EXPECT_EQ(b.read8(), 3);
  EXPECT_EQ(b.error_count(), 2);
  b.set_cursor(0);
  EXPECT_EQ(b.read_be_24(), 0x010203u);
  b.set_cursor(1);
  EXPECT_EQ(b.read_be_24(), 0u);
  EXPECT_EQ(b.error_count(), 3);
}

TEST(Buffer, WritersStoreByteOrderAndNeverGrow) {
  Buffer b(30);
  EXPECT_TRUE(b.write8(0xAA));
  EXPECT_TRUE(b.write_be_16(0x0102));
  EXPECT_TRUE(b.write_le_16(0x0102));
  EXPECT_TRUE(b.write_be_32(0x01020304));
  EXPECT_TRUE(b.write_le_32(0x01020304));
  EXPECT_TRUE(b.write_be_64(0x0102030405060708L));
  // -2 stored little-endian puts 0xFE first, then seven 0xFF.
  EXPECT_TRUE(b.write_le_64(-2L));
  // The writes take 1+2+2+4+4+8+8 = 29 of the 30 bytes. A two-byte write is then refused, and the
  // store does not grow.
  EXPECT_EQ(b.cursor(), 29);
  EXPECT_FALSE(b.write_be_16(0xFFFF));
  EXPECT_EQ(b.cursor(), 29);
  EXPECT_EQ(b.size(), 30);
  EXPECT_EQ(b.error_count(), 1);
  const Bytes expected = {0xAA, 1, 2, 2, 1, 1, 2, 3, 4, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8,
                          0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(contents(b), expected);
}

TEST(Buffer, FreeIndexFunctionsAtAnyAlignment) {
  unsigned char p[12] = {};
  // The offsets 1, 3 and 5 are unaligned. The free functions work byte by byte on the raw array
  // and take no Buffer.
  write_be_16(p, 1, 0xA1B2);
  EXPECT_EQ(read_be_16(p, 1), 0xA1B2);
  EXPECT_EQ(read_le_16(p, 1), 0xB2A1);
  write_be_32(p, 3, 0x11223344u);
  EXPECT_EQ(read_be_32(p, 3), 0x11223344u);
  EXPECT_EQ(read_be_24(p, 3), 0x112233u);
  write_le_32(p, 3, 0x11223344u);
  EXPECT_EQ(read_le_32(p, 3), 0x11223344u);
  write_be_64(p, 1, 0x8877665544332211ull);
  EXPECT_EQ(read_be_64(p, 1), 0x8877665544332211ull);
  EXPECT_EQ(p[1], 0x88);
  write_le_64(p, 3, 0x8877665544332211ull);
  EXPECT_EQ(read_le_64(p, 3), 0x8877665544332211ull);
  EXPECT_EQ(p[3], 0x11);
  write_le_16(p, 0, 0x0102);
  EXPECT_EQ(p[0], 0x02);
  write_be_float(p, 5, 1.0f);
  // The float is stored as its IEEE bit pattern in big-endian order, so 1.0f reads back as
  // 0x3F800000.
  EXPECT_EQ(read_be_32(p, 5), 0x3F800000u);
}

TEST(Buffer, IncFindAndRandomAccess) {
  Buffer b = owned({0x1F, 1, 2, 3, 4, 5, 0x1F, 7});
  // Moving the cursor exactly to the end is allowed. One step past it is refused and counted.
  b.inc(8);
  EXPECT_EQ(b.cursor(), 8);
  b.inc(1);
  EXPECT_EQ(b.error_count(), 1);
  // find returns the first index at or after its start holding the byte, or -1 when there is none
  // or the start is past the data. None of these calls counts an error.
  EXPECT_EQ(b.find(5, 0x1F), 6);
  EXPECT_EQ(b.find(0, 0x1F), 0);
  EXPECT_EQ(b.find(7, 0x1F), -1);
  EXPECT_EQ(b.find(8, 0x1F), -1);
  EXPECT_EQ(b.find(100, 0x1F), -1);
  EXPECT_EQ(b.error_count(), 1);

  // operator[] and data give 0 or null out of range without counting. read8 with an index reads
  // without moving the cursor and counts only its failure at 8.
  EXPECT_EQ(b[7], 7);
  EXPECT_EQ(b[8], 0);
  EXPECT_EQ(b[-1], 0);
  EXPECT_EQ(b.data(8), nullptr);
  EXPECT_EQ(b.read8(2), 2);
  EXPECT_EQ(b.read8(8), 0);
  EXPECT_EQ(b.error_count(), 2);
  // Indexed writes leave the cursor alone. write8 at 8 and write_be_32 at 5, which needs bytes 5
  // to 8, are the third and fourth errors.
  b.write8(1, 0x99);
  b.write8(8, 0x99);
  EXPECT_EQ(b[1], 0x99);
  b.write_be_32(4, 0x0A0B0C0D);
  b.write_be_32(5, 0);
  EXPECT_EQ(b.error_count(), 4);
  EXPECT_TRUE(b.compare({0x1F, 0x99, 2, 3, 0x0A, 0x0B, 0x0C, 0x0D}));
  // compare fails when the lengths differ, even if every compared byte matches.
  EXPECT_FALSE(b.compare({0x1F, 0x99, 2, 3, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(b.cursor(), 8);
}

// Negative lengths and counts are counted errors that change nothing.
TEST(Buffer, NegativeCountsAreErrors) {
  struct Case {
    const char* name;
    std::function<void(Buffer&)> op;
  };
  unsigned char scratch[4] = {};
  std::string s = "keep";
  const Case cases[] = {
      {"inc", [](Buffer& b) { b.inc(-1); }},
      {"find", [](Buffer& b) { EXPECT_EQ(b.find(-1, 1), -1); }},
      {"read", [&](Buffer& b) { EXPECT_FALSE(b.read(scratch, -1)); }},
      {"write", [&](Buffer& b) { EXPECT_FALSE(b.write(scratch, -1)); }},
      {"read_string n", [&](Buffer& b) { b.read_string(s, -1); }},
      {"read_string delims", [&](Buffer& b) { b.read_string(s, "\x1d", 0, -2); }},
      {"resize", [](Buffer& b) { b.resize(-1, 0); }},
      {"load", [&](Buffer& b) { b.load(scratch, -1); }},
      {"set_external", [&](Buffer& b) { b.set_external(scratch, -1); }},
      {"set_cursor", [](Buffer& b) { EXPECT_FALSE(b.set_cursor(-1)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cursor starts at 1 so that any move made by a refused call would show.
    Buffer b = owned({1, 2, 3, 4});
    b.inc(1);
    c.op(b);
    EXPECT_EQ(b.error_count(), 1);
    EXPECT_EQ(b.cursor(), 1);
    EXPECT_TRUE(b.compare({1, 2, 3, 4}));
    EXPECT_FALSE(b.is_external());
    EXPECT_EQ(s, "keep");
  }
  // A negative size gives an empty buffer and counts one error at construction.
  Buffer negative(-3);
  EXPECT_EQ(negative.size(), 0);
  EXPECT_EQ(negative.error_count(), 1);
}

// Bounds are compared as n > size - cursor, so a huge n cannot wrap around.
TEST(Buffer, HugeCountsDoNotOverflow) {
  Buffer b = owned({1, 2, 3, 4});
  b.inc(2);
  // At cursor 2 of 4, cursor + INT_MAX would overflow an int. The call is refused and counted like
  // the read and read_string below.
  b.inc(INT_MAX);
  unsigned char dst[1];
  EXPECT_FALSE(b.read(dst, INT_MAX));
  std::string s;
  b.read_string(s, INT_MAX);
  EXPECT_EQ(b.error_count(), 3);
  EXPECT_EQ(b.cursor(), 2);
}

TEST(Buffer, AppendGrowsBySixteenThenEnd) {
  Buffer b;
  // Append grows the store in steps of 16, so 17 bytes take 32. end() then cuts the size to the
  // cursor and rewinds.
  for (int i = 0; i < 17; ++i) b.append(static_cast<unsigned char>(i + 1));
  EXPECT_EQ(b.size(), 32);
  EXPECT_EQ(b.cursor(), 17);
  b.end();
  EXPECT_EQ(b.size(), 17);
  EXPECT_EQ(b.cursor(), 0);
  EXPECT_EQ(b.read8(), 1);

  // Growing after end() fills with zeros, not with the bytes left past the size.
  b.set_cursor(17);
  b.append(0x55);
  // Appending at 17 of 17 grows by 16 again, to 33.
  EXPECT_EQ(b.size(), 33);
  EXPECT_EQ(b[18], 0);
}

TEST(Buffer, WrappingAndOwnership) {
  unsigned char caller[2] = {0x11, 0x22};
  Buffer w(caller, 2);
  EXPECT_TRUE(w.is_external());
  EXPECT_EQ(w.data(0), caller);
  // Growing a wrapping buffer copies the caller bytes into owned storage and pads with the fill
  // byte. The buffer stops wrapping.
  w.resize(4, 0xFF);
  EXPECT_FALSE(w.is_external());
  EXPECT_TRUE(w.compare({0x11, 0x22, 0xFF, 0xFF}));
  EXPECT_NE(w.data(0), caller);

  Buffer c(caller, 2);
  // Clearing a wrapping buffer drops it without writing to the caller's bytes.
  c.clear();
  EXPECT_EQ(caller[0], 0x11);
  EXPECT_EQ(caller[1], 0x22);
  EXPECT_EQ(c.size(), 0);
  EXPECT_FALSE(c.is_external());

  Buffer o = owned({5, 6, 7});
  unsigned char* bytes = o.data(0);
  // Clearing an owned store zeroes its bytes and also resets the error count left by the failed
  // read8.
  o.read8(9);
  o.clear();
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(o.size(), 0);
  EXPECT_EQ(o.error_count(), 0);

  // Appending to a full wrapping buffer copies the caller bytes first and leaves them alone.
  Buffer a(caller, 2);
  a.inc(2);
  a.append(0x33);
  EXPECT_FALSE(a.is_external());
  // 2 wrapped bytes plus one 16-byte growth step give 18.
  EXPECT_EQ(a.size(), 18);
  EXPECT_EQ(a[0], 0x11);
  EXPECT_EQ(a[2], 0x33);

  Buffer s;
  s.load(caller, 2);
  // set_external swaps the owned copy for a wrap of one caller byte.
  s.set_external(caller, 1);
  EXPECT_TRUE(s.is_external());
  EXPECT_EQ(s.size(), 1);
}

TEST(Buffer, ResizeBelowCursorMovesCursor) {
  Buffer b(10);
  b.inc(8);
  // Shrinking below the cursor clamps it to the new size, so the next read fails. Growing again
  // does not move it back.
  b.resize(5, 0);
  EXPECT_EQ(b.cursor(), 5);
  EXPECT_EQ(b.read8(), 0);
  EXPECT_EQ(b.error_count(), 1);
  b.resize(7, 0);
  EXPECT_EQ(b.cursor(), 5);
}

TEST(Buffer, LoadFromItsOwnBytes) {
  Buffer b = owned({1, 2, 3, 4});
  // The source lies inside the buffer's own store and still yields the right bytes.
  b.load(b.data(1), 2);
  EXPECT_TRUE(b.compare({2, 3}));
}

TEST(Buffer, CopiesNeverShareFreeableStorage) {
  Buffer copy;
  {
    Buffer source = owned({1, 2, 3});
    source.inc(1);
    source.read8(7);
    // Copies keep contents, cursor and error count. Clearing the source afterwards must leave both
    // copies intact, which they cannot be if they share the source's owned bytes.
    copy = source;
    Buffer constructed(source);
    source.clear();
    EXPECT_TRUE(constructed.compare({1, 2, 3}));
    EXPECT_EQ(constructed.cursor(), 1);
    EXPECT_EQ(constructed.error_count(), 1);
  }
  EXPECT_TRUE(copy.compare({1, 2, 3}));
  EXPECT_EQ(copy.read8(), 2);

  unsigned char caller[2] = {7, 8};
  Buffer wrap(caller, 2);
  // Copying a wrapping buffer wraps the same caller bytes instead of taking a copy.
  Buffer view(wrap);
  EXPECT_TRUE(view.is_external());
  EXPECT_EQ(view.data(0), caller);

  Buffer moved(std::move(copy));
  EXPECT_TRUE(moved.compare({1, 2, 3}));
  EXPECT_EQ(copy.size(), 0);  // NOLINT(bugprone-use-after-move): moved-from state is defined
}

TEST(Buffer, WriteStrings) {
  struct Case {
    int room;
    bool ok;
    Bytes bytes;
  };
  // The std::string form writes a two-byte big-endian length before the bytes, 2 + 3 = 5. With
  // room 4 it writes nothing and counts one error.
  const Case cases[] = {{5, true, {0, 3, 'a', 'b', 'c'}}, {4, false, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    Buffer b(c.room);
    std::string abc = "abc";
    EXPECT_EQ(b.write_string(abc), c.ok);
    EXPECT_EQ(contents(b), c.bytes);
    EXPECT_EQ(b.error_count(), c.ok ? 0 : 1);
  }
  Buffer raw(3);
  // The const char* form writes the bare bytes with no length and no zero. A null pointer is
  // refused and counted like a write with no room.
  EXPECT_TRUE(raw.write_string("xyz"));
  EXPECT_TRUE(raw.compare({'x', 'y', 'z'}));
  EXPECT_FALSE(raw.write_string("w"));
  EXPECT_FALSE(raw.write_string(static_cast<const char*>(nullptr)));
  EXPECT_EQ(raw.error_count(), 2);
}

TEST(Buffer, WriteFormat) {
  Buffer b(8);
  // "12-ab" takes 5 bytes plus a zero, but the cursor stops on the zero, so the next text
  // overwrites it.
  EXPECT_TRUE(b.write_format("%d-%s", 12, "ab"));
  EXPECT_EQ(b.cursor(), 5);
  EXPECT_EQ(b[5], 0);
  // The text and its zero must fit in the room left; a text that does not fit writes nothing.
  EXPECT_TRUE(b.write_format("%s", "x"));
  EXPECT_EQ(b.cursor(), 6);
  EXPECT_FALSE(b.write_format("%s", "yz"));
  EXPECT_EQ(b.cursor(), 6);
  EXPECT_EQ(b[6], 0);
  EXPECT_EQ(b[7], 0);
  // An empty result is refused and counted even though room is left.
  EXPECT_FALSE(b.write_format("%s", ""));
  EXPECT_EQ(b.error_count(), 2);
  EXPECT_TRUE(b.compare({'1', '2', '-', 'a', 'b', 'x', 0, 0}));
}

TEST(Buffer, ReadStringForms) {
  Buffer b = owned({0, 2, 'h', 'i', 0, 9, 'x'});
  std::string s = "old";
  // The length-prefixed form replaces s. When the prefix announces more bytes than follow, it
  // returns 1, keeps s and leaves the cursor before the prefix.
  b.read_string(s);
  EXPECT_EQ(s, "hi");
  EXPECT_EQ(b.read_string(s), 1);  // length 9 but one byte follows
  EXPECT_EQ(s, "hi");
  EXPECT_EQ(b.cursor(), 4);

  Buffer fixed = owned({'a', 'b', 'c', 'd', 'e'});
  fixed.inc(2);
  // The fixed-length form needs all n bytes: 4 from cursor 2 of 5 fails without moving, while 3
  // succeeds.
  EXPECT_EQ(fixed.read_string(s, 4), 1);
  EXPECT_EQ(s, "hi");
  EXPECT_EQ(fixed.cursor(), 2);
  EXPECT_EQ(fixed.read_string(s, 3), 1);
  EXPECT_EQ(s, "cde");
}

TEST(Buffer, ReadStringUpToTerminator) {
  struct Case {
    std::string data;
    int max;
    std::string out;
    int cursor;
  };
  // This form appends to s. Both -1 and 0 read without limit, and a positive max stops after that
  // many bytes even if the terminator comes next.
  const Case cases[] = {
      {"ab;cd", -1, "preab", 3},  // terminator consumed, not stored
      {"abcd", 0, "preabcd", 4},  // end of data ends the read without error
      {"ab;cd", 2, "preab", 2},   // terminator right after max bytes stays unread
      {"abcd", 3, "preabc", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data + " " + std::to_string(c.max));
    Buffer b = owned(Bytes(c.data.begin(), c.data.end()));
    std::string s = "pre";
    EXPECT_EQ(b.read_string(s, ';', c.max), 0);
    EXPECT_EQ(s, c.out);
    EXPECT_EQ(b.cursor(), c.cursor);
  }
  Buffer at_end = owned({'a'});
  at_end.inc(1);
  std::string s = "same";
  // At the end of data nothing is read, so it returns 1 and leaves s as it was.
  EXPECT_EQ(at_end.read_string(s, ';', -1), 1);
  EXPECT_EQ(s, "same");
}

TEST(Buffer, ReadStringUpToDelimiterSet) {
  const char delims[] = "\x1d\x1e\x1f";
  struct Case {
    const char* name;
    std::string data;
    int start;
    int n;
    std::string out;
    int cursor;
  };
  // The form replaces s and reads at most n bytes, with a negative n meaning no limit. The
  // delimiter given as the third argument is left unread, while the others in the set are
  // consumed. A delimiter right after n bytes is still consumed, as in "delimiter at n" ending at
  // cursor 3.
  const Case cases[] = {
      {"kept US", "AB\x1fXY", 0, 10, "AB", 2},
      {"consumed GS", "AB\x1dXY", 0, 10, "AB", 3},
      {"no delimiter, cut at n", "ABCDEFGHIJKL", 0, 10, "ABCDEFGHIJ", 10},
      {"last bytes", "XXABC", 2, 10, "ABC", 5},
      {"delimiter beyond n", "ABC\x1dX", 0, 2, "AB", 2},
      {"delimiter at n", "AB\x1dX", 0, 2, "AB", 3},
      {"no limit", "ABCDEFGHIJKL\x1e", 0, -1, "ABCDEFGHIJKL", 13},
      {"zero byte is no delimiter", std::string("A\0B\x1e", 4), 0, -1, std::string("A\0B", 3), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer b = owned(Bytes(c.data.begin(), c.data.end()));
    b.inc(c.start);
    std::string s = "old";
    EXPECT_EQ(b.read_string(s, delims, '\x1f', c.n), 0);
    EXPECT_EQ(s, c.out);
    EXPECT_EQ(b.cursor(), c.cursor);
  }
}
