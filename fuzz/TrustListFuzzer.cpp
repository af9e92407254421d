// Reads fuzzed XML both as a list of trusted lists and as a trust-service status list, and asks
// each reader what the verification asks it.
#include "iso22376/Log.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<unsigned char> bytes(data, data + size);
  Iso22376::Log log;
  std::string uri;

  TavroLotl::LotlParser list(&log);
  list.load(bytes.data(), static_cast<int>(size));
  if (list.parse() == 0) {
    list.getUri(1, "KRV", uri);
    list.getUri(0xABCDEF, nullptr, uri);
    for (const auto& pointer : list.pointers) {
      pointer.checkInRange(2);
      pointer.checkIAC("VDS");
    }
  }

  korvTavroCpp::TrustServiceStatusList tsl(&log);
  tsl.load(bytes.data(), static_cast<int>(size));
  if (tsl.parse() == 0) {
    tsl.getVdsExtManifestUri(uri);
    std::string pem;
    tsl.findCerticateUri("KORV", "KT01", uri, pem, true);
    tsl.findCerticateUri("KORV", "0001", uri, pem, false);
  }
  return 0;
}
