// Decodes fuzzed text as a 2D-Doc seal without signature checks, then reads the decoded
// document the way the renderings do.
#include "fuzz/KitWorld.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  korvFuzz::stayOffline();
  // The text ends at its first zero byte, as a caller's text would.
  const std::string text(reinterpret_cast<const char*>(data), size);
  korvTavroCpp::Tavro seal;
  seal.setExternalResourceCallback(&korvFuzz::refuseFetch, nullptr);
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  korvTavroCpp::VerificationResult record;
  const int status = seal.verifyFromString(text.c_str(), &record);
  if (status == korvTavroCpp::Success) {
    char name[256];
    int length = sizeof name;
    seal.getDocumentName("fr", name, &length);
    std::string json;
    seal.buildVdsAsJson("", json);
  }
  korvFuzz::expectNoDownload(seal);
  return 0;
}
