// Seals for the rendering tests: ISO 22376 seal bytes around a MessagePack payload that matches
// data/manifest_render_fields.xml, decoded with signature and governance checks off.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>
#include <libxml/parser.h>

#include <memory>

#include "core/Tavro.h"
#include "iso22376/MessagePackWriter.h"
#include "iso22376/Utils.h"

namespace rendering {

// The values of the manifest's payload fields, in its order.
struct SealValues {
  std::string name = " A\r\nB ";
  std::vector<unsigned char> photo = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4};  // short: shown as ico
  int64_t count = 42;
  bool valid = true;
  float ratio = 0.5f;
  int64_t birthDays = 36000;  // days after 1900-01-01
  bool noteIsNil = true;
  std::string country = "FR";
  std::vector<int64_t> scores = {1, 2, 3};
  std::string city = "Paris";
  int64_t zip = 75001;
  int64_t big = INT64_MIN;
  int64_t issued = 1700000000;
};

inline std::vector<unsigned char> faceImage() {
  std::vector<unsigned char> jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  jpeg.resize(20, 0x11);
  return jpeg;
}

inline std::vector<unsigned char> packPayload(const SealValues& v) {
  std::vector<unsigned char> buffer(4096);
  cw_pack_context pc;
  cw_pack_context_init(&pc, buffer.data(), buffer.size(), nullptr);
  cw_pack_str(&pc, v.name.data(), static_cast<uint32_t>(v.name.size()));
  cw_pack_bin(&pc, v.photo.data(), static_cast<uint32_t>(v.photo.size()));
  cw_pack_signed(&pc, v.count);
  cw_pack_boolean(&pc, v.valid);
  cw_pack_float(&pc, v.ratio);
  cw_pack_signed(&pc, v.birthDays);
  if (v.noteIsNil) {
    cw_pack_nil(&pc);
  } else {
    cw_pack_str(&pc, "note", 4);
  }
  cw_pack_str(&pc, v.country.data(), static_cast<uint32_t>(v.country.size()));
  cw_pack_array_size(&pc, static_cast<uint32_t>(v.scores.size()));
  for (int64_t score : v.scores) cw_pack_signed(&pc, score);
  cw_pack_array_size(&pc, 2);
  cw_pack_str(&pc, v.city.data(), static_cast<uint32_t>(v.city.size()));
  cw_pack_signed(&pc, v.zip);
  cw_pack_signed(&pc, v.big);
  cw_pack_signed(&pc, v.issued);
  const std::vector<unsigned char> face = faceImage();
  cw_pack_bin(&pc, face.data(), static_cast<uint32_t>(face.size()));
  EXPECT_EQ(pc.return_code, CW_OK);
  buffer.resize(static_cast<size_t>(pc.current - pc.start));
  return buffer;
}

// Marker, ISO 22376 header (agency "FRA", reference "FR01ABCD" in C40, manifest 00A11C,
// signed 2023-09-12T06:06:56), 2-byte payload length, payload, then dummy signature bytes.
inline std::vector<unsigned char> sealBytes(const SealValues& values) {
  std::vector<unsigned char> seal;
  Iso22376::hexstr_to_bytes("DE037BA77B9D218066CE00A11C65000000", seal);
  const std::vector<unsigned char> payload = packPayload(values);
  seal.push_back(static_cast<unsigned char>(payload.size() >> 8));
  seal.push_back(static_cast<unsigned char>(payload.size() & 0xFF));
  seal.insert(seal.end(), payload.begin(), payload.end());
  seal.insert(seal.end(), 16, 0x5A);
  return seal;
}

// A decoded seal, released with the holder.
struct DecodedSeal {
  DecodedSeal() : seal(new korvTavroCpp::Tavro()) {}
  explicit DecodedSeal(const SealValues& values) : DecodedSeal() { decode(values); }
  ~DecodedSeal() { seal->decrementReferenceCount(); }
  DecodedSeal(const DecodedSeal&) = delete;
  DecodedSeal& operator=(const DecodedSeal&) = delete;

  void decode(const SealValues& values) { decodeInput(sealBytes(values)); }

  // Decodes the input as it is: a seal's bytes, or a picture of seals.
  void decodeInput(const std::vector<unsigned char>& input) {
    seal->setVerifiesSignature(false);
    seal->setVerifiesGovernance(false);
    seal->setManifestUrl(KORV_SOURCE_DIR "/core/tests/data/manifest_render_fields.xml");
    ASSERT_EQ(seal->verifyFromBuffer(input.data(), static_cast<int>(input.size()), nullptr), 0) << messages();
  }

  // Decodes a 2D-Doc seal text, signature and governance checks off. The text gets a signature
  // after a unit separator: without one, its last 64 bytes would be the signature.
  void decode2dDoc(const std::string& text) {
    seal->setVerifiesSignature(false);
    seal->setVerifiesGovernance(false);
    const std::string signedText = text + "\x1F" + std::string(103, 'A');
    ASSERT_EQ(seal->verifyFromString(signedText.c_str(), nullptr), 0) << messages();
  }

  std::string messages() const {
    std::string all;
    for (const auto& item : seal->log->items) all += item.message + "\n";
    return all;
  }

  korvTavroCpp::Tavro* operator->() const { return seal; }
  korvTavroCpp::Tavro& operator*() const { return *seal; }

  korvTavroCpp::Tavro* seal;
};

// The text parsed by jsoncpp in strict mode; a failure is reported with the parser's reason.
inline Json::Value parseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << "\n" << text;
  return value;
}

// Whether libxml2 reads the text as a well-formed document.
inline bool xmlParses(const std::string& text) {
  xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  const bool parsed = document != nullptr;
  xmlFreeDoc(document);
  return parsed;
}

}  // namespace rendering
