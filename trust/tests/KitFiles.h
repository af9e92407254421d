// Short names for reading the offline test PKI (see TestKit.h), plus private keys.
#pragma once

#include "trust/tests/TestKit.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>
#include <vector>

namespace kit {

// Resolves a kit file name to its location through korvTest::kitPath.
inline std::string path(const std::string& name) { return korvTest::kitPath(name); }

inline std::vector<unsigned char> bytes(const std::string& name) { return korvTest::readKitFile(name); }

// Copies the kit file's bytes unchanged into a string, so zero bytes and non-text content survive.
inline std::string text(const std::string& name) {
  const std::vector<unsigned char> b = bytes(name);
  return std::string(b.begin(), b.end());
}

inline std::string baseUrl() { return korvTest::kitBaseUrl(); }

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Reads name plus ".key" as PEM from memory. The result is null when the text holds no readable
// private key, and it frees the key with EVP_PKEY_free.
inline KeyPtr privateKey(const std::string& name) {
  const std::string pem = text(name + ".key");
  // The BIO reads pem's buffer in place; bio is destroyed before pem, so that buffer outlives it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

}  // namespace kit
