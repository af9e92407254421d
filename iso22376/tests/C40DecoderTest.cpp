/*
 * Checks C40_Decode against a table of codeword byte sequences, each with its expected return
 * value and text. Every case also runs through the overload that returns a string, and the two
 * must agree even when decoding fails. The pair helper packs three C40 values into two bytes, and
 * join concatenates those pieces into one input.
 */
#include "iso22376/C40Decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The codeword pair of three C40 values.
Bytes pair(int c1, int c2, int c3) {
  // For example, pair(14, 14, 14) gives 14*1600 + 14*40 + 14 + 1 = 22975, which is the bytes 0x59
  // 0xBF of the "AAA" case.
  int v = c1 * 1600 + c2 * 40 + c3 + 1;
  return {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v & 0xFF)};
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string text(const Buffer& b) {
  return b.size() ? std::string(reinterpret_cast<const char*>(b.data(0)), static_cast<size_t>(b.size())) : "";
}

}  // namespace

TEST(C40Decoder, DecodesSegments) {
  struct Case {
    const char* name;
    Bytes data;
    int result;
    std::string text;
  };
  // In the odd-length case the missing byte reads as zero, so 0x5900 - 1 = 22783 splits into 14, 9
  // and 23, giving "A", "5" and "J".
  const Case cases[] = {
      {"basic set", {0x59, 0xBF}, 2, "AAA"},
      {"space and digits", pair(3, 4, 13), 2, " 09"},
      {"empty", {}, 0, ""},
      {"unlatch with ASCII codeword", {0xFE, 0x42}, 2, "A"},
      {"unlatch at the end", join({pair(14, 15, 16), {0xFE}}), 3, "ABC"},
      {"unlatch before Base 256 latch", {0x59, 0xBF, 0xFE, 0xE7}, 3, "AAA"},
      {"unlatch before codeword 0", {0xFE, 0x00}, 1, ""},
      {"unlatch then upper shift", {0xFE, 235}, 2, ""},
      {"unlatch then digit pair", {0xFE, 130}, 2, ""},
      {"odd length reads a zero second byte", {0x59}, 1, std::string("A5J")},
      {"shift 1 control", pair(0, 5, 3), 2, std::string("\x05 ")},
      {"shift 2 punctuation", join({pair(1, 0, 1), pair(26, 3, 3)}), 4, "!_  "},
      {"shift 3 lower case", pair(2, 1, 3), 2, "a "},
      {"upper shift", pair(1, 30, 14), 2, "\xC1"},
      {"FNC1", pair(1, 27, 3), 2, "\x1D "},
      {"FNC1 keeps the upper shift", join({pair(1, 30, 1), pair(27, 14, 3)}), 4, "\x1D\xC1 "},
      {"shift carries to the next pair", join({pair(14, 3, 2), pair(1, 3, 3)}), 4, "A a  "},
      {"first value 40", {0xFA, 0x01}, -1, ""},
      {"two zero bytes", {0x00, 0x00}, -1, ""},
      {"shift 2 value 28", pair(14, 1, 28), -1, "A"},
      {"shift 2 value 31 after text", join({pair(14, 14, 14), pair(1, 31, 3)}), -1, "AAA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    // The text is compared even when the result is -1, because text decoded before a bad value
    // stays in the buffer ("shift 2 value 28" keeps "A").
    EXPECT_EQ(C40_Decode(out, c.data.data(), static_cast<int>(c.data.size())), c.result);
    EXPECT_EQ(text(out), c.text);
    // Decoding appends text but leaves the buffer's cursor at zero.
    EXPECT_EQ(out.cursor(), 0);
    EXPECT_EQ(C40_Decode(c.data.data(), static_cast<int>(c.data.size())), c.text);
  }
}

TEST(C40Decoder, BadArgumentsGiveNoText) {
  Buffer out;
  // A null pointer or a negative length fails with -1 and writes nothing, and the string overload
  // gives an empty string.
  EXPECT_EQ(C40_Decode(out, nullptr, 4), -1);
  EXPECT_EQ(out.size(), 0);
  const unsigned char data[] = {0x59, 0xBF};
  EXPECT_EQ(C40_Decode(out, data, -2), -1);
  EXPECT_EQ(C40_Decode(nullptr, 0), "");
}
