/*
 * Checks the Base45 encoder and decoder against RFC 9285 vectors through their pointer and Buffer
 * forms, then the decoder's status codes, the measuring and truncating behaviour of the pointer
 * layer, and an encode that does not fit its Buffer.
 */
#include "iso22376/Base45.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string text(const Buffer& b) {
  return b.size() ? std::string(reinterpret_cast<const char*>(b.data(0)), static_cast<size_t>(b.size())) : "";
}

}  // namespace

// RFC 9285, sections 4.3 and 4.4.
TEST(Base45, RfcVectors) {
  struct Vector {
    std::string plain;
    std::string encoded;
  };
  const Vector vectors[] = {
      {"AB", "BB8"},
      {"Hello!!", "%69 VD92EX0"},
      {"base-45", "UJCLQE7W581"},
      {"ietf!", "QED8WEX0"},
      {std::string("\xFF\xFF", 2), "FGW"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.encoded);
    char out[32];
    size_t outlen = sizeof out;
    EXPECT_EQ(base45_encode(out, &outlen, bytes(v.plain), v.plain.size()), 0);
    EXPECT_EQ(outlen, v.encoded.size());
    EXPECT_STREQ(out, v.encoded.c_str());

    Buffer in(static_cast<int>(v.plain.size()) + 4);
    in.write(bytes(v.plain), static_cast<int>(v.plain.size()));
    // The buffer is sized to the encoded text exactly, and the encode still succeeds with the
    // cursor at its end.
    Buffer encoded(static_cast<int>(v.encoded.size()));
    EXPECT_EQ(base45_encode(encoded, in), 1);
    EXPECT_EQ(text(encoded), v.encoded);
    EXPECT_EQ(encoded.cursor(), static_cast<int>(v.encoded.size()));

    Buffer decoded;
    EXPECT_EQ(base45_decode(decoded, bytes(v.encoded), static_cast<int>(v.encoded.size())), 0);
    EXPECT_EQ(text(decoded), v.plain);
  }
}

TEST(Base45, DecoderResults) {
  struct Case {
    const char* name;
    std::string text;
    int status;
    std::string plain;
  };
  // Lower case decodes like upper case, while a lone trailing character, a character outside the
  // alphabet, or a group or final pair too large for its bytes is an error.
  const Case cases[] = {
      {"lower case letters", "bb8", 0, "AB"},
      {"single character left", "BB8A", BASE45_SINGLE_CHAR, ""},
      {"character outside the alphabet", "BB!", BASE45_INVALID_CHAR, ""},
      {"group above 65535", "GGW", BASE45_VALUE_TOO_LARGE, ""},
      {"final pair above 255", "BB8GG", BASE45_VALUE_TOO_LARGE, ""},
      {"empty text", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer out;
    EXPECT_EQ(base45_decode(out, bytes(c.text), static_cast<int>(c.text.size())), c.status);
    if (c.status == 0) {
      EXPECT_EQ(text(out), c.plain);
    } else {
      // The size reserved before decoding is two bytes per three characters, so the 5 characters
      // of "BB8GG" leave 3.
      EXPECT_EQ(out.size(), static_cast<int>(c.text.size()) * 2 / 3);  // first size kept
    }
  }
}

TEST(Base45, PointerLayer) {
  const unsigned char in[] = "BB8QED8WEX0";
  size_t outlen = 0;
  EXPECT_EQ(base45_decode(nullptr, &outlen, in, 0), 0);  // zero-terminated, measured
  // The 11 characters are three groups of three and a final pair, giving 2 + 2 + 2 + 1 = 7 bytes.
  EXPECT_EQ(outlen, 7u);

  unsigned char out[3];
  outlen = sizeof out;
  EXPECT_EQ(base45_decode(out, &outlen, in, 11), 0);
  EXPECT_EQ(outlen, 7u);  // full length although only three bytes were stored
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABi");

  // A null outlen is reported as BASE45_NULL_OUTLEN even when the output is null as well.
  EXPECT_EQ(base45_decode(nullptr, nullptr, in, 3), BASE45_NULL_OUTLEN);
  EXPECT_EQ(base45_decode(out, nullptr, in, 3), BASE45_NULL_OUTLEN);
  EXPECT_EQ(base45_decode(out, &outlen, nullptr, 3), BASE45_NULL_INPUT);
  char text[4];
  EXPECT_EQ(base45_encode(text, nullptr, in, 2), BASE45_NULL_OUTLEN);

  size_t needed = 0;
  // Five bytes are two pairs of three characters and a last byte of two, giving 3 + 3 + 2 = 8.
  EXPECT_EQ(base45_encode(nullptr, &needed, in, 5), 0);
  EXPECT_EQ(needed, 8u);
}

TEST(Base45, BufferEncodeThatDoesNotFit) {
  Buffer in(4);
  in.write(bytes("Hello"), 3);
  Buffer out(4);
  out.inc(1);
  EXPECT_EQ(base45_encode(out, in), 0);  // three bytes need five characters
  // The failed encode leaves the cursor at 1 and the zero bytes unchanged.
  EXPECT_EQ(out.cursor(), 1);
  EXPECT_TRUE(out.compare({0, 0, 0, 0}));
}
