// The read side of the seal: format, header values, dates, owned objects, queries, renderings.
#include <functional>

#include "core/PresentationViewBuilder.h"
#include "core/Tavro.h"
#include "core/Utils.h"

namespace korvTavroCpp {

namespace {

// An empty string gives null, so the pointer getters can tell a missing value from a set one.
// Otherwise the pointer points into the stored string and stays valid only until that string
// changes.
const char* textOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// A date of the header handed out as a new object, or -2 when it holds nothing.
int storeDate(const DateTime& date, korvTavroDateTime* out) {
  // A null handle is refused before the date is looked at, so a caller without a handle gets
  // InvalidParameter even for an empty date.
  if (out == nullptr) return InvalidParameter;
  // A date counts as present when either its date with time or its date alone is valid. With
  // neither, the caller's handle gets a null reference instead of an object.
  if (!date.isDateTimeValid() && !date.isDateValid()) return storeReference(out, static_cast<DateTime*>(nullptr));
  // Each call hands out a new copy of the header date, so the caller's object does not follow
  // later verifications.
  return storeNewObject(out, new DateTime(date));
}

}  // namespace

// ---- Format and header values

int Tavro::getFormat(TavroFormat* out) const { return getCodegenApiValue(out, format); }

// Only the two VDS formats have a variant with an ISO 15459 prefix. For example, VdsIso22376_2023
// with a non-empty prefix becomes VdsIso22376WithIso15459Prefix, while a prefix alongside any
// other format leaves the format unchanged.
int Tavro::getExtendedFormat(TavroFormat* out) const {
  TavroFormat extended = format;
  if (!prefix.empty() && format == TavroFormat::VdsAfnorXpZ42_105) {
    extended = TavroFormat::VdsAfnorXpZ42105WithIso15459Prefix;
  } else if (!prefix.empty() && format == TavroFormat::VdsIso22376_2023) {
    extended = TavroFormat::VdsIso22376WithIso15459Prefix;
  }
  return getCodegenApiValue(out, extended);
}

// Every wanted format other than VdsAfnorXpZ42_101 is answered by isIso(), so asking for 105 gives
// the same answer as asking for ISO 22376.
bool Tavro::checkFormat(TavroFormat wanted) const {
  return wanted == TavroFormat::VdsAfnorXpZ42_101 ? is2dDoc() : isIso();
}

int Tavro::getHeaderVersion(int* out) const { return getCodegenApiValue(out, static_cast<int>(header.version)); }

int Tavro::getManifestId(int* out) const {
  if (out == nullptr) return InvalidParameter;
  // The manifest id exists only for ISO seals. Other seals get NotSupported and out is left
  // untouched.
  if (!isIso()) return NotSupported;
  *out = header.manifestId;
  return Success;
}

int Tavro::getIssuingAgencyCode(char* buffer, int* size) const {
  if (size == nullptr) return InvalidParameter;
  // A code that is missing, or read before decoding, is ObjectDoesNotExist. The certificate
  // getters below pass their values through even when empty.
  if (!isDecoded() || header.issuingAgencyCode.empty()) return ObjectDoesNotExist;
  return getCodegenApiString(header.issuingAgencyCode, buffer, size);
}

// Null when the code is empty. The certificate pointer getters below return an empty string
// instead.
const char* Tavro::getIssuingAgencyCode() const { return textOrNull(header.issuingAgencyCode); }

int Tavro::getCertificateAuthorityReference(char* buffer, int* size) const {
  return getCodegenApiString(header.certificateAuthorityReference, buffer, size);
}

int Tavro::getCertificateIdentifier(char* buffer, int* size) const {
  return getCodegenApiString(header.certificateIdentifier, buffer, size);
}

const char* Tavro::getCertificateAuthorityReference() const { return header.certificateAuthorityReference.c_str(); }
const char* Tavro::getCertificateIdentifier() const { return header.certificateIdentifier.c_str(); }

int Tavro::getPrefix(char* buffer, int* size) const {
  if (size == nullptr) return InvalidParameter;
  // 2D-Doc seals have no prefix. For other formats the stored prefix is passed on even when empty.
  if (is2dDoc()) return NotSupported;
  return getCodegenApiString(prefix, buffer, size);
}

const char* Tavro::getPrefix() const { return prefix.c_str(); }
int Tavro::getHasPrefix(bool* out) const { return getCodegenApiValue(out, getHasPrefix()); }
bool Tavro::getHasPrefix() const { return !prefix.empty(); }

int Tavro::getData(unsigned char* buffer, int* size) const { return getCodegenApiBinary(rawData, buffer, size); }

// size is optional. The returned pointer points into rawData and is valid only until rawData
// changes, which the next verification does.
const unsigned char* Tavro::getData(int* size) const {
  if (size != nullptr) *size = static_cast<int>(rawData.size());
  return rawData.data();
}

// Defines a buffer getter and a pointer getter for each 2D-Doc header text. Both answer only for
// 2D-Doc seals and give NotSupported or null otherwise.
#define KORV_TAVRO_2DDOC_TEXT(Name, member)                                   \
  int Tavro::get##Name(char* buffer, int* size) const {                       \
    if (size == nullptr) return InvalidParameter;                             \
    if (!is2dDoc()) return NotSupported;                                      \
    return getCodegenApiString(header.member, buffer, size);                  \
  }                                                                           \
  const char* Tavro::get##Name() const { return is2dDoc() ? header.member.c_str() : nullptr; }

