// The seal as JSON and as XML, for ISO 22376 / XP Z42-105 seals and for 2D-Doc seals.
#include "core/PresentationViewBuilder.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "core/Tavro.h"
#include "core/TwoDDocDecoding.h"
#include "core/Utils.h"
#include "iso22376/Base64.h"
#include "iso22376/XmlDoc.h"

using korvTavroCpp::Field;
using korvTavroCpp::Tavro;

namespace PresentationViewBuilder {

// Indexed by the result of getImageTypeByHeader to form the subtype of the image data URI.
const char* const img_type_str[8] = {"jpg", "png", "gif", "tiff", "bmp", "webp", "ico", "?"};

namespace {

// The policy a certificate without policies stands for: a test certificate.
const char* const kTestPolicy = "1.3.6.1.4.1.51528.2.1";

// Reads length bytes without a bound check; getImageTypeByHeader first makes sure at least 16
// bytes exist, and its furthest test ends at byte 12.
bool startsWith(const unsigned char* bytes, const char* prefix, size_t length) {
  return std::memcmp(bytes, prefix, length) == 0;
}

// The code-point test that jsonText hands to replaceInvalidUtf8: everything passes except the
// surrogate range U+D800 to U+DFFF.
bool isUnicodeScalar(unsigned long codePoint) { return codePoint < 0xD800 || codePoint > 0xDFFF; }

}  // namespace

// Trims with trimBlanks, then erases CR LF pairs, while lone CR or LF stay. Each search resumes at
// the erased position, so "\r\r\n\n" loses its middle pair and keeps the "\r\n" that closes up
// before that position.
std::string trimmedText(const char* text) {
  std::string out = trimBlanks(text != nullptr ? text : "");
  for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.erase(at, 2);
  return out;
}

namespace {

// Fixed-point text with a '.' whatever the process locale.
std::string fixedText(double value, int precision) {
  // Any to_chars error yields the empty text rather than partial digits.
  char digits[512];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
  return result.ec == std::errc() ? std::string(digits, result.ptr) : std::string();
}

Field* childOf(Field* parent, const std::string& key) {
  // Null for a null parent; every child is taken to be a Field.
  return parent != nullptr ? static_cast<Field*>(parent->get(key)) : nullptr;
}

// ---- JSON of an ISO 22376 / XP Z42-105 seal

Json::Value certificateJson(const korvTavroCpp::CertificateInformation* information) {
  Json::Value certificate(Json::objectValue);
  // Set before the null check, so a missing certificate still gives an object whose policies hold
  // the test policy.
  certificate["policies"] = certificatePolicies(information);
  if (information == nullptr) return certificate;
  certificate["subjectCN"] = jsonText(information->subjectCommonName);
  certificate["subjectDN"] = jsonText(information->subjectDistinguishedName);
  certificate["issuerCN"] = jsonText(information->issuerCommonName);
  certificate["issuerDN"] = jsonText(information->issuerDistinguishedName);
  certificate["serialNumber"] = jsonText(information->getSerialNumberString());
  certificate["sigAlg"] = jsonText(information->getSignatureAlgorithm());
  certificate["notBefore"] = information->notBefore->toString();
  certificate["notAfter"] = information->notAfter->toString();
  int version = 0;
  // version stays 0 if getVersion leaves it unset.
  information->getVersion(&version);
  certificate["version"] = version;
  return certificate;
}

Json::Value isoJson(Tavro& seal) {
  Json::Value root(Json::objectValue);
  Json::Value payload(Json::objectValue);
  Field* fields = seal.payload;
  // A null payload gives an empty list; the loop iterates over a copy of the keys that lives for
  // the whole loop.
  for (const std::string& key : fields != nullptr ? fields->getKeys() : std::vector<std::string>()) {
    Field* child = childOf(fields, key);
    if (child == nullptr || child->isNull) continue;
    const korvTavroCpp::FieldExtensionType extension = child->getExtensionType();
    // A field named face_image is treated as a picture whatever its extension, and it is also
    // copied to the root.
    const bool picture = extension == korvTavroCpp::FieldExtensionType::Image ||
                         extension == korvTavroCpp::FieldExtensionType::Portrait || key == "face_image";
    payload[key] = buildZembraPayloadAsJson(child, nullptr, picture);
    if (key == "face_image") root["face_image"] = payload[key];
  }
  // An empty payload is written as null, not {}.
  root["payload"] = payload.empty() ? Json::Value() : payload;

  Json::Value signature(Json::objectValue);
  signature["signedOn"] = seal.getSignatureDate()->toString();
  // Only the value 1 counts as validated.
  signature["validation"] = seal.verificationResult.vdsSignatureVerified == 1;
  signature["certificate"] = certificateJson(seal.certificateInformation);
  root["signature"] = signature;
  return root;
}

// ---- JSON of a 2D-Doc seal

const Tavro2ddoc::Dict2ddoc* profileOf(Tavro& seal, const char* who) {
  // Logs under the caller's name and returns null for a country without a 2D-Doc dictionary;
  // callers then return UnsupportedDocumentIssuingCountry.
  const Tavro2ddoc::Dict2ddoc* profile = Tavro2ddoc::get2ddocDict(seal.header.documentIssuingCountry);
  if (profile == nullptr) {
    seal.log->addErrorFormat(korvTavroCpp::UnsupportedDocumentIssuingCountry, "%s: Unsupported document issuing country '%s' ",
                             who, seal.header.documentIssuingCountry.c_str());
  }
  return profile;
}

const Tavro2ddoc::DataIdentifier* identifierOf(const Tavro2ddoc::Dict2ddoc& profile, const std::string& key) {
  return profile.findDataIdentidentier != nullptr ? profile.findDataIdentidentier(key.c_str()) : nullptr;
}

const char* labelKeyOf(const Tavro2ddoc::Dict2ddoc& profile, const std::string& key) {
  const Tavro2ddoc::DataIdentifier* identifier = identifierOf(profile, key);
  // Falls back to the raw key when the profile has no identifier or no label key for it; the
  // pointer returned then lives only as long as key.
  return identifier != nullptr && identifier->labelKey != nullptr ? identifier->labelKey : key.c_str();
}

// An absent date (FFFF, or one the seal does not give) has no text: it is never shown as a date.
bool isAbsentDate(const Iso22376::DateTime& date, Iso22376::FieldType type) {
  return type == Iso22376::FieldTime ? !date.isTimeValid() : !date.isDateValid();
}

// For callers: dates read day first ("en": month first); a time reads 14h05, or 2:05pm in
// English; without a language the ISO text of the date.
std::string callerDateText(const Iso22376::DateTime& date, const char* language) {
  if (!date.isDateValid()) return std::string();
  if (language == nullptr) return date.toString();
  const bool english = std::strcmp(language, "en") == 0;
  const int first = english ? date.month : date.day;
  const int second = english ? date.day : date.month;
  std::string text;
  // A negative hour means there is no time part, so only the date is printed.
  if (date.hour < 0) return Iso22376::format(text, "%d/%d/%d", first, second, date.year);
  if (!english) return Iso22376::format(text, "%d/%d/%d %dh%02d", first, second, date.year, date.hour, date.minute);
  // Hour 0 prints as 12am, hour 12 as 12pm and hour 13 as 1pm.
  const int hour12 = date.hour % 12 == 0 ? 12 : date.hour % 12;
  return Iso22376::format(text, "%d/%d/%d %d:%02d%s", first, second, date.year, hour12, date.minute,
                          date.hour < 12 ? "am" : "pm");
}

std::string twoDDocDateText(const Iso22376::DateTime& date, const char* language, DateStyle style) {
  // Caller style follows the language rules above, while page styles ignore the language.
  return style == DateStyle::Caller ? callerDateText(date, language) : pageDateText(date, style);
}

// A decimal integer as the seal wrote it, leading zeros and blanks included. A hexadecimal one
// (a year written 7DF) reads as its decimal value, and so does a value without kept text.
std::string integerText(const Field& field, const Tavro2ddoc::DataIdentifier* identifier) {
  const bool hexadecimal = identifier != nullptr && identifier->type == Tavro2ddoc::HexadecimalNumber;
  // For example the text "007" stays "007", while a hexadecimal identifier or an empty text gives
  // the integer value in decimal.
  return field.text.empty() || hexadecimal ? std::to_string(field.getValueAsInteger()) : field.text;
}

// The value as the decoder read it when it kept the text, so that an amount keeps its cents.
double twoDDocFloat(const Field& field) {
  // A decimal comma is accepted: "12,50" parses to 12.5 and later prints as 12.50. Empty text, or
  // text that does not parse to its end such as "12.5 EUR", falls back to getValueAsFloat.
  std::string dotted = field.text;
  for (char& c : dotted) {
    if (c == ',') c = '.';
  }
  double value = 0;
  const char* end = dotted.data() + dotted.size();
  const auto result = std::from_chars(dotted.data(), end, value);
  return !dotted.empty() && result.ec == std::errc() && result.ptr == end ? value : field.getValueAsFloat();
}

std::string twoDDocValueText(const Tavro2ddoc::Dict2ddoc& profile, const std::string& key, Field& field,
                             const char* language, DateStyle style) {
  std::string text;
  const Tavro2ddoc::DataIdentifier* identifier = identifierOf(profile, key);
  // String values are trimmed and, when the identifier names a table, replaced by that table's
  // item for the language if one is found. Integers keep their written text, floats get two
  // decimals, and types not listed give the empty text.
  switch (field.type) {
    case Iso22376::FieldInteger:
      return integerText(field, identifier);
    case Iso22376::FieldFloat:
      return fixedText(twoDDocFloat(field), 2);
    case Iso22376::FieldString: {
      text = trimmedText(field.text.c_str());
      if (identifier != nullptr && identifier->table != nullptr) {
        const char* item = Tavro2ddoc::find2dDocTableItem(identifier->table, text.c_str(), language);
        if (item != nullptr) text = item;
      }
      return text;
    }
    case Iso22376::FieldDate:
    case Iso22376::FieldTimestamp:
      return twoDDocDateText(field.getValueAsDateTime(), language, style);
    case Iso22376::FieldTime: {
      const Iso22376::DateTime& time = field.getValueAsDateTime();
      // An invalid time gives the empty text; a caller gets HH:MM:SS and a page gets the page
      // form.
      if (!time.isTimeValid()) return text;
      if (style != DateStyle::Caller) return pageDateText(time, style);
      return Iso22376::format(text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    }
    default:
      return text;
  }
}

// Builds title, payload, translations and signature.certificate.policies. fr collects texts in the
// requested language and tn the Arabic ones. Payload entries are named by label keys, and
// translate looks up each of them.
int twoDDocJson(Tavro& seal, const char* language, DateStyle style, Json::Value& root) {
  const Tavro2ddoc::Dict2ddoc* profile = profileOf(seal, "PresentationViewBuilder::buildHtmlView()");
  if (profile == nullptr) return korvTavroCpp::UnsupportedDocumentIssuingCountry;

  Json::Value fr(Json::objectValue);
  Json::Value tn(Json::objectValue);
  const bool arabic = language != nullptr && std::strcmp(language, "ar") == 0;
  auto translate = [&](const char* key) {
    if (profile->traduction == nullptr) return;
    if (const char* text = profile->traduction(language, key)) fr[key] = jsonText(std::string(text));
    // For Arabic the key keeps an empty fr entry beside its tn text, which also keeps the French
    // fallback below from applying.
    if (arabic) {
      if (const char* text = profile->traduction("ar", key)) {
        tn[key] = jsonText(std::string(text));
        fr[key] = "";
      }
    }
    // A page shows the French text where the language has none, never the bare key.
    if (style != DateStyle::Caller && !fr.isMember(key) && !tn.isMember(key)) {
      if (const char* text = profile->traduction("fr", key)) fr[key] = jsonText(std::string(text));
    }
  };

  const std::string& type = seal.header.documentType;
  // Three title cases: no type gives null, a type the profile knows gives its title key plus
  // translations, and any other type gives its raw text.
  if (type.empty()) {
    root["title"] = Json::Value();
  } else if (const char* titleKey = profile->find2dDocType != nullptr ? profile->find2dDocType(type.c_str()) : nullptr) {
    root["title"] = titleKey;
    translate(titleKey);
  } else {
    root["title"] = jsonText(type);
  }

  Json::Value payload(Json::objectValue);
  Field* fields = seal.payload;
  for (const std::string& key : fields != nullptr ? fields->getKeys() : std::vector<std::string>()) {
    Field* child = childOf(fields, key);
    if (child == nullptr || child->isNull) continue;
    const char* name = labelKeyOf(*profile, key);
    payload[name] = jsonText(twoDDocValueText(*profile, key, *child, language, style));
    translate(name);
  }
  root["payload"] = payload;

  // translations is written only when the profile can translate, and tn only when it received an
  // entry.
  if (profile->traduction != nullptr) {
    Json::Value translations(Json::objectValue);
    translations["fr"] = fr;
    if (!tn.empty()) translations["tn"] = tn;
    root["translations"] = translations;
  }
  Json::Value policies(Json::arrayValue);
  // No certificate is read here. policies holds only the test policy, and only for a published
  // test seal; otherwise the array is empty.
  if (seal.isPublishedTestSeal()) policies.append(kTestPolicy);
  root["signature"]["certificate"]["policies"] = policies;
  return korvTavroCpp::Success;
}

// ---- XML

std::string decimal(long long value) { return std::to_string(value); }

// The ISO text of a date value; the empty text for an absent one (never "?").
std::string presentDateText(const Iso22376::DateTime& date, Iso22376::FieldType type) {
  return isAbsentDate(date, type) ? std::string() : date.toString();
}

// What a 2D-Doc field element holds: every present value, numbers as the seal wrote them.
std::string twoDDocXmlContent(const Field& field, const Tavro2ddoc::DataIdentifier* identifier) {
  // Unlike the JSON text, strings stay untrimmed and untranslated, floats keep their written text,
  // and dates give the ISO text or nothing.
  switch (field.type) {
    case Iso22376::FieldInteger:
      return integerText(field, identifier);
    case Iso22376::FieldFloat:
      return field.text.empty() ? fixedText(field.getValueAsFloat(), 2) : field.text;
    case Iso22376::FieldString:
      return field.text;
    case Iso22376::FieldDate:
    case Iso22376::FieldTimestamp:
    case Iso22376::FieldTime:
      return presentDateText(field.date, field.type);
    default:
      return std::string();
  }
}

void isoXml(Tavro& seal, XmlNode& root, const char* language) {
  // A given language is recorded as xml:lang and also selects the labels and localized values
  // below.
  if (language != nullptr) root.addAttribute("xml:lang", language);
  XmlNode header = root.addChild("header", nullptr);
  header.addChild("version", decimal(seal.header.version).c_str());
  header.addChild("manifest_id", decimal(seal.header.manifestId).c_str());
  header.addChild("certificate_ac", seal.header.certificateAuthorityReference.c_str());
  header.addChild("certificate_id", seal.header.certificateIdentifier.c_str());
  header.addChild("timestamp", seal.getDocumentIssuingDate()->toString().c_str());

  XmlNode payload = root.addChild("payload", nullptr);
  // Without a manifest the payload element stays empty.
  if (seal.manifest == nullptr) return;
  // A compressed payload is described by its one field's schema type. The manifest itself
  // stays as loaded.
  const Iso22376::ManifestFieldList* fields = &seal.manifest->payload;
  // For example, when a manifest's only payload field has the Compression extension, that field's
  // objectType is used instead, if the manifest defines that type.
  if (fields->size() == 1 && fields->front()->extensionName == "Compression") {
    const Iso22376::ManifestFieldList* typeFields = seal.manifest->getType(fields->front()->objectType.c_str());
    if (typeFields != nullptr) fields = typeFields;
  }
  convertManifestObjectToXml(*seal.manifest, fields, seal.payload, payload, language);
}

void twoDDocXml(Tavro& seal, const Tavro2ddoc::Dict2ddoc& profile, XmlNode& root) {
  // Gives the French text for key, or null when the key or the profile's translator is missing.
  auto french = [&](const char* key) -> const char* {
    return profile.traduction != nullptr && key != nullptr ? profile.traduction("fr", key) : nullptr;
  };
  XmlNode header = root.addChild("header", nullptr);
  header.addChild("version", decimal(seal.header.version).c_str());
  header.addChild("document_type_id", seal.header.documentType.c_str());
  const char* typeKey = profile.find2dDocType != nullptr ? profile.find2dDocType(seal.header.documentType.c_str()) : nullptr;
  if (const char* name = french(typeKey)) header.addChild("document_name", name);
  header.addChild("perimeter_id", seal.header.documentScope.c_str());
  header.addChild("document_issuing_country", seal.header.documentIssuingCountry.c_str());
  header.addChild("certificate_ac", seal.header.certificateAuthorityReference.c_str());
  header.addChild("certificate_id", seal.header.certificateIdentifier.c_str());
  // Empty when the issuing date is not valid.
  header.addChild("timestamp", presentDateText(*seal.getDocumentIssuingDate(), Iso22376::FieldDate).c_str());

  XmlNode payload = root.addChild("payload", nullptr);
  Field* fields = seal.payload;
  for (const std::string& key : fields != nullptr ? fields->getKeys() : std::vector<std::string>()) {
    Field* child = childOf(fields, key);
    if (child == nullptr || child->isNull) continue;
    const char* name = labelKeyOf(profile, key);
    const std::string content = twoDDocXmlContent(*child, identifierOf(profile, key));
    // An empty content gives an element with no text. The element is named by its label key and
    // gets a translate attribute when French text exists.
    XmlNode field = payload.addChild("field", content.empty() ? nullptr : content.c_str());
    field.addAttribute("name", name);
    if (const char* translation = french(name)) field.addAttribute("translate", translation);
  }
}

}  // namespace

// Gives an index into img_type_str from the leading bytes; fewer than 16 bytes, or no known
// signature, gives 6.
int getImageTypeByHeader(const unsigned char* bytes, size_t length) {
  if (bytes == nullptr || length < 16) return 6;
  if (startsWith(bytes, "\xFF\xD8\xFF", 3)) return 0;
  if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8)) return 1;
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return 2;
  if (startsWith(bytes, "II*\0", 4) || startsWith(bytes, "MM\0", 3)) return 3;
  if (startsWith(bytes, "BM", 2)) return 4;
  // The subtype word sits at offsets 8 to 11, after the four-byte size.
  if (startsWith(bytes, "RIFF", 4) && startsWith(bytes + 8, "WEBP", 4)) return 5;
  return 6;
}

