// The payload decoder of the object model: each value node it adds carries the
// manifest field's extension, labels and value dictionary.
#pragma once

#include <cstddef>
#include <string>

#include "iso22376/payload.h"

namespace korvTavroCpp {

class Payload : public Iso22376::Payload {
 public:
  Payload() = default;
  ~Payload() override = default;

  int processField(Iso22376::ManifestField* manifestField, Iso22376::Field* field) override;
};

// UTF-16 little-endian code units to UTF-8. An unpaired surrogate becomes
// U+FFFD and a trailing odd byte is dropped, so the result is always valid UTF-8.
std::string convertUtf16leToUtf8(const unsigned char* bytes, size_t length);

}  // namespace korvTavroCpp
