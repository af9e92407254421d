// Reads fuzzed bytes as a picture of a barcode (any format the picture decoder reads) in this
// process, where the sanitizers see the decoders, then verifies what it read as a seal with
// signature and governance checks off and every fetch refused.
#include "fuzz/KitWorld.h"
#include "image/BarcodeReading.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  korvFuzz::stayOffline();
  std::vector<unsigned char> bytes(data, data + size);
  const korvImageCpp::BarcodeReading reading =
      korvImageCpp::readFirstBarcodeInProcess(bytes.data(), static_cast<int>(size));
  if (!reading.found || reading.bytes.empty()) return 0;
  korvTavroCpp::Tavro seal;
  seal.setExternalResourceCallback(&korvFuzz::refuseFetch, nullptr);
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  korvTavroCpp::VerificationResult record;
  seal.verifyFromBuffer(reading.bytes.data(), static_cast<int>(reading.bytes.size()), &record);
  korvFuzz::expectNoDownload(seal);
  return 0;
}