// Recurses through objects and arrays and passes language and picture down, so every binary value
// inside a picture field becomes a data URI. Null or nil fields give JSON null.
Json::Value buildZembraPayloadAsJson(Field* field, const char* language, bool picture) {
  if (field == nullptr) return Json::Value();
  // A nil value inside an Object or array has no value to show.
  if (field->isNull) return Json::Value();
  switch (field->type) {
    case Iso22376::FieldInteger:
      return Json::Value(static_cast<Json::Int64>(field->getValueAsInteger()));
    case Iso22376::FieldBoolean:
      return Json::Value(field->getValueAsBoolean());
    case Iso22376::FieldFloat:
      return Json::Value(static_cast<double>(field->getValueAsFloat()));
    case Iso22376::FieldString:
      return Json::Value(jsonText(trimmedText(field->getLocalizedValue(language))));
    case Iso22376::FieldBinary: {
      std::string text;
      if (picture) {
        const int type = getImageTypeByHeader(field->bytes.data(), field->bytes.size());
        // Only pictures get the data:image prefix; other binaries are plain base64.
        text = std::string("data:image/") + img_type_str[type] + ";base64,";
      }
      base64_encode(text, field->bytes.data(), static_cast<int>(field->bytes.size()));
      return Json::Value(text);
    }
    case Iso22376::FieldDate:
    case Iso22376::FieldTimestamp:
    case Iso22376::FieldTime:
      return Json::Value(field->getValueAsDateTime().toString());
    case Iso22376::FieldObject: {
      Json::Value object(Json::objectValue);
      for (const std::string& key : field->getKeys()) {
        object[jsonText(key)] = buildZembraPayloadAsJson(childOf(field, key), language, picture);
      }
      return object;
    }
    case Iso22376::FieldUnknown:
      return Json::Value();
    // Types not listed here are read as arrays, element by element in index order.
    default: {
      Json::Value array(Json::arrayValue);
      for (int i = 0; i < field->getCount(); ++i) {
        array.append(buildZembraPayloadAsJson(static_cast<Field*>(field->get(i)), language, picture));
      }
      return array;
    }
  }
}

