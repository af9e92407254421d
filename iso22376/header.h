// Binary header of an ISO 22376 seal (version 3) or an XP Z42-105 seal (version 2).
#pragma once

#include <cstdint>
#include <string>

#include "iso22376/Buffer.h"
#include "iso22376/DateTime.h"
#include "iso22376/Log.h"

namespace Iso22376 {

class Header {
 public:
  uint8_t version = 0;
  int manifestId = 0;
  int headerLength = 0;   // buffer position right after the payload length field
  int payloadLength = 0;
  int payloadOffset = 0;  // equal to headerLength
  bool isIso22376 = false;
  DateTime timestamp;     // signing time, UTC
  std::string issuingAgencyCode;
  std::string certificateAuthorityReference;
  std::string certificateIdentifier;

  Header() = default;
  Header(const Header&) = default;
  Header& operator=(const Header&) = default;
  virtual ~Header() = default;

  virtual void clear();
  // Decodes the header at buf's cursor (the byte after the 0xDE marker) and leaves the
  // cursor on the first payload byte. 0, -8002 for a null log, -8009 for a bad header.
  virtual int decodeHeader(Buffer& buf, Log* log);
};

}  // namespace Iso22376
