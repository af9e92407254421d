// The HTML presentation view: a page (the manifest's own view, or the built-in generic page)
// with the seal's JSON injected and the page language set.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "core/PresentationViewBuilder.h"
#include "core/StringArray.h"
#include "core/Tavro.h"
#include "core/TwoDDocDecoding.h"
#include "core/Utils.h"
#include "iso22376/Base64.h"

using korvTavroCpp::Field;
using korvTavroCpp::Tavro;

namespace PresentationViewBuilder {

// The built-in generic page: 4-byte big-endian length n, then n bytes of a gzip stream.
extern const unsigned char pv2ddoc_htlm_gz[];
extern const size_t pv2ddoc_htlm_gz_size;

namespace {

// The script expression the manifest's own page is searched for; buildIsoView puts a statement
// that hides the first certification-info element in front of its first occurrence.
const char* const kCertificationInfo = "document.getElementsByTagName('certification-info')";

// Deleter that only calls inflateEnd: the z_stream lives on the stack in inflatePage, so nothing
// is freed, and zlib's state is released on every return after inflateInit2 succeeded.
struct InflateEnd {
  void operator()(z_stream* stream) const { inflateEnd(stream); }
};

// Without a log there is nowhere to write the reason, so InternalError comes back directly;
// otherwise the caller gets whatever addErrorFormat returns for it.
int failInflate(korvTavroCpp::Log* log, const char* who, const char* reason) {
  if (log == nullptr) return korvTavroCpp::InternalError;
  return log->addErrorFormat(korvTavroCpp::InternalError, "PresentationViewBuilder::buildHtmlView(%s): decompression error: %s",
                             who, reason);
}

// Empties the page before logging, so a caller never receives a half-built page; log is
// dereferenced, so callers pass seal.log.
int fail(korvTavroCpp::Log* log, std::string& page, int code, const char* message) {
  page.clear();
  return log->addError(code, message);
}

}  // namespace

// A zlib header is accepted only with CMF 0x78 (deflate, 32K window) and one of the four usual FLG
// bytes; gzip by its 1F 8B magic. Inputs of two bytes or fewer are rejected, since no stream fits
// in them.
bool isCompressed(const unsigned char* data, size_t size) {
  if (data == nullptr || size <= 2) return false;
  const bool zlib = data[0] == 0x78 && (data[1] == 0x01 || data[1] == 0x5E || data[1] == 0x9C || data[1] == 0xDA);
  return zlib || (data[0] == 0x1F && data[1] == 0x8B);
}

int inflatePage(korvTavroCpp::Log* log, const char* who, const unsigned char* data, size_t size, std::string& page) {
  page.clear();
  // Limits the input before anything is allocated; it also keeps size below 2^32, so the uInt cast
  // of avail_in below is exact.
  if (size > 500000000) return failInflate(log, who, "size may use more memory than intended when decompressing");
  z_stream stream{};
  // 15 window bits plus 32: zlib and gzip headers are both recognised.
  if (inflateInit2(&stream, 47) != Z_OK) return failInflate(log, who, "inflate init failed");
  // Taken only after a successful init, because inflateEnd on an uninitialised stream is not
  // wanted.
  std::unique_ptr<z_stream, InflateEnd> owner(&stream);
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);

  // Growth per round: twice the input, at least 64 KiB. A 10,000-byte input grows the page by
  // 65,536 bytes a round; a 100,000-byte one by 200,000.
  const size_t step = std::max<size_t>(2 * size, 64 * 1024);
  for (;;) {
    const size_t used = page.size();
    // The page is already at the cap and the stream has not ended, so the output would exceed
    // kMaxPageSize; swapping with an empty string releases the memory, not just the length.
    if (used >= kMaxPageSize) {
      std::string().swap(page);
      return failInflate(log, who, "size of output string will use more memory then intended when decompressing");
    }
    // The cap can make the last round smaller: with used at kMaxPageSize − 1000 and a 65,536 step,
    // only 1000 bytes of room are given.
    page.resize(std::min(used + step, kMaxPageSize));
    stream.next_out = reinterpret_cast<unsigned char*>(&page[used]);
    stream.avail_out = static_cast<uInt>(page.size() - used);
    const int status = inflate(&stream, Z_NO_FLUSH);
    // Shrinks to the bytes actually written, so page.size() is always the true output length at
    // the top of the loop.
    page.resize(page.size() - stream.avail_out);
    if (status == Z_STREAM_END) return korvTavroCpp::Success;
    // Z_OK means progress was made; the loop gives more room and calls inflate again until the
    // stream ends or an error comes.
    if (status == Z_OK) continue;
    // Z_BUF_ERROR: no progress was possible, so the input ended inside the stream.
    const char* reason = stream.msg != nullptr      ? stream.msg
                         : status == Z_BUF_ERROR    ? "unexpected end of compressed data"
                         : status == Z_MEM_ERROR    ? "out of memory"
                                                    : "invalid compressed data";
    // On failure the partial output is dropped and freed, so the page is empty as the header
    // promises.
    std::string().swap(page);
    return failInflate(log, who, reason);
  }
}