std::string jsonText(const std::string& text) { return Iso22376::replaceInvalidUtf8(text.c_str(), isUnicodeScalar); }

// An empty indentation gives compact output.
std::string writeJson(const Json::Value& value, const char* indentation) {
  Json::StreamWriterBuilder builder;
  builder["enableYAMLCompatibility"] = false;
  builder["indentation"] = indentation != nullptr ? indentation : "";
  return Json::writeString(builder, value);
}

Json::Value certificatePolicies(const korvTavroCpp::CertificateInformation* information) {
  Json::Value policies(Json::arrayValue);
  korvTavroCpp::korvTavroStringArray handle;
  if (information != nullptr && information->getPolicies(&handle) == korvTavroCpp::Success) {
    for (int i = 0; handle.object != nullptr && i < handle.object->getCount(); ++i) {
      int size = 0;
      // The first call learns the size. The text is then read into a buffer of that size and cut
      // to the size reported, and an entry that fails to read is skipped.
      handle.object->get(i, nullptr, &size);
      std::string text(static_cast<size_t>(size), '\0');
      if (handle.object->get(i, &text[0], &size) != korvTavroCpp::Success) continue;
      text.resize(static_cast<size_t>(size));
      policies.append(jsonText(text));
    }
    // Released only after getPolicies has succeeded.
    korvTavroCpp::StringArray::disposeObject(&handle);
  }
  // A certificate without readable policies, or no certificate at all, stands for the test policy.
  if (policies.empty()) policies.append(kTestPolicy);
  return policies;
}

