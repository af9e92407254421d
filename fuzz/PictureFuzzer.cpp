// Verifies fuzzed bytes as a picture of a barcode (any format the picture decoder reads), with
// signature and governance checks off and every fetch refused.
#include "fuzz/KitWorld.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  korvFuzz::stayOffline();
  korvTavroCpp::Tavro seal;
  seal.setExternalResourceCallback(&korvFuzz::refuseFetch, nullptr);
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  std::vector<unsigned char> bytes(data, data + size);
  korvTavroCpp::VerificationResult record;
  seal.verifyFromBuffer(bytes.data(), static_cast<int>(size), &record);
  korvFuzz::expectNoDownload(seal);
  return 0;
}
