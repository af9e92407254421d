/*
 * Checks the raw-to-DER signature encoder against hand-built encodings and against OpenSSL's own
 * ECDSA reader. The cases cover minimal INTEGERs, the long-form length, measuring before encoding,
 * refused lengths and the typed ASN.1 functions. Most cases go through encode, which reports a
 * failed call and returns what the output vector then holds.
 */
#include "trust/crypto_openssl/SignSequence.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// EXPECT_EQ, not ASSERT, so a failure is reported and the empty vector is returned for the
// comparison to show.
Bytes encode(const Bytes& raw) {
  Bytes der;
  EXPECT_EQ(korvTavroCpp::encode_signature_der(der, raw.data(), static_cast<int>(raw.size())), 0);
  return der;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Decodes with OpenSSL's own ECDSA reader to check r and s independently of our encoder.
void expectHalves(const Bytes& der, const Bytes& r, const Bytes& s) {
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(
      d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())), ECDSA_SIG_free);
  ASSERT_TRUE(sig);
  // The reader must consume every byte, so trailing bytes after the SEQUENCE would fail here.
  EXPECT_EQ(p, der.data() + der.size());
  std::unique_ptr<BIGNUM, decltype(&BN_free)> er(BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> es(BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr), BN_free);
  EXPECT_EQ(BN_cmp(ECDSA_SIG_get0_r(sig.get()), er.get()), 0);
  EXPECT_EQ(BN_cmp(ECDSA_SIG_get0_s(sig.get()), es.get()), 0);
}

TEST(SignSequenceTest, EncodesIntegersMinimally) {
  const Bytes high(32, 0xC1);
  Bytes small(32, 0x00);
  small.back() = 0x01;
  const Bytes zero(32, 0x00);
  struct Case {
    const char* name;
    Bytes raw;
    Bytes expected;
  };
  // 0xC1 has its top bit set, so each INTEGER gets a 0x00 byte in front to stay positive. That
  // makes 2+1+32=35 bytes each and 70 (0x46) inside the SEQUENCE. The empty signature gives two
  // zero INTEGERs of 3 bytes each.
  const std::vector<Case> cases = {
      {"top bits set get a 0x00 byte", concat({high, high}),
       concat({{0x30, 0x46, 0x02, 0x21, 0x00}, high, {0x02, 0x21, 0x00}, high})},
      {"leading zeros dropped", concat({small, zero}), {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00}},
      {"empty signature", {}, {0x30, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00}},
      {"odd last byte ignored", concat({small, zero, {0xFF}}), {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode(c.raw), c.expected);
  }
}

TEST(SignSequenceTest, LongFormHeaderForP521) {
  // Each 66-byte half starts with 0x01, so nothing is dropped or padded: 68 bytes per INTEGER and
  // 136 inside the SEQUENCE. That is more than 127, so the length takes the long form 0x81 0x88,
  // and the whole is 3+136=139.
  Bytes r(66, 0xAB), s(66, 0xCD);
  r[0] = 0x01;
  s[0] = 0x01;
  const Bytes der = encode(concat({r, s}));
  ASSERT_EQ(der.size(), 139u);
  EXPECT_EQ(der[0], 0x30);
  EXPECT_EQ(der[1], 0x81);
  EXPECT_EQ(der[2], 136);
  expectHalves(der, r, s);
}

TEST(SignSequenceTest, MeasureThenEncodeAgree) {
  Bytes raw(96);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i * 37 + 11);
  const int measured = build_sign_der(nullptr, raw.data(), static_cast<int>(raw.size()));
  ASSERT_GT(measured, 0);
  // Two 48-byte halves get at most one padding byte each, so the total is at most 2×(2+49)+2=104.
  EXPECT_LE(measured, 104);
  Bytes buffer(static_cast<size_t>(measured));
  EXPECT_EQ(build_sign_der(buffer.data(), raw.data(), static_cast<int>(raw.size())), measured);
  expectHalves(buffer, Bytes(raw.begin(), raw.begin() + 48), Bytes(raw.begin() + 48, raw.end()));

  // The vector form sizes its output exactly, whatever it held before.
  for (size_t before : {0u, 5u, 500u}) {
    // Filling with 0x77 shows that no old byte survives beyond the new length.
    Bytes out(before, 0x77);
    EXPECT_EQ(korvTavroCpp::encode_signature_der(out, raw.data(), static_cast<int>(raw.size())), 0);
    EXPECT_EQ(out, buffer);
  }
}

TEST(SignSequenceTest, NegativeLengthFailsWithoutTouchingOutput) {
  const unsigned char raw[4] = {1, 2, 3, 4};
  EXPECT_LT(build_sign_der(nullptr, raw, -4), 0);
  Bytes out{9, 9};
  EXPECT_NE(korvTavroCpp::encode_signature_der(out, raw, -4), 0);
  EXPECT_EQ(out, (Bytes{9, 9}));
}

TEST(SignSequenceTest, NullRawSignatureWithALengthFails) {
  EXPECT_LT(build_sign_der(nullptr, nullptr, 64), 0);
  EXPECT_LT(build_sign_der(nullptr, nullptr, 1), 0);
  Bytes out{9, 9};
  EXPECT_NE(korvTavroCpp::encode_signature_der(out, nullptr, 64), 0);
  EXPECT_EQ(out, (Bytes{9, 9}));
  // No bytes at all is the empty signature: two zero INTEGERs.
  EXPECT_EQ(build_sign_der(nullptr, nullptr, 0), 8);
}

TEST(SignSequenceTest, TypedFunctionsRoundTrip) {
  // SIGN_SEQUENCE_new creates both INTEGERs, so they can be set in place; build_sign_der relies on
  // the same thing.
  std::unique_ptr<SIGN_SEQUENCE, decltype(&SIGN_SEQUENCE_free)> seq(SIGN_SEQUENCE_new(), SIGN_SEQUENCE_free);
  ASSERT_TRUE(seq);
  ASSERT_TRUE(ASN1_INTEGER_set(seq->bn_r, 5));
  ASSERT_TRUE(ASN1_INTEGER_set(seq->bn_s, 300));
  unsigned char* der = nullptr;
  const int length = i2d_SIGN_SEQUENCE(seq.get(), &der);
  ASSERT_EQ(length, 9);
  // i2d called with a null *pp allocates the buffer itself, so it is released with OPENSSL_free.
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(der, [](unsigned char* p) { OPENSSL_free(p); });
  const unsigned char* p = der;
  std::unique_ptr<SIGN_SEQUENCE, decltype(&SIGN_SEQUENCE_free)> back(d2i_SIGN_SEQUENCE(nullptr, &p, length),
                                                                      SIGN_SEQUENCE_free);
  ASSERT_TRUE(back);
  EXPECT_EQ(ASN1_INTEGER_get(back->bn_s), 300);
  // Split into halves {00 05} and {01 2C}, the raw form gives r=5 and s=300, so the encoder must
  // produce the same 9 bytes: 30 07 02 01 05 02 02 01 2C.
  const unsigned char raw[4] = {0x00, 0x05, 0x01, 0x2C};
  EXPECT_EQ(Bytes(der, der + length), encode(Bytes(raw, raw + 4)));
}

}  // namespace
