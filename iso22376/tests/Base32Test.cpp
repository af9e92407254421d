/*
 * Checks the Base32 encoder and decoder against RFC 4648 vectors through their char-array, Buffer
 * and std::string forms, then truncation at the output capacity, rejected text, and decoding with
 * a null context.
 */
#include "iso22376/Base32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string text(const Buffer& b) {
  // An empty buffer gives an empty string without calling data(0).
  return b.size() ? std::string(reinterpret_cast<const char*>(b.data(0)), static_cast<size_t>(b.size())) : "";
}

struct Vector {
  std::string plain;
  std::string encoded;
};

// RFC 4648, section 10.
const Vector kRfcVectors[] = {
    {"", ""},
    {"f", "MY======"},
    {"fo", "MZXQ===="},
    {"foo", "MZXW6==="},
    {"foob", "MZXW6YQ="},
    {"fooba", "MZXW6YTB"},
    {"foobar", "MZXW6YTBOI======"},
};

}  // namespace

TEST(Base32, RfcVectors) {
  for (const auto& v : kRfcVectors) {
    SCOPED_TRACE(v.plain);
    char out[32];
    // The char-array form returns the count of characters written and zero-terminates them, which
    // EXPECT_STREQ relies on.
    EXPECT_EQ(base32_encode(v.plain.data(), v.plain.size(), out, sizeof out), v.encoded.size());
    EXPECT_STREQ(out, v.encoded.c_str());

    Buffer in(static_cast<int>(v.plain.size()) + 3);
    in.write_string(v.plain.c_str());
    Buffer encoded(32);
    EXPECT_EQ(base32_encode(encoded, in), 1);
    // The Buffer form returns 1 and leaves the cursor just past the encoded text.
    EXPECT_EQ(encoded.cursor(), static_cast<int>(v.encoded.size()));

    Buffer decoded;
    EXPECT_TRUE(base32_decode(decoded, reinterpret_cast<const unsigned char*>(v.encoded.data()),
                              static_cast<int>(v.encoded.size())));
    EXPECT_EQ(text(decoded), v.plain);

    // Without its padding the text is padded first.
    std::string unpadded = v.encoded.substr(0, v.encoded.find('='));
    std::string out_text = "old";
    // The string form pads its input in place and replaces the old output rather than appending to
    // it.
    EXPECT_TRUE(base32_decode(unpadded, out_text));
    EXPECT_EQ(out_text, v.plain);
    EXPECT_EQ(unpadded, v.encoded);
  }
}

TEST(Base32, EncoderStopsAtCapacity) {
  char out[8];
  std::memset(out, '#', sizeof out);
  // With a capacity of 5, only five characters are written and no terminator, so the sixth byte
  // keeps its '#'.
  EXPECT_EQ(base32_encode("foobar", 6, out, 5), 5u);
  EXPECT_EQ(std::string(out, 6), "MZXW6#");

  Buffer in(6);
  in.write_string("foobar");
  Buffer small(4);
  // The Buffer form still returns 1 when the output fills up, keeping only the first four
  // characters.
  EXPECT_EQ(base32_encode(small, in), 1);
  EXPECT_EQ(small.cursor(), 4);
  EXPECT_EQ(text(small), "MZXW");
}

TEST(Base32, RejectsInvalidText) {
  struct Case {
    const char* name;
    std::string text;
    std::string decoded_before;  // bytes left in the output
  };
  const Case cases[] = {
      {"lower case", "mzxw6ytb", ""},
      {"digit outside the alphabet", "MZXW6YT1", ""},
      {"padding inside the data", "MY=A====", ""},
      {"three characters before padding", "MZX=====", ""},
      {"bad group after a good one", "MZXW6YTB1=======", "fooba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    EXPECT_FALSE(base32_decode(out, reinterpret_cast<const unsigned char*>(c.text.data()),
                               static_cast<int>(c.text.size())));
    // On failure the output keeps the size reserved up front, 5 bytes per 8 characters, so 16
    // characters give 10, with the first good group's bytes kept.
    EXPECT_EQ(out.size(), static_cast<int>(c.text.size() / 8 * 5));
    EXPECT_EQ(text(out).substr(0, c.decoded_before.size()), c.decoded_before);
    std::string copy = c.text, decoded;
    EXPECT_FALSE(base32_decode(copy, decoded));
  }
  Buffer out;
  EXPECT_FALSE(base32_decode(out, nullptr, 3));
  // A null text and a negative length both fail.
  EXPECT_FALSE(base32_decode(out, reinterpret_cast<const unsigned char*>("MY"), -1));
}

TEST(Base32, DecoderWithoutContext) {
  char out[5];
  size_t outlen = sizeof out;
  EXPECT_TRUE(base32_decode_ctx(nullptr, "MZXW6YTBOI======", 16, out, &outlen));
  EXPECT_EQ(outlen, 5u);  // only the capacity is stored
  EXPECT_EQ(std::string(out, 5), "fooba");

  outlen = sizeof out;
  EXPECT_FALSE(base32_decode_ctx(nullptr, "MZXW6YT", 7, out, &outlen));  // incomplete group
}