KORV_TAVRO_2DDOC_TEXT(DocumentType, documentType)
KORV_TAVRO_2DDOC_TEXT(DocumentScope, documentScope)
KORV_TAVRO_2DDOC_TEXT(DocumentIssuingCountry, documentIssuingCountry)
#undef KORV_TAVRO_2DDOC_TEXT

// ---- Dates

int Tavro::getDocumentIssuingDate(korvTavroDateTime* out) const {
  if (out == nullptr) return InvalidParameter;
  // The issuing date requires a decoded seal. getSignatureDate reads the header without that
  // check.
  if (!isDecoded()) return TavroNotDecoded;
  return storeDate(header.documentIssuingDate, out);
}

int Tavro::getSignatureDate(korvTavroDateTime* out) const { return storeDate(header.signatureDate, out); }

int Tavro::getExpirationDate(korvTavroDateTime* out) const {
  if (out == nullptr) return InvalidParameter;
  // Dereferences expirationDate unchecked, so it must never be null. Only a valid date with time
  // counts here, unlike storeDate, which also accepts a date alone.
  if (!expirationDate->isDateTimeValid()) return storeReference(out, static_cast<DateTime*>(nullptr));
  // Shares the seal's own object instead of copying it, unlike the header dates.
  return storeSharedObject(out, expirationDate);
}

// ---- Objects the seal owns

int Tavro::getPayload(korvTavroField* out) const {
  if (out == nullptr) return InvalidParameter;
  if (!isDecoded()) return TavroNotDecoded;
  // Only the payload is gated on decoding. The getters below hand out their objects in any state.
  return storeSharedObject(out, payload);
}

int Tavro::getManifest(korvTavroManifest* out) const { return storeSharedObject(out, manifest); }
int Tavro::getLog(korvTavroLog* out) const { return storeSharedObject(out, log); }
int Tavro::getCertificateInformation(korvTavroCertificateInformation* out) const {
  return storeSharedObject(out, certificateInformation);
}
int Tavro::getBiometricVerificationRules(korvTavroBiometricVerificationRules* out) const {
  return storeSharedObject(out, biometricVerificationRules);
}
int Tavro::getUserAuthentication(korvTavroUserAuthentication* out) const {
  return storeSharedObject(out, userAuthentication);
}

// Auxiliary data follows the header, the payload and the signature. The position is summed in 64
// bits so large lengths cannot overflow. For example, header 20 + payload 100 + signature 64 =
// 184: with 184 bytes of seal data there is nothing to decode, and with 200 bytes the last 16 are
// decoded.
int Tavro::decodeAuxDataZembra() {
  // Without a signature size the start of the auxiliary data cannot be placed. This happens before
  // auxData is created, so auxData stays null.
  if (expectedSignatureSize == 0) return InvalidParameter;
  // Created before the bounds check, so an inconsistent seal still leaves an empty field rather
  // than null.
  if (auxData == nullptr) auxData = new Field(Iso22376::FieldObject);
  const int64_t position = static_cast<int64_t>(header.headerLength) + header.payloadLength + expectedSignatureSize;
  // The signature ends where the data ends: the seal carries no auxiliary data.
  if (position == sealData.size()) return Success;
  // A signature that would end past the data: the seal is inconsistent.
  if (position < 0 || position > sealData.size()) {
    return log->addErrorFormat(InvalidInputFormat, "decode %s auxiliary data: no data at position %lld (%d bytes).",
                               formatName(), static_cast<long long>(position), sealData.size());
  }
  // The cursor moves to the start of the auxiliary data. The decoder gets this seal's log and
  // manifest because it decodes against the manifest's auxData description.
  sealData.set_cursor(static_cast<int>(position));
  payloadDecoder.setLog(log);
  payloadDecoder.setManifest(manifest);
  return payloadDecoder.decode(sealData, sealData.size() - static_cast<int>(position), manifest->auxData, auxData);
}

