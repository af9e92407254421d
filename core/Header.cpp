/*
 * Extends the binary VDS header with 2D-Doc dates and document values. Clearing resets these as
 * well, and a successful decode sets both dates from the header timestamp.
 */
#include "core/Header.h"

namespace korvTavroCpp {

void Header::clear() {
  Iso22376::Header::clear();
  documentIssuingDate = DateTime();
  signatureDate = DateTime();
  documentType.clear();
  documentScope.clear();
  documentIssuingCountry.clear();
}

int Header::decodeHeader(Buffer& buffer, Iso22376::Log* log) {
  const int status = Iso22376::Header::decodeHeader(buffer, log);
  if (status == 0) {
    documentIssuingDate = DateTime(timestamp);
    signatureDate = DateTime(timestamp);
  }
  return status;
}

void Header::getVersion(std::string& text) const { text = std::to_string(static_cast<int>(version)); }

}  // namespace korvTavroCpp
