// The 2D-Doc path of the seal object: the text header, the signature and the payload, through
// the country profile of the document issuing country.
#include "core/Tavro.h"
#include "core/TwoDDocDecoding.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

namespace {

bool readText(Buffer& data, int n, std::string& text) {
  const int errors = data.error_count();
  text.clear();
  return data.read_string(text, n) == errors;
}

// The profile of the seal's issuing country; without one, the error item with the message and
// the status -8032 in status.
const Tavro2ddoc::Dict2ddoc* countryProfile(const Header& header, Log* log, const char* message, int& status) {
  const Tavro2ddoc::Dict2ddoc* profile = Tavro2ddoc::get2ddocDict(header.documentIssuingCountry);
  status = profile != nullptr ? Success
                              : log->addErrorFormat(UnsupportedDocumentIssuingCountry, message,
                                                    header.documentIssuingCountry.c_str());
  return profile;
}

const char* const kPayloadCountryError = "Tavro::decodePayload2dDoc: Unsupported document issuing country '%s' ";

}  // namespace

int Tavro::decodeHeader2DDocAscii() {
  std::string version, date;
  Header& h = header;
  if (!readText(sealData, 2, version) || version[0] < '0' || version[0] > '9' || version[1] < '0' ||
      version[1] > '9') {
    return InvalidInputFormat;
  }
  h.version = static_cast<uint8_t>((version[0] - '0') * 10 + (version[1] - '0'));
  if (!readText(sealData, 4, h.certificateAuthorityReference) || !readText(sealData, 4, h.certificateIdentifier)) {
    return InvalidInputFormat;
  }
  if (!readText(sealData, 4, date) || !Tavro2ddoc::decode101Date(date, h.documentIssuingDate, Tavro2ddoc::DateValue)) {
    return InvalidInputFormat;
  }
  if (!readText(sealData, 4, date) || !Tavro2ddoc::decode101Date(date, h.signatureDate, Tavro2ddoc::DateValue)) {
    return InvalidInputFormat;
  }
  if (!readText(sealData, 2, h.documentType)) return InvalidInputFormat;
  if ((h.version == 3 || h.version == 4) && !readText(sealData, 2, h.documentScope)) return InvalidInputFormat;
  if (h.version == 4 && !readText(sealData, 2, h.documentIssuingCountry)) return InvalidInputFormat;
  if (h.documentIssuingCountry.empty()) h.documentIssuingCountry = "FR";
  format = TavroFormat::VdsAfnorXpZ42_101;
  h.headerLength = sealData.cursor();
  h.payloadOffset = sealData.cursor();
  return Success;
}

int Tavro::verify2DDoc() {
  const std::string& country = header.documentIssuingCountry;
  int status = Success;
  if (countryProfile(header, log, kPayloadCountryError, status) == nullptr) return status;
  sealData.set_cursor(header.payloadOffset);
  // The French path of the signature check makes the national 2D-Doc TSL the seal's trust list.

  const Tavro2ddoc::SignatureParts parts =
      Tavro2ddoc::locateSignature(country, sealData, header.payloadOffset, secondPart, log);
  // A signature that cannot be checked leaves the seal's own signing time to judge.
  if (parts.outcome != Tavro2ddoc::SignatureParts::Located) SignatureVerification::judgeSigningTime(*this);
  switch (parts.outcome) {
    case Tavro2ddoc::SignatureParts::NotSeparated:
      return Success;
    case Tavro2ddoc::SignatureParts::Undecodable:
      logNote(InvalidSignature, Check::SealSignature, Judgement::Fault, "Tavro.verify2DDoc", "signature cannot be decoded");
      return Success;
    case Tavro2ddoc::SignatureParts::TooShort:
      logNote(InvalidSignature, Check::SealSignature, Judgement::Fault, "Tavro.verify2DDoc",
              "seal too short for its signature");
      return Success;
    case Tavro2ddoc::SignatureParts::Located:
      break;
  }
  status = SignatureVerification::verify(
      *this, nullptr, parts.signedData.data(), static_cast<int>(parts.signedData.size()),
      parts.signature.data(), static_cast<int>(parts.signature.size()), verifiesGovernance(), skipCrlFreshness());
  return status == InternalError ? status : Success;
}

int Tavro::decodePayload2dDoc() {
  if (verifiesSignature()) {
    const int status = verify2DDoc();
    if (status != Success) return status;
  } else {
    // Without the signature check the seal's own signing time is still judged.
    SignatureVerification::judgeSigningTime(*this);
  }
  int status = Success;
  const Tavro2ddoc::Dict2ddoc* profile = countryProfile(header, log, kPayloadCountryError, status);
  if (profile == nullptr) return status;
  // The payload is read only up to where the signed bytes end, also when the signature is not
  // checked, so that what the seal shows is what it signed, with or without the check.
  const int end = Tavro2ddoc::payloadEnd(header.documentIssuingCountry, sealData, header.payloadOffset, secondPart);
  Buffer signedPayload(sealData.data(0), end);
  signedPayload.set_cursor(header.payloadOffset);
  status = profile->decodePayload(profile, log, signedPayload, payload);
  if (status != Success && header.documentIssuingCountry == "TN") {
    // Some Tunisian seals write their elements in the French form.
    payload->clear(Iso22376::FieldObject);
    signedPayload.set_cursor(header.payloadOffset);
    if (Tavro2ddoc_FR::decodePayload(profile, log, signedPayload, payload) == Success) return Success;
  }
  return status;
}

int Tavro::getSupportedLanguages2dDoc(korvTavroStringArray* list) {
  if (list == nullptr || StringArray::checkHandle(list) != Success) return InvalidParameter;
  int status = Success;
  const Tavro2ddoc::Dict2ddoc* profile = countryProfile(
      header, log, "Tavro::getSupportedLanguages2dDoc: Unsupported document issuing country '%s' ", status);
  if (profile == nullptr) return status;
  return profile->getSupportedLanguages2dDoc(StringArray::getObject(list));
}

int Tavro::getDocumentName2dDoc(const char* language, std::string& name) {
  if (header.documentType.empty()) return InvalidParameter;
  int status = Success;
  const Tavro2ddoc::Dict2ddoc* profile =
      countryProfile(header, log, "Tavro.getDocumentName: Unsupported document issuing country '%s' ", status);
  if (profile == nullptr) return status;
  const char* key = profile->find2dDocType(header.documentType.c_str());
  if (key == nullptr) {
    name = header.documentType;
    return Success;
  }
  const char* translated = profile->traduction != nullptr ? profile->traduction(language, key) : nullptr;
  name = translated != nullptr ? translated : key;
  return Success;
}

}  // namespace korvTavroCpp