// Only the character set and length are checked, not the tag's structure: "--" passes. The empty
// text passes too, since the loop never runs; null does not.
bool isLanguageTag(const char* language) {
  if (language == nullptr) return false;
  const size_t length = std::strlen(language);
  if (length > 35) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = language[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

bool replaceString(std::string& page, const std::string& json) {
  // The string's value is the JSON text itself; '<' as an escape so that no seal text can
  // close the script element.
  std::string wrapped = "'";
  for (char c : json) {
    if (c == '\\' || c == '\'') {
      wrapped += '\\';
      wrapped += c;
    } else if (c == '<') {
      wrapped += "\\u003c";
    } else {
      wrapped += c;
    }
  }
  wrapped += '\'';
  // The double-quoted placeholder is tried only when the single-quoted one is not found.
  if (::replaceString(page, "'@@data@@'", wrapped)) return true;
  return ::replaceString(page, "\"@@data@@\"", wrapped);
}

// A null language becomes the empty text, which passes the tag check and gives lang="". The whole
// start tag up to its first '>' is replaced, so every other attribute on it is dropped: <html
// data-attr-t data-attr-t-interpolate lang-t="x"> becomes <html lang="en">.
int patchHtmlLang(korvTavroCpp::Log*, std::string& page, const char* language) {
  if (language == nullptr) language = "";
  if (!isLanguageTag(language)) return korvTavroCpp::InvalidParameter;
  size_t start = page.find("<html lang=");
  if (start == std::string::npos) start = page.find("<html data-attr-t data-attr-t-interpolate lang-t=");
  if (start == std::string::npos) return korvTavroCpp::Success;
  const size_t end = page.find('>', start);
  if (end == std::string::npos) return korvTavroCpp::Success;
  std::string tag;
  page.replace(start, end - start + 1, Iso22376::format(tag, "<html lang=\"%s\">", language));
  return korvTavroCpp::Success;
}

// The conditions nest: each stricter one also needs the ones before it, so UserAuthenticated with
// signatureValidated true but notExpired false gives false.
bool checkVisibilityCondition(korvTavroCpp::VisibilityCondition condition, bool signatureValidated,
                              bool userAuthenticated, bool notExpired) {
  switch (condition) {
    case korvTavroCpp::VisibilityCondition::Always:
      return true;
    case korvTavroCpp::VisibilityCondition::SignatureValidated:
      return signatureValidated;
    case korvTavroCpp::VisibilityCondition::NotExpired:
      return signatureValidated && notExpired;
    case korvTavroCpp::VisibilityCondition::UserAuthenticated:
      return signatureValidated && notExpired && userAuthenticated;
    default:
      return false;
  }
}

namespace {

struct SignatureStateRow {
  SignatureState state;
  const char* name;
  bool tellsReason;
};

// One row per state; only NotTrusted, CouldNotRun and NotValid tell a reason. rowOf searches
// linearly, so row order matters only to the fallback index below.
const SignatureStateRow kSignatureStates[] = {
    {SignatureState::Verified, "verified", false},
    {SignatureState::TrustListsNotChecked, "trustListsNotChecked", false},
    {SignatureState::NotTrusted, "notTrusted", true},
    {SignatureState::Failed, "failed", false},
    {SignatureState::NotChecked, "notChecked", false},
    {SignatureState::CouldNotRun, "couldNotRun", true},
    {SignatureState::Test, "test", false},
    {SignatureState::NotValid, "notValid", true},
};

const SignatureStateRow& rowOf(SignatureState state) {
  for (const SignatureStateRow& row : kSignatureStates) {
    if (row.state == state) return row;
  }
  return kSignatureStates[4];  // not reached: every state has its row (this one is not checked)
}

}  // namespace

const char* signatureStateName(SignatureState state) { return rowOf(state).name; }

bool signatureStateTellsReason(SignatureState state) { return rowOf(state).tellsReason; }

SignatureState signatureState(const Tavro& seal) { return seal.verdict().state; }

// A reason comes back only when the asked state tells one and is also the seal's current verdict
// state; asking with any other state gives the empty text.
std::string signatureStateReason(const Tavro& seal, SignatureState state) {
  if (!signatureStateTellsReason(state)) return std::string();
  const korvTavroCpp::Verdict verdict = seal.verdict();
  return verdict.state == state ? verdict.reason : std::string();
}

// Only the first LogError item is read; leading blanks, tabs and '>' are skipped, and trimmedText
// removes the rest. An error message made only of those characters gives the empty text, and later
// errors are not consulted.
std::string firstErrorLine(const korvTavroCpp::Log* log) {
  if (log == nullptr) return std::string();
  for (const Iso22376::LogItem& item : log->items) {
    if (item.type != Iso22376::LogError) continue;
    const size_t start = item.message.find_first_not_of(" \t>");
    return start == std::string::npos ? std::string() : trimmedText(item.message.c_str() + start);
  }
  return std::string();
}

namespace {

// The built-in page, inflated.
int inflateGenericPage(korvTavroCpp::Log* log, const char* who, std::string& page) {
  size_t stored = 0;
  // The length is read big-endian from the first four bytes: 00 00 12 34 gives 4660. A blob
  // shorter than four bytes leaves it at 0.
  if (pv2ddoc_htlm_gz_size >= 4) {
    for (int i = 0; i < 4; ++i) stored = (stored << 8) | pv2ddoc_htlm_gz[i];
  }
  // stored < 3 is tested first, so for a blob shorter than four bytes the unsigned subtraction is
  // never reached; the length must also fit in the bytes after the header.
  if (stored < 3 || stored > pv2ddoc_htlm_gz_size - 4) {
    std::string message;
    return fail(log, page, korvTavroCpp::InternalError,
                Iso22376::format(message, "PresentationViewBuilder::buildHtmlView(%s): decompression error", who));
  }
  return inflatePage(log, who, pv2ddoc_htlm_gz + 4, stored, page);
}

// What the built-in page shows besides the fields: the verdict, the record it comes from, who
// signed, and which seal of a picture of several it is.
void addVerification(Tavro& seal, Json::Value& root, DateStyle dates) {
  // The verdict is fetched once, so state, reason and record all come from the same evaluation.
  const korvTavroCpp::Verdict verdict = seal.verdict();
  const korvTavroCpp::VerificationResult& result = verdict.record;
  const SignatureState state = verdict.state;
  Json::Value& verification = root["verification"];
  verification["state"] = signatureStateName(state);
  if (signatureStateTellsReason(state)) verification["reason"] = jsonText(verdict.reason);
  // Only a seal whose validity period ran out reads "validity period over".
  verification["validityPeriodOver"] = verdict.validityPeriodOver;
  Json::Value record(Json::objectValue);
  // Each listed VerificationResult member is copied through its pointer-to-member under its listed
  // name.
  for (const korvTavroCpp::VerificationResultField& field : korvTavroCpp::verificationResultFields) {
    record[field.name] = result.*field.member;
  }
  verification["record"] = record;
  verification["governanceSwitchedOff"] = !seal.verifiesGovernance();
  // Only the value 1 reads as true; any other stored value shows as false.
  verification["signature"] = result.vdsSignatureVerified == 1;
  verification["certificationChain"] = result.certificationChainVerified == 1;
  verification["notExpired"] = result.vdsNotExpired == 1;
  verification["governance"] = result.governanceValid == 1;
  verification["signedOn"] = pageDateText(*seal.getSignatureDate(), dates);
  Json::Value certificate(Json::objectValue);
  if (const korvTavroCpp::CertificateInformation* information = seal.certificateInformation) {
    certificate["subjectCN"] = jsonText(information->subjectCommonName);
    certificate["subjectO"] = jsonText(information->subjectOrganization);
    certificate["issuerCN"] = jsonText(information->issuerCommonName);
    certificate["serialNumber"] = jsonText(information->getSerialNumberString());
    // The validity dates are written only when both are valid, so the page gets both or neither.
    if (information->notBefore->isValid() && information->notAfter->isValid()) {
      certificate["notBefore"] = pageDateText(*information->notBefore, dates);
      certificate["notAfter"] = pageDateText(*information->notAfter, dates);
    }
  }
  verification["certificate"] = certificate;
  // A picture of several seals: how many, and where the one verified lies.
  const Tavro::PictureSeals& seals = seal.pictureSeals;
  // The picture block appears only for more than one seal; coordinates are widened to Int64 for
  // the JSON writer.
  if (seals.count > 1) {
    Json::Value& picture = verification["pictureSeals"];
    picture["count"] = seals.count;
    picture["place"] = seals.place;
    picture["left"] = static_cast<Json::Int64>(seals.left);
    picture["top"] = static_cast<Json::Int64>(seals.top);
    Json::Value& every = picture["seals"] = Json::Value(Json::arrayValue);
    for (const Tavro::PictureSeals::Place& place : seals.seals) {
      Json::Value item(Json::objectValue);
      item["place"] = place.place;
      item["left"] = static_cast<Json::Int64>(place.left);
      item["top"] = static_cast<Json::Int64>(place.top);
      every.append(item);
    }
  }
}

// The data of the built-in page for an ISO 22376 / XP Z42-105 seal.
Json::Value genericJson(Tavro& seal, const std::string& language, DateStyle dates) {
  Json::Value root(Json::objectValue);
  // The title is a translation key; its text is the document_name entry under translations.fr.
  root["title"] = "document_name";
  Json::Value fr(Json::objectValue);
  const char* name = seal.manifest != nullptr ? seal.manifest->getName(language.c_str()) : nullptr;
  fr["document_name"] = jsonText(name != nullptr ? name : "");

  Json::Value payload(Json::objectValue);
  Field* fields = seal.payload;
  // Members are numbered by the field's index in the key list, skipped fields included, so numbers
  // can have gaps: when key 1 is Binary the members are field_000 and field_002.
  const std::vector<std::string> keys = fields != nullptr ? fields->getKeys() : std::vector<std::string>();
  for (size_t i = 0; i < keys.size(); ++i) {
    Field* child = static_cast<Field*>(fields->get(keys[i]));
    // Relies on the field type order: every type after FieldTime is left out, as are null and
    // Binary values.
    if (child == nullptr || child->isNull || child->type > Iso22376::FieldTime || child->type == Iso22376::FieldBinary) {
      continue;
    }
    char member[32];
    // At least three digits; index 1000 gives field_1000, which still fits the buffer.
    std::snprintf(member, sizeof member, "field_%03zu", i);
    const bool date = child->type == Iso22376::FieldDate || child->type == Iso22376::FieldTimestamp ||
                      child->type == Iso22376::FieldTime;
    Json::Value value = date ? Json::Value(pageDateText(child->getValueAsDateTime(), dates))
                             : buildZembraPayloadAsJson(child, language.c_str(), false);
    // A script reads numbers as doubles: an integer beyond 2^53 goes to the page as its text.
    const Json::Int64 exact = Json::Int64(1) << 53;
    // Example: 9007199254740993 (2^53 + 1) goes to the page as "9007199254740993", while 2^53
    // itself stays a number.
    if (value.isInt64() && (value.asInt64() > exact || value.asInt64() < -exact)) {
      value = std::to_string(value.asInt64());
    }
    payload[member] = value;
    fr[member] = jsonText(child->getLocalizedLabel(language.c_str(), false));
  }
  root["payload"] = payload;
  root["translations"]["fr"] = fr;

  root["signature"]["certificate"]["policies"] = certificatePolicies(seal.certificateInformation);
  return root;
}

int buildIsoView(Tavro& seal, std::string& page, const std::string& requested) {
  korvTavroCpp::Log* log = seal.log;
  // Whatever language holds after getView is checked again below; when it is no language tag, the
  // requested one is used, so patchHtmlLang never refuses it.
  std::string language = requested;
  int viewSize = 0;
  const char* view = seal.manifest != nullptr ? seal.manifest->getView(language, viewSize) : nullptr;
  if (!isLanguageTag(language.c_str())) language = requested;

  // A view is used only when governanceValid is exactly 1; any other value falls back to the
  // built-in page.
  if (view != nullptr && seal.verificationResult.manifestGovernanceValid != 1) {
    log->addInfo("PresentationViewBuilder::buildHtmlView(zembra): manifest governance not verified => use generic view");
    view = nullptr;
  } else if (view == nullptr) {
    log->addInfo("PresentationViewBuilder::buildHtmlView(zembra): no view available => use generic view");
  }

  if (view != nullptr) {
    std::vector<unsigned char> bytes;
    if (!base64_decode(bytes, view)) {
      return fail(log, page, korvTavroCpp::InternalError, "PresentationViewBuilder::buildHtmlView(zembra): base64 decoding error");
    }
    // The decoded view must start with a zlib or gzip header before inflating is tried.
    if (!isCompressed(bytes.data(), bytes.size())) {
      return fail(log, page, korvTavroCpp::InternalError, "PresentationViewBuilder::buildHtmlView(zembra): decompression error");
    }
    int status = inflatePage(log, "zembra", bytes.data(), bytes.size(), page);
    if (status != korvTavroCpp::Success) return status;
    std::string json;
    // The view receives the JSON unindented, with texts as stored (null language).
    buildVdsAsJson(seal, json, "", nullptr);
    if (!replaceString(page, json)) {
      return fail(log, page, korvTavroCpp::InternalError, "PresentationViewBuilder::buildHtmlView(zembra): invalid presentation view");
    }
    patchHtmlLang(log, page, language.c_str());
    const size_t at = page.find(kCertificationInfo);
    if (at != std::string::npos) {
      // Inserting before the expression leaves the page's own statement in place after the added
      // one, which hides the first element.
      page.insert(at, std::string(kCertificationInfo) + "[0].style.display = \"none\";");
    }
    return korvTavroCpp::Success;
  }

  int status = inflateGenericPage(log, "zembra", page);
  if (status != korvTavroCpp::Success) return status;
  const DateStyle dates = pageDateStyle(pageLanguageOf(requested.c_str()));
  // The built-in page's data uses the requested language, not the one getView returned.
  Json::Value data = genericJson(seal, requested, dates);
  addVerification(seal, data, dates);
  if (!replaceString(page, writeJson(data, ""))) {
    return fail(log, page, korvTavroCpp::InternalError, "PresentationViewBuilder::buildHtmlView(zembra): invalid presentation view");
  }
  // The built-in page speaks the requested language when it has it, else French.
  patchHtmlLang(log, page, pageLanguageOf(requested.c_str()));
  return korvTavroCpp::Success;
}

int build2dDocView(Tavro& seal, std::string& page, const char* language) {
  korvTavroCpp::Log* log = seal.log;
  // The page speaks the requested language when it has it, else French, and writes its dates
  // in that language's unambiguous form.
  const char* pageLanguage = pageLanguageOf(language);
  const DateStyle dates = pageDateStyle(pageLanguage);
  // Labels and coded values in the requested language when the country profile has it, else
  // in French.
  const char* labels = "fr";
  korvTavroCpp::StringArray supported;
  bool found = false;
  // The profile is chosen by the seal's issuing country. Labels stay French unless the profile
  // lists the requested language, while the page language and date style follow pageLanguageOf
  // independently.
  const Tavro2ddoc::Dict2ddoc* profile = Tavro2ddoc::get2ddocDict(seal.header.documentIssuingCountry);
  if (language != nullptr && profile != nullptr && profile->getSupportedLanguages2dDoc != nullptr &&
      profile->getSupportedLanguages2dDoc(&supported) == korvTavroCpp::Success &&
      supported.contains(language, &found) == korvTavroCpp::Success && found) {
    labels = language;
  }
  Json::Value data;
  // The JSON is built before the page is inflated, so a seal without country profile returns its
  // status without inflating anything.
  const int status = buildVdsAsJsonValue(seal, labels, data, dates);
  if (status != korvTavroCpp::Success) {
    page.clear();
    return status;
  }
  addVerification(seal, data, dates);

  const int inflated = inflateGenericPage(log, "2d-doc", page);
  if (inflated != korvTavroCpp::Success) return inflated;
  if (!replaceString(page, writeJson(data, ""))) {
    return fail(log, page, korvTavroCpp::InternalError, "PresentationViewBuilder::buildHtmlView(2d-doc): invalid presentation view");
  }
  patchHtmlLang(log, page, pageLanguage);
  return korvTavroCpp::Success;
}

}  // namespace

int buildHtmlView(Tavro& seal, std::string& out, const char* language, bool) {
  try {
    // A null language is allowed, and so is the empty text.
    if (language != nullptr && !isLanguageTag(language)) {
      out.clear();
      return seal.log->addErrorFormat(korvTavroCpp::InvalidParameter,
                                      "PresentationViewBuilder::buildHtmlView: '%s' is no language tag", language);
    }
    // The 2D-Doc builder gets the pointer as it is, null included; the ISO builder gets the empty
    // text for null.
    if (seal.is2dDoc()) return build2dDocView(seal, out, language);
    return buildIsoView(seal, out, language != nullptr ? language : "");
  } catch (const std::exception& e) {
    out.clear();
    return seal.log->addErrorFormat(korvTavroCpp::InternalError, "PresentationViewBuilder::buildHtmlView: %s", e.what());
  }
}

}  // namespace PresentationViewBuilder