int Tavro::getAuxData(korvTavroField* out) {
  if (out == nullptr) return InvalidParameter;
  // Seals that are not ISO report TavroNotDecoded here.
  if (!isIso()) return TavroNotDecoded;
  if (expectedSignatureSize == 0) return NeedToVerify;
  // Decodes lazily on the first call and ignores the status. A failed decode still hands out the
  // field, with the error left in the log.
  if (auxData == nullptr) decodeAuxDataZembra();
  return storeSharedObject(out, auxData);
}

int Tavro::getContainsAuxData(bool* contains) {
  // A missing signature size is InvalidParameter here, where getAuxData answers NeedToVerify.
  if (contains == nullptr || expectedSignatureSize == 0) return InvalidParameter;
  if (auxData == nullptr) decodeAuxDataZembra();
  *contains = auxData != nullptr && auxData->getCount() > 0;
  return Success;
}

// ---- Payload queries and finders

int Tavro::getContainsImages(bool* out) const {
  // These queries dereference payload without checking that the seal was decoded.
  return getCodegenApiValue(out, payload->containsExtensions(FieldExtensionType::Image));
}
int Tavro::getContainsPortraits(bool* out) const {
  return getCodegenApiValue(out, payload->containsExtensions(FieldExtensionType::Portrait));
}
int Tavro::getContainsBiometrics(bool* out) const { return getCodegenApiValue(out, checkBiometrics()); }
bool Tavro::checkBiometrics() const { return payload->containsExtensions(FieldExtensionType::Biometric); }
int Tavro::getContainsExtensions(bool* out) const { return getCodegenApiValue(out, payload->containsExtensions()); }

int Tavro::getContainsFaceTemplates(bool* out) const {
  if (out == nullptr) return InvalidParameter;
  std::vector<Field*> found;
  // A null format matches facial templates of every biometric format.
  payload->findBiometrics(BiometricDataType::FacialFeatures, nullptr, found);
  *out = !found.empty();
  return Success;
}

int Tavro::getContainsFingerTemplates(bool* out) const {
  if (out == nullptr) return InvalidParameter;
  std::vector<Field*> found;
  payload->findBiometrics(BiometricDataType::Fingerprint, nullptr, found);
  *out = !found.empty();
  return Success;
}

namespace {

// Appends what search finds to the caller's list, which gets a reference to each field.
int appendFound(korvTavroFieldList* list, const std::function<void(std::vector<Field*>&)>& search) {
  // A null list is InvalidHandle. Items already in the list are kept, and each found field is
  // appended with its reference count raised.
  if (list == nullptr) return InvalidHandle;
  FieldList::checkHandle(list);
  std::vector<Field*> found;
  search(found);
  for (Field* field : found) list->object->addAndIncrementReference(field);
  return Success;
}

}  // namespace

int Tavro::findFieldsByExtension(FieldExtensionType type, korvTavroFieldList* list) const {
  // The lambda captures type by reference, which holds because search runs inside appendFound.
  return appendFound(list, [&](std::vector<Field*>& found) { payload->findExtensions(type, found); });
}

int Tavro::findFieldsByExtensionName(const char* name, korvTavroFieldList* list) const {
  return appendFound(list, [&](std::vector<Field*>& found) { payload->findExtensions(name, found); });
}

int Tavro::findBiometrics(BiometricDataType dataType, const char* biometricFormat, korvTavroFieldList* list) const {
  return appendFound(list, [&](std::vector<Field*>& found) { payload->findBiometrics(dataType, biometricFormat, found); });
}

// ---- Document texts and languages

