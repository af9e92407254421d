// Loads fuzzed bytes as a manifest and runs every loading step that the bytes get through.
#include "iso22376/Log.h"
#include "iso22376/Manifest.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::vector<unsigned char> bytes(data, data + size);
  Iso22376::Log log;
  Iso22376::Manifest manifest;
  manifest.setLog(&log);
  int status = manifest.load(bytes.data(), static_cast<int>(size));
  if (status == 0) status = manifest.parseInformation();
  if (status == 0) status = manifest.parseSchemaTypes();
  if (status == 0) status = manifest.parseSchemaPayload();
  if (status == 0) {
    manifest.getName(nullptr);
    manifest.getDescription("en");
    for (const auto& field : manifest.payload) manifest.getPayloadField(field->name.c_str());
  }
  manifest.clear();
  return 0;
}