int buildVdsAsJsonValue(Tavro& seal, const char* language, Json::Value& root, DateStyle dates) {
  // Reset first, so a failing 2D-Doc build leaves an empty object, because twoDDocJson returns
  // before it touches root.
  root = Json::Value(Json::objectValue);
  if (!seal.is2dDoc()) {
    root = isoJson(seal);
    return korvTavroCpp::Success;
  }
  return twoDDocJson(seal, language, dates, root);
}

const char* pageLanguageOf(const char* requested) {
  // Only "en" alone or followed by '-' picks English: "en-GB" gives en, while "eng" and null give
  // fr.
  const bool english = requested != nullptr && std::strncmp(requested, "en", 2) == 0 &&
                       (requested[2] == '\0' || requested[2] == '-');
  return english ? "en" : "fr";
}

DateStyle pageDateStyle(const char* pageLanguage) {
  // pageLanguage must not be null; pageLanguageOf never returns null.
  return std::strcmp(pageLanguage, "en") == 0 ? DateStyle::PageEnglish : DateStyle::PageFrench;
}

// English pages get year-month-day and French ones day/month/year. A time follows after a blank,
// or stands alone when the date is invalid. For example hour 9, minute 5, second 0 gives 09:05.
std::string pageDateText(const Iso22376::DateTime& date, DateStyle style) {
  const bool english = style == DateStyle::PageEnglish;
  std::string text;
  if (date.isDateValid()) {
    if (english) {
      Iso22376::format(text, "%04d-%02d-%02d", date.year, date.month, date.day);
    } else {
      Iso22376::format(text, "%02d/%02d/%04d", date.day, date.month, date.year);
    }
  }
  if (date.isTimeValid()) {
    std::string time;
    // Seconds only when the seal gives them, so that nothing it holds is lost.
    if (date.second != 0) {
      Iso22376::format(time, "%02d:%02d:%02d", date.hour, date.minute, date.second);
    } else {
      Iso22376::format(time, "%02d:%02d", date.hour, date.minute);
    }
    text += text.empty() ? time : " " + time;
  }
  return text;
}

