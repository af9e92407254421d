/*
 * Turns a raw signature of two equal-width halves into the DER SEQUENCE of two INTEGERs declared
 * in the header, and provides that SEQUENCE's typed new, free, i2d and d2i functions.
 * encode_signature_der calls build_sign_der twice: once with no output to measure, then into a
 * buffer of exactly that size.
 */
#include "trust/crypto_openssl/SignSequence.h"

#include <openssl/bn.h>

#include <memory>

extern "C" {

ASN1_SEQUENCE(SIGN_SEQUENCE) = {
  ASN1_SIMPLE(SIGN_SEQUENCE, bn_r, ASN1_INTEGER),
  ASN1_SIMPLE(SIGN_SEQUENCE, bn_s, ASN1_INTEGER),
} ASN1_SEQUENCE_END(SIGN_SEQUENCE)

IMPLEMENT_ASN1_FUNCTIONS(SIGN_SEQUENCE)

int build_sign_der(unsigned char* out, const unsigned char* raw, int rawLength) {
  // A length with no bytes behind it would be read from address zero.
  if (rawLength < 0 || (raw == nullptr && rawLength > 0)) {
    return -1;
  }
  // The first half is r and the next half is s; for 65 bytes, half is 32, so byte 64 goes into
  // neither. BN_bin2bn drops leading zero bytes, so 31 zeros followed by 0x01 become the INTEGER
  // 1.
  const int half = rawLength / 2;
  std::unique_ptr<BIGNUM, decltype(&BN_free)> r(BN_bin2bn(raw, half, nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> s(BN_bin2bn(raw + half, half, nullptr), BN_free);
  auto freeSequence = [](SIGN_SEQUENCE* seq) {
    ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(seq), ASN1_ITEM_rptr(SIGN_SEQUENCE));
  };
  std::unique_ptr<SIGN_SEQUENCE, decltype(freeSequence)> seq(
      reinterpret_cast<SIGN_SEQUENCE*>(ASN1_item_new(ASN1_ITEM_rptr(SIGN_SEQUENCE))), freeSequence);
  if (!r || !s || !seq) {
    return -1;
  }
  // BN_to_ASN1_INTEGER reuses the INTEGER it is given and returns it, or null on failure.
  if (!BN_to_ASN1_INTEGER(r.get(), seq->bn_r) || !BN_to_ASN1_INTEGER(s.get(), seq->bn_s)) {
    return -1;
  }
  unsigned char* cursor = out;
  // With a null output the call only measures. Otherwise it writes through the cursor, which moves
  // past the written bytes while out still points at their start.
  const int length = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(seq.get()), out ? &cursor : nullptr,
                                   ASN1_ITEM_rptr(SIGN_SEQUENCE));
  return length > 0 ? length : -1;
}

}  // extern "C"

namespace korvTavroCpp {

int encode_signature_der(std::vector<unsigned char>& out, const unsigned char* raw, int rawLength) {
  const int length = build_sign_der(nullptr, raw, rawLength);
  if (length <= 0) {
    return -1;
  }
  std::vector<unsigned char> der(static_cast<size_t>(length));
  if (build_sign_der(der.data(), raw, rawLength) != length) {
    return -1;
  }
  // Swapping in only after both calls agree on the length leaves out untouched on every failure.
  out.swap(der);
  return 0;
}

}  // namespace korvTavroCpp