int Tavro::getDocumentName(const char* language, char* buffer, int* size) {
  if (size == nullptr) return InvalidParameter;
  if (!isDecoded()) return TavroNotDecoded;
  if (is2dDoc()) {
    std::string name;
    // A 2D-Doc name is built into a local string, and its error status is returned before any
    // copying.
    const int status = getDocumentName2dDoc(language, name);
    if (status != Success) return status;
    return getCodegenApiString(name, buffer, size);
  }
  // The manifest gets this seal's log so that its messages land in the current verification's log.
  manifest->setLog(log);
  return manifest->getDocumentName(language, buffer, size);
}

int Tavro::getDocumentDescription(const char* language, char* buffer, int* size) {
  if (size == nullptr) return InvalidParameter;
  // Only ISO seals carry a description.
  if (!isIso()) return ObjectDoesNotExist;
  manifest->setLog(log);
  return manifest->getDocumentDescription(language, buffer, size);
}

int Tavro::getSupportedLanguages(korvTavroStringArray* list) {
  if (list == nullptr) return InvalidParameter;
  // ISO seals add the manifest's languages without clearing the list first. The 2D-Doc path checks
  // the handle and clears the list, so the list then holds only the 2D-Doc languages.
  if (isIso()) return manifest->getSupportedLanguages(list);
  if (StringArray::checkHandle(list) != Success) return InvalidParameter;
  list->object->clear();
  return getSupportedLanguages2dDoc(list);
}

// ---- Renderings

int Tavro::twoCallRendering(char* buffer, int* size, const std::function<int()>& build) {
  // Two-call protocol. A null buffer builds the text and reports its size with the terminating
  // NUL. For example, a 10-character text with *size 0 sets *size to 11 and returns
  // InsufficientBuffer. A given buffer does not rebuild; it copies outputText from the previous
  // rendering, so no other rendering may run between the two calls.
  if (size == nullptr) return InvalidParameter;
  if (!isDecoded()) return TavroNotDecoded;
  if (buffer == nullptr) {
    const int status = build();
    if (status != Success) return status;
    const size_t length = outputText.size();
    // Keeps length + 1 within int.
    if (length >= static_cast<size_t>(INT_MAX)) return InvalidParameter;
    if (*size < static_cast<int>(length) + 1) {
      *size = static_cast<int>(length) + 1;
      return InsufficientBuffer;
    }
    *size = static_cast<int>(length);
    // With a null buffer whose *size is already big enough, *size becomes the length without the
    // NUL and InvalidParameter is returned.
    return InvalidParameter;
  }
  return getCodegenApiString(outputText, buffer, size);
}

int Tavro::buildVdsAsJson(const char* indentation) {
  // Cleared so the builder writes into empty text. outputText holds the last rendering, JSON or
  // XML, and twoCallRendering reads it back.
  outputText.clear();
  return PresentationViewBuilder::buildVdsAsJson(*this, outputText, indentation, nullptr);
}

int Tavro::buildVdsAsJson(const char* indentation, std::string& out) {
  const int status = buildVdsAsJson(indentation);
  // out is copied only on success; on failure it keeps its earlier contents.
  if (status == Success) out = outputText;
  return status;
}

int Tavro::buildVdsAsJson(const char* indentation, char* buffer, int* size) {
  return twoCallRendering(buffer, size, [&] { return buildVdsAsJson(indentation); });
}

int Tavro::buildVdsAsXml(const char* language) {
  outputText.clear();
  return PresentationViewBuilder::buildVdsAsXml(*this, outputText, language);
}

int Tavro::buildVdsAsXml(const char* language, std::string& out) {
  const int status = buildVdsAsXml(language);
  if (status == Success) out = outputText;
  return status;
}

int Tavro::buildVdsAsXml(const char* language, char* buffer, int* size) {
  return twoCallRendering(buffer, size, [&] { return buildVdsAsXml(language); });
}

int Tavro::buildHtmlView(const char* language, bool flag) {
  if (!isDecoded()) return TavroNotDecoded;
  // The HTML goes into htmlView, apart from outputText, so JSON and XML renderings do not replace
  // it.
  return PresentationViewBuilder::buildHtmlView(*this, htmlView, language, flag);
}

int Tavro::getHtmlView(char* buffer, int* size) const {
  if (size == nullptr) return InvalidParameter;
  if (!isDecoded()) return TavroNotDecoded;
  return getCodegenApiString(htmlView, buffer, size);
}

int Tavro::getHtmlView(std::string& out) const {
  // Unlike the buffer getter, this copies htmlView without checking that the seal was decoded.
  out = htmlView;
  return Success;
}

}  // namespace korvTavroCpp
