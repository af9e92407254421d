// Decodes fuzzed bytes as the payload of a fixed manifest that holds every field type, then
// reads the resulting tree the way the renderings do.
#include "iso22376/Buffer.h"
#include "iso22376/Field.h"
#include "iso22376/Log.h"
#include "iso22376/Manifest.h"
#include "iso22376/payload.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct FixedManifest {
  FixedManifest() {
    std::ifstream file(KORV_TEST_DATA_DIR "/manifest_iso22376_default_namespace.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    manifest.setLog(&log);
    int status = manifest.loadAndParse(text);
    // Without its manifest the target would only ever test the field-count check.
    if (status != 0) {
      std::fprintf(stderr, "cannot load the fixed manifest (%d)\n", status);
      std::abort();
    }
  }
  Iso22376::Log log;
  Iso22376::Manifest manifest;
};

Iso22376::Manifest& fixedManifest() {
  static FixedManifest fixed;
  return fixed.manifest;
}

void readTree(Iso22376::Field& field, std::string& scratch) {
  if (field.type == Iso22376::FieldDate || field.type == Iso22376::FieldTimestamp) {
    field.getValueAsDateTime().toCString(scratch);
  }
  for (auto& child : field.fields) readTree(*child.second, scratch);
  for (Iso22376::Field* item : field.items) readTree(*item, scratch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  Iso22376::Manifest& manifest = fixedManifest();
  std::vector<unsigned char> bytes(data, data + size);
  Buffer buffer(bytes.data(), static_cast<int>(size));
  Iso22376::Log log;
  Iso22376::Payload payload;
  payload.setLog(&log);
  payload.setManifest(&manifest);
  Iso22376::Field root(Iso22376::FieldObject);
  payload.decode(buffer, static_cast<int>(size), manifest.payload, &root);
  // What a failed decoding attached stays in the tree, so the tree is read in every case.
  root.setTimeZoneOffset(-3600);
  std::string scratch;
  readTree(root, scratch);
  return 0;
}
