// Certificates already decoded, by their exact bytes.
//
// A verification meets the same few certificates many times (in each document's KeyInfo, in
// each chain, in the CA directory), and a host verifies many seals under the same ones; with
// OpenSSL 3, decoding a certificate's public key costs more than checking a signature with it.
// Decoded certificates are shared read-only (reference counted), as copies of a Certificate
// already share theirs.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <vector>

namespace korvTavroCpp {

// The certificate decoded from exactly these bytes, with a reference for the caller; null when
// they were not decoded before (or were forgotten since). A caller that looks for a named
// certificate among several (forNamed) only gets what was kept as the bytes' only reading.
X509* findParsedCertificate(const unsigned char* data, size_t length, bool forNamed);

// Remembers that these bytes decode to this certificate (takes a reference of its own).
// onlyReading: no name looked for could give another certificate from these bytes (DER, or
// text that holds one certificate); otherwise it is only the bytes' first certificate.
void keepParsedCertificate(const unsigned char* data, size_t length, X509* certificate, bool onlyReading);

// The public key of a certificate that the cache holds, in i2d_PublicKey form, once it was
// computed (OpenSSL 3 encodes keys slowly). False for a certificate the cache does not hold or
// whose key was not kept yet.
bool findPublicKeyBytes(X509* certificate, std::vector<unsigned char>& bytes);
void keepPublicKeyBytes(X509* certificate, const std::vector<unsigned char>& bytes);

}  // namespace korvTavroCpp
