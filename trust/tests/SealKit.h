// Serving the test kit to a seal through its resource callback, for the seal signature tests:
// kit addresses map to kit files, a test may serve another kit file at an address, and every
// requested address is recorded. Nothing is downloaded: an address without a file fails.
#pragma once

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <openssl/bn.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "trust/CertificationChain.h"
#include "trust/SignatureVerification.h"
#include "trust/tests/KitFiles.h"

namespace korvTest {

struct KitServer {
  // Address -> kit file name served in place of what the address names.
  std::map<std::string, std::string> overrides;
  // Address -> bytes served as they are.
  std::map<std::string, std::string> bodies;
  // Address -> the error its fetch fails with.
  std::map<std::string, int> failures;
  std::vector<std::string> requested;

  // The kit file served at address (an override first), empty for none.
  std::string fileFor(const std::string& address) const {
    const auto o = overrides.find(address);
    return o != overrides.end() ? kit::path(o->second) : kitFileOf(address);
  }

  static int serve(void* user, korvTavroCpp::korvTavroResourceCallbackArgs* handle) {
    auto* self = static_cast<KitServer*>(user);
    korvTavroCpp::ResourceCallbackArgs& args = *handle->object;
    self->requested.push_back(args.uri);
    const auto failure = self->failures.find(args.uri);
    if (failure != self->failures.end()) return failure->second;
    const auto body = self->bodies.find(args.uri);
    if (body != self->bodies.end()) {
      return args.setOutputData(reinterpret_cast<const unsigned char*>(body->second.data()),
                                static_cast<int>(body->second.size()));
    }
    const std::string file = self->fileFor(args.uri);
    std::vector<unsigned char> bytes;
    if (!file.empty()) {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (bytes.empty()) return korvTavroCpp::ResourceNotFound;
    return args.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
  }

  void attach(korvTavroCpp::Tavro& seal) { seal.setExternalResourceCallback(&KitServer::serve, this); }

  // The 2D-Doc kit's national TSL and Tunisian certificates at the addresses the 2D-Doc paths fetch.
  void serveTwoDDocKit() {
    overrides[korvTavroCpp::french2dDocTslUrl] = "2ddoc/tsl.xml";
    overrides[korvTavroCpp::tunisianCertificateFolder() + "TN01.pem"] = "2ddoc/tn01/TN01.pem";
    overrides[korvTavroCpp::tunisianCertificateFolder() + "TK01.pem"] = "2ddoc/tn01/TK01.pem";
  }

  bool wasRequested(const std::string& address) const {
    for (const auto& r : requested) {
      if (r == address) return true;
    }
    return false;
  }
};

// The CA directory of the kit in place of the built-in one while it lives: the kit root under
// its name, and the kit certificate whose fingerprint the Tunisian path trusts.
struct KitDirectory {
  explicit KitDirectory(const std::string& tunisianCa = "int") {
    korvTavroCpp::CaDirectory directory;
    directory.current.emplace_back("KORV Root CA G3", kit::baseUrl() + "/root.der");
    std::vector<unsigned char> der = kit::bytes(tunisianCa + ".der");
    directory.tunisianCaSha256 = korvTavroCpp::computeSha256(der);
    korvTavroCpp::setCaDirectoryOverride(directory);
  }
  ~KitDirectory() { korvTavroCpp::resetCaDirectoryOverride(); }
  KitDirectory(const KitDirectory&) = delete;
  KitDirectory& operator=(const KitDirectory&) = delete;
};

inline korvTavroCpp::VerificationResult unsetRecord() {
  korvTavroCpp::VerificationResult r;
  r.certificationChainVerified = r.governanceValid = r.lotlGovernanceValid = r.tslGovernanceValid =
      r.manifestGovernanceValid = r.vdsNotExpired = r.vdsSignatureVerified = r.caCertificateVerified =
          r.signingCertificateUsageAuthorized = -1;
  return r;
}

// The nine values in record order, for comparing and printing.
inline std::vector<int> values(const korvTavroCpp::VerificationResult& r) {
  return {r.certificationChainVerified, r.governanceValid,      r.lotlGovernanceValid,
          r.tslGovernanceValid,         r.manifestGovernanceValid, r.vdsNotExpired,
          r.vdsSignatureVerified,       r.caCertificateVerified,  r.signingCertificateUsageAuthorized};
}

inline bool logHas(korvTavroCpp::Tavro& seal, int code, const std::string& part) {
  for (const auto& item : seal.getLog()->items) {
    if ((code == 0 || item.code == code) && item.message.find(part) != std::string::npos) return true;
  }
  return false;
}

inline std::string logText(korvTavroCpp::Tavro& seal) {
  std::string all;
  for (const auto& item : seal.getLog()->items) all += std::to_string(item.code) + " " + item.message + "\n";
  return all;
}

// Signature of digest with a kit key: DER as OpenSSL makes it, or raw r || s of width bytes each.
inline std::vector<unsigned char> signDigest(const std::string& keyName, const std::vector<unsigned char>& digest,
                                             int rawHalf) {
  kit::KeyPtr key = kit::privateKey(keyName);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                  EVP_PKEY_CTX_free);
  size_t length = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) != 1)
    return {};
  std::vector<unsigned char> der(length);
  if (EVP_PKEY_sign(ctx.get(), der.data(), &length, digest.data(), digest.size()) != 1) return {};
  der.resize(length);
  if (rawHalf == 0) return der;
  const unsigned char* cursor = der.data();
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)),
                                                            ECDSA_SIG_free);
  if (!sig) return {};
  std::vector<unsigned char> raw(static_cast<size_t>(2 * rawHalf));
  BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), rawHalf);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + rawHalf, rawHalf);
  return raw;
}

inline std::vector<unsigned char> sha256Of(const unsigned char* data, size_t size) {
  std::vector<unsigned char> digest(32);
  unsigned int n = 0;
  EVP_Digest(data, size, digest.data(), &n, EVP_sha256(), nullptr);
  return digest;
}

// A kit seal of KT01 (ISO 22376 or XP Z42-105) signed again at signedAt (seconds since the
// epoch, UTC) in place of the 2025-01-01 that make-seals.py gives it; empty when the file holds
// no such time.
inline std::vector<unsigned char> redatedKitSeal(const std::string& file, int64_t signedAt) {
  std::vector<unsigned char> bytes = kit::bytes(file);
  const unsigned char kitTime[] = {0x67, 0x74, 0x85, 0x80};  // 2025-01-01T00:00:00Z
  const auto at = std::search(bytes.begin(), bytes.end(), std::begin(kitTime), std::end(kitTime));
  if (at == bytes.end() || bytes.end() - at < 6) return {};
  // The time is followed by the payload length, the last field of the header.
  const size_t time = static_cast<size_t>(at - bytes.begin());
  for (size_t i = 0; i < 4; ++i) bytes[time + i] = static_cast<unsigned char>(signedAt >> (24 - 8 * i));
  const size_t headerLength = time + 6;
  const size_t signedLength = headerLength + ((size_t{bytes[time + 4]} << 8) | bytes[time + 5]);
  if (signedLength > bytes.size()) return {};
  std::vector<unsigned char> inner(bytes.begin(), bytes.begin() + headerLength);
  const std::vector<unsigned char> message = sha256Of(bytes.data() + headerLength, signedLength - headerLength);
  inner.insert(inner.end(), message.begin(), message.end());
  const std::vector<unsigned char> signature = signDigest("KT01", sha256Of(inner.data(), inner.size()), 32);
  bytes.resize(signedLength);
  bytes.insert(bytes.end(), signature.begin(), signature.end());
  return bytes;
}

}  // namespace korvTest
