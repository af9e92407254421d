/*
 * Reads a trust list's XML into the parser's public fields and answers which address serves a
 * manifest identifier. load stores the bytes; parse, or parseOrReuse, which looks up a
 * process-wide store keyed by the SHA-256 of those bytes, then fills the pointers, LoTL flag, next
 * update, edition and TSL manifest location. getUri and findPointer read only those fields. A
 * PointersToOtherTSL section marks a LoTL, and each OtherTSLPointer becomes a TslListItem; a
 * TrustServiceProviderList marks a TSL.
 */
#include "trust/lotl-parser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Utils.h"
#include "iso22376/Base64.h"
#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"
#include "iso22376/Utils.h"
#include "trust/Certificate.h"
#include "trust/KeptStore.h"

namespace TavroLotl {

namespace {

// A bound reads as "%x" would: leading blanks and "0x" are accepted and reading stops at the
// first non-digit; no digit at all, or a value beyond int, fails.
bool readHexBound(const std::string& text, int& value) {
  // Examples: "0x1A" gives 26, " ff zz" gives 255 because reading stops at the space, and "zz"
  // fails because end stays at start.
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long parsed = strtoul_l(start, &end, 16, Iso22376::cLocale());
  // Values past INT_MAX are refused rather than wrapped into negative identifiers.
  if (end == start || errno == ERANGE || parsed > static_cast<unsigned long>(INT_MAX)) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

bool TslListItem::checkInRange(int manifestId) const {
  // A pointer with no Range elements serves every identifier; bounds are inclusive, so from=to=5
  // serves exactly 5.
  if (ranges.empty()) return true;
  for (const ManifestRange& range : ranges) {
    if (range.from <= manifestId && manifestId <= range.to) return true;
  }
  return false;
}

bool TslListItem::checkIAC(const char* iac) const {
  // Passes when the pointer names no agency or the caller gives none; otherwise the codes must
  // match exactly, so "AB" does not match "ab".
  return issuingAgencyCode.empty() || iac == nullptr || issuingAgencyCode == iac;
}

LotlParser::LotlParser(Iso22376::Log* log) : log_(log) {}

// The parsed document is not copied, so get and the path form of getUri on the target still search
// its own earlier document. Copying ownedLog_ shares it, so log_ stays valid after the source is
// destroyed.
LotlParser& LotlParser::operator=(const LotlParser& other) {
  if (this == &other) return *this;
  log_ = other.log_;
  ownedLog_ = other.ownedLog_;
  source = other.source;
  pointers = other.pointers;
  lotl = other.lotl;
  nextUpdate = other.nextUpdate;
  edition = other.edition;
  manifestLocation = other.manifestLocation;
  sourceDigest = other.sourceDigest;
  reachedBy = other.reachedBy;
  proven = other.proven;
  return *this;
}

void LotlParser::setLog(Iso22376::Log* log) {
  log_ = log;
  // Giving another log lets go of the one this parser made, while copies sharing it keep it alive;
  // giving that same owned log back keeps it.
  if (ownedLog_ && ownedLog_.get() != log) ownedLog_.reset();
}

Iso22376::Log& LotlParser::log() {
  // With no log given, one is made on first use and held by ownedLog_, so log_ stays valid.
  if (log_ == nullptr) {
    ownedLog_ = std::make_shared<Iso22376::Log>();
    log_ = ownedLog_.get();
  }
  return *log_;
}

void LotlParser::clear() {
  source.clear();
  pointers.clear();
  lotl = false;
  nextUpdate = korvTavroCpp::ListNextUpdate();
  edition = korvTavroCpp::ListEdition();
  manifestLocation.clear();
  sourceDigest.clear();
  reachedBy.reset();
  proven = false;
}

void LotlParser::load(const char* text) {
  clear();
  if (text != nullptr) source = text;
}

void LotlParser::load(const unsigned char* data, int length) {
  clear();
  // A null pointer or a length of zero or less leaves the source empty.
  if (data != nullptr && length > 0) source.assign(reinterpret_cast<const char*>(data), length);
}

namespace {

// What a successful parse found, by SHA-256 of the bytes parsed.
struct ParsedList {
  std::vector<TslListItem> pointers;
  bool lotl = false;
  korvTavroCpp::ListNextUpdate nextUpdate;
  korvTavroCpp::ListEdition edition;
  std::string manifestLocation;
};

korvTavroCpp::KeptStore<ParsedList>& parsedLists() {
  // Allocated once and never deleted, so no destructor runs for the store at exit.
  static auto* instance = new korvTavroCpp::KeptStore<ParsedList>(64);
  return *instance;
}

}  // namespace

void LotlParser::forgetParsedLists() { parsedLists().clear(); }

int LotlParser::parseOrReuse() {
  // The digest is recomputed on every call and kept in sourceDigest. A hit copies the kept results
  // and leaves document, reachedBy and proven as they were.
  sourceDigest = korvTavroCpp::computeSha256(source);
  const std::string& key = sourceDigest;
  if (const std::shared_ptr<const ParsedList> kept = parsedLists().find(key)) {
    pointers = kept->pointers;
    lotl = kept->lotl;
    nextUpdate = kept->nextUpdate;
    edition = kept->edition;
    manifestLocation = kept->manifestLocation;
    log().add(Iso22376::LogDebug, "Lotl.load: parsed before for these bytes.", 0);
    return 0;
  }
  // Only a successful parse is stored, so bytes that fail are parsed again on each call.
  const int status = parse();
  if (status != 0) return status;
  auto parsed = std::make_shared<ParsedList>();
  parsed->pointers = pointers;
  parsed->lotl = lotl;
  parsed->nextUpdate = nextUpdate;
  parsed->edition = edition;
  parsed->manifestLocation = manifestLocation;
  parsedLists().add(key, std::move(parsed));
  return 0;
}

int LotlParser::parse() {
  using Iso22376::Status::BadInputLotl;
  // Results are reset first so that a failure leaves none from earlier bytes.
  pointers.clear();
  lotl = false;
  nextUpdate = korvTavroCpp::ListNextUpdate();
  edition = korvTavroCpp::ListEdition();
  log().addDebudData("Lotl.load: start decoding : ", source, nullptr);
  if (!document.load(source)) return log().addError(BadInputLotl, "Lotl.load: malformed xml data");
  XmlNode root(document.root);
  if (!korvTavroCpp::isTrustListDocument(document))
    return log().addError(BadInputLotl, "Lotl.load: TrustServiceStatusList tag not found");
  nextUpdate = korvTavroCpp::ListNextUpdate::read(root);
  edition = korvTavroCpp::ListEdition::read(root);

  XmlNode list = root.getChild("SchemeInformation/PointersToOtherTSL");
  // No pointer section but a provider list means a TSL. Its manifest address is read now, and
  // cleared when none is found, so that getUri does not need the document later.
  if (list.node == nullptr) {
    if (root.getChild("TrustServiceProviderList").node != nullptr) {
      if (!korvTavroCpp::selectVdsManifestUri(document, manifestLocation)) manifestLocation.clear();
      return 0;
    }
    return log().addError(BadInputLotl,
                          "Lotl.load: section 'TrustServiceStatusList/SchemeInformation/"
                          "PointersToOtherTSL' not found");
  }
  // Set before the empty check, so a LoTL with no OtherTSLPointer returns an error with lotl true.
  lotl = true;
  std::vector<XmlNode> entries = list.getChilds("OtherTSLPointer");
  if (entries.empty()) return log().addError(BadInputLotl, "Lotl.load: TSL list empty");
  for (XmlNode& entry : entries) {
    // A pointer read only in part would serve identifiers it was never meant for.
    TslListItem item;
    // A fresh item per entry, so a pointer that fails (its error is logged) is skipped whole while
    // parse still returns 0; if every entry fails, pointers ends up empty.
    if (loadOtherTSLPointer(entry, item) == 0) pointers.push_back(std::move(item));
  }
  return 0;
}

int LotlParser::loadOtherTSLPointer(XmlNode& pointer, TslListItem& item) {
  using Iso22376::Status::BadInputLotl;
  XmlNode location = pointer.getChild("TSLLocation");
  if (location.node == nullptr)
    return log().addError(BadInputLotl, "Lotl.loadOtherTSLPointer: section 'TSLLocation' not found");
  item.location = location.content();

  // namesSigners is set for any X509Certificate element, but only certificates that decode to a
  // non-empty value are kept. A pointer with an undecodable certificate therefore names signers
  // while listing fewer of them.
  for (XmlNode& identity : pointer.getChild("ServiceDigitalIdentities").getChilds("ServiceDigitalIdentity")) {
    for (XmlNode& id : identity.getChilds("DigitalId")) {
      XmlNode certificate = id.getChild("X509Certificate");
      if (certificate.node == nullptr) continue;
      item.namesSigners = true;
      std::vector<unsigned char> der;
      if (base64_decode(der, certificate.content().c_str()) && !der.empty())
        item.signerCertificates.push_back(std::move(der));
    }
  }

  XmlNode extension = pointer.getChild("AdditionalInformation/OtherInformation/Extension");
  XmlNode code = extension.getChild("Code_IAC");
  if (code.node != nullptr) item.issuingAgencyCode = code.content();

  XmlNode scope = extension.getChild("ManifestScope");
  // With no ManifestScope, manifestType stays empty and ranges stay empty, so the pointer serves
  // every identifier.
  if (scope.node == nullptr) return 0;
  XmlNode type = scope.getChild("ManifestType");
  item.manifestType = type.node != nullptr ? type.content() : "unknown";
  code = scope.getChild("Code_IAC");
  // A Code_IAC inside the scope replaces the one from the Extension.
  if (code.node != nullptr) item.issuingAgencyCode = code.content();

  for (XmlNode& range : scope.getChilds("Range")) {
    ManifestRange bounds;
    struct Bound {
      const char* name;
      int* value;
    };
    // Pairing each element name with its field gives both bounds the same reading and the same
    // error messages. A missing or unreadable bound fails the whole pointer, not just this range.
    for (const Bound& bound : {Bound{"from", &bounds.from}, Bound{"to", &bounds.to}}) {
      XmlNode text = range.getChild(bound.name);
      if (text.node == nullptr)
        return log().addErrorFormat(BadInputLotl, "Lotl.loadOtherTSLPointer: section 'Range/%s' not found",
                                    bound.name);
      if (!readHexBound(text.content(), *bound.value))
        return log().addErrorFormat(BadInputLotl,
                                    "Lotl.loadOtherTSLPointer: invalid hex string '%s' in section 'Range/%s'",
                                    text.content().c_str(), bound.name);
    }
    // A range is added only when both bounds were read.
    item.ranges.push_back(bounds);
  }
  return 0;
}

const TslListItem* LotlParser::findPointer(int manifestId, const char* iac) const {
  // Document order decides between overlapping pointers: the first one matching both the agency
  // and the range wins.
  for (const TslListItem& item : pointers)
    if (item.checkIAC(iac) && item.checkInRange(manifestId)) return &item;
  return nullptr;
}

int LotlParser::getUri(int manifestId, const char* iac, std::string& uri) {
  if (lotl) {
    if (const TslListItem* item = findPointer(manifestId, iac)) {
      uri = item->location;
      return 0;
    }
    // %06x pads the identifier, so 0x1234 is logged as 001234.
    return log().addErrorFormat(Iso22376::Status::BadInputLotl, "Lotl.getUri: manifest %06x not found in LoTL",
                                static_cast<unsigned>(manifestId));
  }
  if (!manifestLocation.empty()) {
    uri = manifestLocation;
    return 0;
  }
  // Reached when parse found no manifest address, or when the results were reused without loading
  // the document.
  if (korvTavroCpp::selectVdsManifestUri(document, uri)) return 0;
  return log().addError(Iso22376::Status::BadInputTsl, "Lotl.getUri error");
}

bool LotlParser::get(const char* xpath, std::string& out, korvTavroCpp::NamespaceMap* namespaces) {
  // Searches the loaded document, which is empty after parseOrReuse reused earlier results.
  return korvTavroCpp::selectText(document, xpath, out, namespaces);
}

bool LotlParser::getUri(const char* xpath, std::string& out, korvTavroCpp::NamespaceMap* namespaces) {
  return korvTavroCpp::selectUri(document, xpath, out, namespaces);
}

}  // namespace TavroLotl
