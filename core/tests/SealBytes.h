// Seals made by the tests: a binary VDS header, a payload and signature bytes, and the
// wrappings a seal travels in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "iso22376/Base32.h"
#include "iso22376/Base45.h"
#include "iso22376/Base64.h"
#include "iso22376/Buffer.h"
#include "iso22376/Log.h"

namespace korvTest {

using Bytes = std::vector<unsigned char>;

// The messages of a log, one a line.
inline std::string messagesOf(const Iso22376::Log* log) {
  std::string all;
  for (int i = 0; i < log->getCount(); ++i) all += std::string(log->get(i)->getMessage()) + "\n";
  return all;
}

inline int c40Value(char c) {
  if (c == ' ') return 3;
  if (c >= '0' && c <= '9') return c - '0' + 4;
  return c - 'A' + 14;
}

// Appends the C40 pairs of a text of basic-set characters, padded with blanks to a multiple of 3.
inline void appendC40(Bytes& out, std::string text) {
  while (text.size() % 3 != 0) text += ' ';
  for (size_t i = 0; i < text.size(); i += 3) {
    const int v = 1600 * c40Value(text[i]) + 40 * c40Value(text[i + 1]) + c40Value(text[i + 2]) + 1;
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v & 0xFF));
  }
}

struct VdsSeal {
  bool iso = true;                 // version 3, else XP Z42-105 (version 2)
  std::string agency = "FRA";      // ISO only
  std::string reference = "FR01ABCD";
  uint32_t manifestId = 0xC0DE;
  uint32_t timestamp = 0x65000000;  // 2023-09-12T06:06:56
  // Matches core/tests/data/manifest_payload_fields.xml.
  Bytes payload = {0xA2, 'F', 'R', 0xC4, 0x02, 0xFF, 0xD8, 0x91, 0xC4, 0x01, 0x07, 0x93, 0x01, 0x02, 0x03};
  Bytes signature = Bytes(64, 0x5A);
  int declaredPayloadLength = -1;  // the length the header announces; -1: the payload's own

  // 0xDE, the header with a 2-byte payload length, the payload and the signature.
  Bytes bytes() const {
    Bytes out = {0xDE, static_cast<unsigned char>(iso ? 0x03 : 0x02)};
    if (iso) appendC40(out, agency);
    appendC40(out, reference);
    out.push_back(static_cast<unsigned char>(manifestId >> 16));
    out.push_back(static_cast<unsigned char>(manifestId >> 8));
    out.push_back(static_cast<unsigned char>(manifestId));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(timestamp >> shift));
    const int length = declaredPayloadLength >= 0 ? declaredPayloadLength : static_cast<int>(payload.size());
    out.push_back(static_cast<unsigned char>(length >> 8));
    out.push_back(static_cast<unsigned char>(length));
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), signature.begin(), signature.end());
    return out;
  }
};

inline std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string base64Of(const Bytes& bytes) {
  std::string text;
  base64_encode(text, bytes.data(), static_cast<int>(bytes.size()));
  return text;
}

inline std::string base32Of(const Bytes& bytes) {
  std::string text((bytes.size() + 4) / 5 * 8 + 1, '\0');
  text.resize(base32_encode(reinterpret_cast<const char*>(bytes.data()), bytes.size(), text.data(), text.size()));
  return text;
}

inline std::string base45Of(const Bytes& bytes) {
  size_t length = 0;
  base45_encode(nullptr, &length, bytes.data(), bytes.size());
  std::string text(length + 1, '\0');
  length = text.size();
  base45_encode(text.data(), &length, bytes.data(), bytes.size());
  text.resize(length);
  return text;
}

}  // namespace korvTest