int buildVdsAsJson(Tavro& seal, std::string& out, const char* indentation, const char* language) {
  Json::Value root;
  const int status = buildVdsAsJsonValue(seal, language, root);
  if (status != korvTavroCpp::Success) return status;
  // out is written only on success.
  out = writeJson(root, indentation);
  return korvTavroCpp::Success;
}

// Walks the manifest's fields, not the payload keys, so each non-null manifest field gets an
// element with its name even without a value. The label and content follow only when the payload
// holds that field, and the extension attribute comes last.
void convertManifestObjectToXml(korvTavroCpp::Manifest& manifest, const Iso22376::ManifestFieldList* fields,
                                Field* value, XmlNode& node, const char* language) {
  if (fields == nullptr) return;
  for (const std::shared_ptr<Iso22376::ManifestField>& manifestField : *fields) {
    if (manifestField == nullptr) continue;
    XmlNode element = node.addChild("field", nullptr);
    element.addAttribute("name", manifestField->name.c_str());
    Field* child = childOf(value, manifestField->name);
    if (child != nullptr) {
      if (language != nullptr) element.addAttribute("label", child->getLocalizedLabel(language, true));
      // An Object child is described by the manifest type that its objectType names; when that
      // lookup gives null, the object gets no children.
      convertManifestFieldToXml(manifest, child, element, manifest.getType(manifestField->objectType.c_str()), language);
    }
    if (!manifestField->extensionName.empty()) element.addAttribute("extension", manifestField->extensionName.c_str());
  }
}

