// Renderings of a decoded seal: JSON, XML and the HTML presentation view.
//
// Hardening decisions:
// - Numbers are written without the process locale; 64-bit integers keep their full range.
// - Seal texts are made valid UTF-8 (U+FFFD for broken sequences) before they reach JSON; XML
//   texts also lose the control characters that XML cannot carry.
// - A page is inflated into at most kMaxPageSize bytes; a bigger, corrupt or truncated stream
//   fails with -8007 and zlib's reason in the log, and the page is emptied.
// - The seal's JSON enters a page as a script string in which '\\', '\'' and '<' are escaped,
//   so no seal text can end the script element.
// - The manifest's own page is shown only when the manifest's governance was verified.
// - The page language must be a language tag (letters, digits, '-', at most 35 characters).
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string>

#include "core/Findings.h"
#include "core/ManifestField.h"
#include "iso22376/DateTime.h"
#include "iso22376/Manifest.h"

class XmlNode;

namespace korvTavroCpp {
class CertificateInformation;
class Field;
class Log;
class Manifest;
class Tavro;
}  // namespace korvTavroCpp

namespace PresentationViewBuilder {

// Picture types by index, as getImageTypeByHeader returns them.
extern const char* const img_type_str[8];

// The largest page that a compressed view may inflate to.
constexpr size_t kMaxPageSize = 16 * 1024 * 1024;

// 0, or -8032 for a 2D-Doc seal whose country has no profile (out unchanged then).
int buildVdsAsJson(korvTavroCpp::Tavro& seal, std::string& out, const char* indentation, const char* language);
int buildVdsAsXml(korvTavroCpp::Tavro& seal, std::string& out, const char* language);
// 0; -8007 for a page that cannot be read; -8002 for a language that is no language tag;
// -8032 for a 2D-Doc seal without country profile. On failure out is empty. flag has no effect.
int buildHtmlView(korvTavroCpp::Tavro& seal, std::string& out, const char* language, bool flag);

// Index into img_type_str: 0 jpg, 1 png, 2 gif, 3 tiff, 4 bmp, 5 webp, 6 ico (also every
// input shorter than 16 bytes).
int getImageTypeByHeader(const unsigned char* bytes, size_t length);

// The JSON value of a field and its subtree. language selects localized texts (null: as
// stored); picture writes Binary values as data URIs.
Json::Value buildZembraPayloadAsJson(korvTavroCpp::Field* field, const char* language, bool picture);

// A "field" element per manifest field, holding the value of that name in value (may be null).
void convertManifestObjectToXml(korvTavroCpp::Manifest& manifest, const Iso22376::ManifestFieldList* fields,
                                korvTavroCpp::Field* value, XmlNode& node, const char* language);
// The type attribute and content of one value; typeFields is the schema type's field list of
// an Object or ObjectArray (may be null).
void convertManifestFieldToXml(korvTavroCpp::Manifest& manifest, korvTavroCpp::Field* field, XmlNode& node,
                               const Iso22376::ManifestFieldList* typeFields, const char* language);

// Puts the JSON text into the page as a script string in place of '@@data@@' (else
// "@@data@@"), quotes included; false when the page has neither placeholder.
bool replaceString(std::string& page, const std::string& json);
// Sets the language on the page's html start tag; a page without one is left as it is.
// 0, or -8002 (page unchanged) when language is not a language tag. The log is not written.
int patchHtmlLang(korvTavroCpp::Log* log, std::string& page, const char* language);
// Whether a field of that condition may be shown; false for values outside the enumeration.
bool checkVisibilityCondition(korvTavroCpp::VisibilityCondition condition, bool signatureValidated,
                              bool userAuthenticated, bool notExpired);

// ---- The verdict the built-in page shows

// The verdict's states (core/Findings.h): the seal's findings give them, with their reasons.
using SignatureState = korvTavroCpp::SignatureState;
// The identifier the page knows the state by.
const char* signatureStateName(SignatureState state);
// Whether the page shows the state with a reason.
bool signatureStateTellsReason(SignatureState state);
// The reason the page shows with a state that tells one, as the seal's findings give it with
// their state (Findings::judge); the empty text for another state.
std::string signatureStateReason(const korvTavroCpp::Tavro& seal, SignatureState state);
// The verdict of the seal's last verification, as its findings give it (Findings::judge).
SignatureState signatureState(const korvTavroCpp::Tavro& seal);
// The message of the log's first error item without the blanks and arrows (">>") that set it
// off in the log; the empty text when it has none.
std::string firstErrorLine(const korvTavroCpp::Log* log);

// Inflates a zlib or gzip stream into page, at most kMaxPageSize bytes. 0, or -8007 with
// the reason logged under who.
int inflatePage(korvTavroCpp::Log* log, const char* who, const unsigned char* data, size_t size, std::string& page);
// A zlib or gzip header at the start of data.
bool isCompressed(const unsigned char* data, size_t size);
// Letters, digits and '-', at most 35 characters; the empty text counts (no language).
bool isLanguageTag(const char* language);

// ---- Shared by the JSON and HTML builders

// How the 2D-Doc layout writes dates: as buildVdsAsJson writes them for its callers, or in the
// unambiguous form of a page's language (French "02/03/2024 14:05", English "2024-03-02 14:05").
enum class DateStyle { Caller, PageFrench, PageEnglish };

// The seal's JSON as buildVdsAsJson writes it (a page's own with a page style); 0 or -8032.
int buildVdsAsJsonValue(korvTavroCpp::Tavro& seal, const char* language, Json::Value& root,
                        DateStyle dates = DateStyle::Caller);
// The language of the built-in page for a requested one: "en" for English, else "fr".
const char* pageLanguageOf(const char* requested);
DateStyle pageDateStyle(const char* pageLanguage);
// A date, a date and time, or a time of day as a page of that style writes it; the empty text
// for a value that has neither date nor time.
std::string pageDateText(const Iso22376::DateTime& date, DateStyle style);
// The writer's text with the shared settings (no YAML spacing; indentation may be null).
std::string writeJson(const Json::Value& value, const char* indentation);
// The text without the blanks around it and without the CR LF pairs inside it (null: empty).
std::string trimmedText(const char* text);
// Valid UTF-8 (U+FFFD for broken sequences); control characters stay, the writer escapes them.
std::string jsonText(const std::string& text);
// The certificate's policy identifiers, or the test policy alone when it has none.
Json::Value certificatePolicies(const korvTavroCpp::CertificateInformation* information);

}  // namespace PresentationViewBuilder
