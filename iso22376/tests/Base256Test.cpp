/*
 * Checks base256_decode on streams randomised the way the helper below does, covering a zero
 * length that takes the rest, one- and two-byte lengths, lengths beyond the data and a null input.
 */
#include "iso22376/Base256.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Randomises plain bytes as a DataMatrix encoder places them from the 0-based stream index first.
Bytes randomise(const Bytes& plain, int first) {
  Bytes out;
  for (size_t i = 0; i < plain.size(); ++i) {
    // For first 0 and i 0, k is 1 and the offset is 149 % 255 + 1 = 150, so a plain 2 becomes 152.
    int k = first + 1 + static_cast<int>(i);
    out.push_back(static_cast<unsigned char>((plain[i] + (149 * k) % 255 + 1) % 256));
  }
  return out;
}

}  // namespace

TEST(Base256, DecodesLengthForms) {
  Bytes long_plain = {250, 3};
  for (int i = 0; i < 253; ++i) long_plain.push_back(static_cast<unsigned char>(i));
  struct Case {
    const char* name;
    Bytes plain;
    int position;
    int result;
  };
  const Case cases[] = {
      {"length 0 takes the rest", {0, 'a', 'b', 'c'}, 7, 3},
      {"short length", {2, 'x', 'y', 'z'}, 0, 2},
      {"two-byte length", long_plain, 40, 253},
      {"declared length beyond the data", {5, 'x', 'y'}, 3, 0},
      {"two-byte length beyond the data", {251, 0, 1, 2}, 3, 0},
      {"single byte", {0}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = randomise(c.plain, c.position);
    Buffer out;
    EXPECT_EQ(base256_decode(out, data.data(), static_cast<int>(data.size()), c.position), c.result);
    if (c.result > 0) {
      // Lead bytes of 250 and above take a second length byte, as 250 and 3 declaring 253, so the
      // data starts at index 2.
      int start = c.plain[0] >= 250 ? 2 : 1;
      EXPECT_TRUE(out.compare(Bytes(c.plain.begin() + start, c.plain.begin() + start + c.result)));
      EXPECT_EQ(out.cursor(), 0);
    }
  }
  Buffer out;
  EXPECT_EQ(base256_decode(out, nullptr, 4, 0), 0);
}
