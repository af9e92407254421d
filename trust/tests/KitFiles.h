// Reading the offline test PKI that the testkit fixture makes in the build tree.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kit {

inline std::string path(const std::string& name) {
  return std::string(KORV_BINARY_DIR) + "/testkit/" + name;
}

inline std::vector<unsigned char> bytes(const std::string& name) {
  std::ifstream in(path(name), std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string text(const std::string& name) {
  const std::vector<unsigned char> b = bytes(name);
  return std::string(b.begin(), b.end());
}

inline std::string baseUrl() {
  std::string base = text("base-url.txt");
  while (!base.empty() && (base.back() == '\n' || base.back() == '\r')) base.pop_back();
  return base;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

inline KeyPtr privateKey(const std::string& name) {
  const std::string pem = text(name + ".key");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

}  // namespace kit
