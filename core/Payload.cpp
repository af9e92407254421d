/*
 * Adds to each decoded payload value what its manifest field carries: the extension kind and
 * properties, the localized labels and the value dictionary. It also turns C40 string values that
 * begin with a UTF-16LE byte-order mark into UTF-8. processField is the override through which the
 * base decoder hands over a value, and convertUtf16leToUtf8 can also be called on its own.
 */
#include "core/Payload.h"

#include <cstdint>
#include <cstring>

#include "core/Field.h"
#include "core/ManifestField.h"

namespace korvTavroCpp {

namespace {

// Encodes one code point in 1 to 4 bytes; for example U+00E9 gives 0xC3 0xA9. convertUtf16leToUtf8
// replaces every surrogate before it gets here.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A C40 text may carry UTF-16LE behind a byte-order mark.
bool isUtf16Text(const Iso22376::ManifestField& manifestField, const std::string& text) {
  // The text must be longer than the two mark bytes, so a text that holds only the mark stays as
  // it is.
  const char* encoding = manifestField.getConstraintAsString(Iso22376::ConstraintEncoding);
  return manifestField.type == Iso22376::FieldString && encoding != nullptr && std::strcmp(encoding, "C40") == 0 &&
         text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE;
}

}  // namespace

std::string convertUtf16leToUtf8(const unsigned char* bytes, size_t length) {
  constexpr uint32_t kReplacement = 0xFFFD;
  std::string out;
  const size_t units = length / 2;  // a trailing odd byte is no code unit
  auto unitAt = [bytes](size_t i) -> uint32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  for (size_t i = 0; i < units; ++i) {
    const uint32_t unit = unitAt(i);
    // A high surrogate is paired only when another unit follows. For example D83D DE00 combines to
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const uint32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone low surrogate, or a high one without a low one after it, becomes U+FFFD; a unit after
    // such a high surrogate is then read on its own.
    appendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : unit);
  }
  return out;
}

int Payload::processField(Iso22376::ManifestField* manifestField, Iso22376::Field* node) {
  auto* field = dynamic_cast<Field*>(node);
  // Nodes that are not object-model Fields, or a missing manifest field, are left untouched and
  // still report Success.
  if (manifestField == nullptr || field == nullptr) return Success;

  if (!manifestField->extensionData.empty()) {
    // The object model's manifest makes only fields that know their extension type.
    auto* described = dynamic_cast<TavroManifest::ManifestField*>(manifestField);
    // Fields made by another manifest class fall back to looking the type up by the extension
    // name.
    const FieldExtensionType extensionType =
        described != nullptr ? described->extensionType
                             : TavroManifest::getManifestExtensionByName(manifestField->extensionName.c_str());
    Extension* extension = field->createExtension();
    // Cleared before filling, so the extension carries only this manifest field's name, type and
    // properties.
    extension->clear();
    extension->setName(manifestField->extensionName);
    extension->setType(extensionType);
    for (const auto& property : manifestField->extensionData) extension->add(property.first, property.second);
  }
  field->setLocalizedDict(manifestField->getLocalizedDict());
  field->setLocalizedLabels(manifestField->getLocalizedLabels());

  if (isUtf16Text(*manifestField, field->text)) {
    // Skips the two mark bytes; passing the remaining length lets the converter drop an odd
    // trailing byte.
    const auto* units = reinterpret_cast<const unsigned char*>(field->text.data()) + 2;
    field->text = convertUtf16leToUtf8(units, field->text.size() - 2);
  }
  return Success;
}

}  // namespace korvTavroCpp
