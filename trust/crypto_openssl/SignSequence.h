// Conversion of a raw ECDSA signature (r and s side by side, same width) into the DER form
// that OpenSSL's public-key verification takes: a SEQUENCE of two INTEGERs.
#pragma once

#include <openssl/asn1.h>
#include <openssl/asn1t.h>

#include <vector>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SIGN_SEQUENCE_st {
  ASN1_INTEGER* bn_r;
  ASN1_INTEGER* bn_s;
} SIGN_SEQUENCE;

DECLARE_ASN1_FUNCTIONS(SIGN_SEQUENCE)

// Length of the DER encoding of the raw signature; writes it to out when out is not null
// (the caller sizes out by a first call with out null). An odd last byte is ignored.
// Returns -1 when the encoding cannot be made, the length is negative, or raw is null with a
// positive length.
int build_sign_der(unsigned char* out, const unsigned char* raw, int rawLength);

#ifdef __cplusplus
}
#endif

namespace korvTavroCpp {
// Measures, sizes out to exactly the DER length and encodes into it; 0 on success.
// On failure returns -1 and leaves out unchanged.
int encode_signature_der(std::vector<unsigned char>& out, const unsigned char* raw, int rawLength);
}  // namespace korvTavroCpp