void convertManifestFieldToXml(korvTavroCpp::Manifest& manifest, Field* field, XmlNode& node,
                               const Iso22376::ManifestFieldList* typeFields, const char* language) {
  if (field == nullptr) return;
  // The type attribute is always written, and content only for values that are not null.
  node.addAttribute("type", korvTavroCpp::GetFieldTypeString(field->type));
  if (!field->isNull) {
    switch (field->type) {
      case Iso22376::FieldInteger:
        node.addContent(decimal(field->getValueAsInteger()).c_str());
        break;
      case Iso22376::FieldBoolean:
        node.addContent(field->getValueAsBoolean() ? "true" : "false");
        break;
      case Iso22376::FieldFloat:
        // Floats get six decimals here, against two in the 2D-Doc texts.
        node.addContent(fixedText(field->getValueAsFloat(), 6).c_str());
        break;
      case Iso22376::FieldString:
        node.addContent(field->getLocalizedValue(language));
        break;
      case Iso22376::FieldBinary: {
        std::string text;
        base64_encode(text, field->bytes.data(), static_cast<int>(field->bytes.size()));
        node.addContent(text.c_str());
        break;
      }
      case Iso22376::FieldDate:
      case Iso22376::FieldTimestamp:
      case Iso22376::FieldTime:
        node.addContent(field->getValueAsDateTime().toString().c_str());
        break;
      case Iso22376::FieldObject:
        convertManifestObjectToXml(manifest, typeFields, field, node, language);
        break;
      case Iso22376::FieldUnknown:
        node.addContent(field->text.c_str());
        break;
      // Each array element becomes a field element typed Object, whose children follow typeFields.
      case Iso22376::FieldObjectArray:
        for (int i = 0; i < field->getCount(); ++i) {
          XmlNode element = node.addChild("field", nullptr);
          element.addAttribute("type", "Object");
          convertManifestObjectToXml(manifest, typeFields, static_cast<Field*>(field->get(i)), element, language);
        }
        break;
      default:
        // Other array types give one untyped field element per element, each converted with the
        // same typeFields.
        for (int i = 0; i < field->getCount(); ++i) {
          XmlNode element = node.addChild("field", nullptr);
          convertManifestFieldToXml(manifest, static_cast<Field*>(field->get(i)), element, typeFields, language);
        }
        break;
    }
  }
  // Checked outside the null test, so a nil date still carries its from attribute.
  if (field->type == Iso22376::FieldDate && field->referenceDate.isValid()) {
    std::string text;
    node.addAttribute("from", field->referenceDate.toCString(text));
  }
}

int buildVdsAsXml(Tavro& seal, std::string& out, const char* language) {
  XmlDoc document;
  // The root element is tavro for both seal kinds; for 2D-Doc the language is not used.
  XmlNode root = document.create("tavro");
  if (seal.is2dDoc()) {
    const Tavro2ddoc::Dict2ddoc* profile = profileOf(seal, "buildVdsAsXml()");
    // out is left as it was when the country has no profile.
    if (profile == nullptr) return korvTavroCpp::UnsupportedDocumentIssuingCountry;
    twoDDocXml(seal, *profile, root);
  } else {
    isoXml(seal, root, language);
  }
  out = document.buildXmlString();
  return korvTavroCpp::Success;
}

}  // namespace PresentationViewBuilder
