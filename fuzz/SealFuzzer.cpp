// Verifies fuzzed bytes as a seal with governance and signature checks on, every fetch (LoTL,
// TSL, manifest, certificates, CRLs) answered from the test kit held in memory.
#include "fuzz/KitWorld.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  korvFuzz::KitWorld& world = korvFuzz::KitWorld::get();
  korvTavroCpp::Tavro seal;
  world.attach(seal);
  seal.setLotlUrl((world.base() + "/seal/lotl.xml").c_str());
  seal.setVerifiesGovernance(true);
  seal.setVerifiesSignature(true);
  std::vector<unsigned char> bytes(data, data + size);
  korvTavroCpp::VerificationResult record;
  const int status = seal.verifyFromBuffer(bytes.data(), static_cast<int>(size), &record);
  if (status == korvTavroCpp::Success) {
    std::string json;
    seal.buildVdsAsJson("", json);
  }
  korvFuzz::expectNoDownload(seal);
  return 0;
}
