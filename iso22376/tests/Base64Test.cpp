/*
 * Checks the Base64 encoder and decoder against RFC 4648 vectors through their char-array,
 * std::string, Buffer and vector forms, then which bytes the decoding wrappers skip or reject, how
 * lengths of zero or less are taken, streaming through a decode context, capacity limits and the
 * allocating forms.
 */
#include "iso22376/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string text(const Buffer& b) {
  return b.size() ? std::string(reinterpret_cast<const char*>(b.data(0)), static_cast<size_t>(b.size())) : "";
}

struct Vector {
  std::string plain;
  std::string encoded;
};

// RFC 4648, section 10.
const Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

}  // namespace

TEST(Base64, RfcVectors) {
  for (const auto& v : kRfcVectors) {
    SCOPED_TRACE(v.plain);
    char out[16];
    base64_encode(v.plain.data(), v.plain.size(), out, sizeof out);
    EXPECT_STREQ(out, v.encoded.c_str());

    std::string appended = ">";
    // The string form appends after the existing '>' and returns 1.
    EXPECT_EQ(base64_encode(appended, bytes(v.plain), static_cast<int>(v.plain.size())), 1);
    EXPECT_EQ(appended, ">" + v.encoded);

    Buffer decoded;
    EXPECT_TRUE(base64_decode(decoded, bytes(v.encoded), static_cast<int>(v.encoded.size())));
    EXPECT_EQ(text(decoded), v.plain);

    std::vector<unsigned char> vec = {9, 9};
    // The vector's two old bytes are replaced, not kept in front of the result.
    EXPECT_TRUE(base64_decode(vec, v.encoded.c_str()));
    EXPECT_EQ(std::string(vec.begin(), vec.end()), v.plain);
  }
}

TEST(Base64, DecodingWrappers) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::string plain;  // on failure: the bytes decoded before it
  };
  // Line feeds may fall inside a group, and control or high bytes between groups, but a space only
  // between groups; padding may end a group mid-text or be left out.
  const Case cases[] = {
      {"without padding", "Zm9vYg", true, "foob"},
      {"line feed inside a group", "Zm\n9vYmFy", true, "foobar"},
      {"space between groups", "Zm9v Zm9v", true, "foofoo"},
      {"control and high bytes between groups", "\r\nZm9v\t\x80Zm8=", true, "foofo"},
      {"padded group in the middle", "Zg==Zm8=", true, "ffo"},
      {"trailing line feed does not shift the padding", "Zm9vYg\n", true, "foob"},
      {"line feeds before missing padding", "Zm9\nvYmE\n", true, "fooba"},
      {"space inside a group", "Zm 9v", false, ""},
      {"commercial at", "Zm9v@A==", false, "foo"},
      {"padding in the wrong place", "Z=9v", false, ""},
      {"single character left", "Zm9vY", false, "foo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    EXPECT_EQ(base64_decode(out, bytes(c.text), static_cast<int>(c.text.size())), c.ok);
    std::vector<unsigned char> vec;
    EXPECT_EQ(base64_decode(vec, c.text.c_str()), c.ok);
    if (c.ok) {
      EXPECT_EQ(text(out), c.plain);
      EXPECT_EQ(std::string(vec.begin(), vec.end()), c.plain);
    } else {
      // The failed wrappers keep the size reserved up front, 3 bytes per 4 characters rounded up,
      // so the 8 characters of the commercial-at case give 6, with "foo" first.
      size_t first = (c.text.size() + 3) / 4 * 3;
      EXPECT_EQ(out.size(), static_cast<int>(first));
      EXPECT_EQ(text(out).substr(0, c.plain.size()), c.plain);
      EXPECT_EQ(vec.size(), first);
    }
  }
}

// A length of 0 or less is an empty or invalid text, never a zero-terminated one.
TEST(Base64, LengthsAreNeverGuessed) {
  Buffer out(5);
  // A length of 0 decodes nothing even though the text is not empty.
  EXPECT_TRUE(base64_decode(out, bytes("Zm9v"), 0));
  EXPECT_EQ(out.size(), 0);
  EXPECT_FALSE(base64_decode(out, bytes("Zm9v"), -4));
  std::vector<unsigned char> vec;
  EXPECT_FALSE(base64_decode(vec, nullptr));
  std::string s;
  EXPECT_EQ(base64_encode(s, bytes("ab"), -1), 0);
  EXPECT_EQ(s, "");
}

TEST(Base64, BufferDecodesAtItsCursor) {
  Buffer out(2);
  out.write8(0xAA);
  EXPECT_TRUE(base64_decode(out, bytes("Zm9v"), 4));
  // The decoded bytes follow the 0xAA already written, and the buffer ends with four bytes
  // although it was constructed with 2.
  EXPECT_TRUE(out.compare({0xAA, 'f', 'o', 'o'}));
}

TEST(Base64, ContextKeepsUnfinishedGroups) {
  base64_decode_context ctx;
  base64_decode_ctx_init(&ctx);
  char out[8];
  size_t outlen = sizeof out;
  EXPECT_TRUE(base64_decode_ctx(&ctx, "Zm9vY", 5, out, &outlen));
  EXPECT_EQ(outlen, 3u);
  // The lone Y is held in the context, counted by i, and completed by the next call.
  EXPECT_EQ(ctx.i, 1);
  size_t more = sizeof out - outlen;
  EXPECT_TRUE(base64_decode_ctx(&ctx, "g==", 3, out + outlen, &more));
  EXPECT_EQ(std::string(out, outlen + more), "foob");

  outlen = sizeof out;
  // Without a context the same lone character is an error.
  EXPECT_FALSE(base64_decode_ctx(nullptr, "Zm9vY", 5, out, &outlen));

  // Bytes beyond the capacity are not stored.
  outlen = 4;
  EXPECT_TRUE(base64_decode_ctx(nullptr, "Zm9vYmFy", 8, out, &outlen));
  // Eight characters decode to six bytes, yet outlen reports only the four that were stored.
  EXPECT_EQ(outlen, 4u);
}

TEST(Base64, EncoderLimitsAndAllocatingForms) {
  char out[8];
  std::memset(out, '#', sizeof out);
  base64_encode("foobar", 6, out, 3);
  // A capacity of 3 writes three characters and no terminator, so the fourth byte keeps its '#'.
  EXPECT_EQ(std::string(out, 4), "Zm9#");

  char* encoded = nullptr;
  EXPECT_EQ(base64_encode_alloc("fooba", 5, &encoded), 8u);
  ASSERT_NE(encoded, nullptr);
  EXPECT_STREQ(encoded, "Zm9vYmE=");
  // The allocated text is zero-terminated and is released by the caller with free.
  std::free(encoded);

  base64_decode_context ctx;
  base64_decode_ctx_init(&ctx);
  char* decoded = nullptr;
  size_t len = 0;
  EXPECT_TRUE(base64_decode_alloc_ctx(&ctx, "Zm9vYmE=", 8, &decoded, &len));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(std::string(decoded, len), "fooba");
  std::free(decoded);
  EXPECT_FALSE(base64_decode_alloc_ctx(&ctx, "Zm9@", 4, &decoded, &len));
  // A failed allocating decode leaves the pointer null.
  EXPECT_EQ(decoded, nullptr);

  EXPECT_TRUE(isbase64('+'));
  EXPECT_TRUE(isbase64('z'));
  // Padding and '-' are not counted as alphabet characters.
  EXPECT_FALSE(isbase64('='));
  EXPECT_FALSE(isbase64('-'));
}
