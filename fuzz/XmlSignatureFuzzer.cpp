// Checks the enveloped XML Signature of a fuzzed document, the signer's chain built from the
// test kit held in memory.
#include "fuzz/KitWorld.h"
#include "trust/SignatureVerification.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  korvFuzz::KitWorld& world = korvFuzz::KitWorld::get();
  korvTavroCpp::Tavro seal;
  world.attach(seal);
  std::string text(reinterpret_cast<const char*>(data), size);
  korvTavroCpp::SignatureVerification::verifyXmlSignature(seal, text, false);
  korvFuzz::expectNoDownload(seal);
  return 0;
}
