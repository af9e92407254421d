// The header of the seal as the seal object keeps it: the binary VDS header, plus the dates and
// the document values that a 2D-Doc text header carries.
#pragma once

#include <string>

#include "core/DateTime.h"
#include "iso22376/header.h"

namespace korvTavroCpp {

class Header : public Iso22376::Header {
 public:
  DateTime documentIssuingDate;
  DateTime signatureDate;
  std::string documentType;
  std::string documentScope;
  std::string documentIssuingCountry;

  void clear() override;
  // The binary header decoder; on success both dates take the header timestamp.
  int decodeHeader(Buffer& buffer, Iso22376::Log* log) override;
  // The version byte as decimal text.
  void getVersion(std::string& text) const;
};

}  // namespace korvTavroCpp
