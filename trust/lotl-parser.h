// Reader of a list of trusted lists (LoTL): which list, or for a TSL in its place which
// manifest base address, serves a manifest identifier of an issuing agency.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iso22376/XmlDoc.h"
#include "trust/ListNextUpdate.h"
#include "trust/VdsExtension.h"

namespace Iso22376 {
class Log;
}  // namespace Iso22376

namespace TavroLotl {

// Inclusive range of manifest identifiers.
struct ManifestRange {
  int from = 0;
  int to = 0;
};

// One OtherTSLPointer of a LoTL.
class TslListItem {
 public:
  std::string location;
  std::string issuingAgencyCode;  // empty: any agency
  std::string manifestType;       // "unknown" for a scope without type, empty without scope
  std::vector<ManifestRange> ranges;  // empty: every manifest identifier
  // The pointed-to list's signer certificates (DER) from the pointer's ServiceDigitalIdentities;
  // namesSigners when it holds any X509Certificate element, even one that does not decode.
  std::vector<std::vector<unsigned char>> signerCertificates;
  bool namesSigners = false;

  bool checkInRange(int manifestId) const;
  // A null iac passes; codes compare exactly.
  bool checkIAC(const char* iac) const;
};

class LotlParser {
 public:
  explicit LotlParser(Iso22376::Log* log = nullptr);
  LotlParser(const LotlParser&) = delete;
  // Takes the log, the source, the pointers and the LoTL flag; keeps its own parsed document.
  LotlParser& operator=(const LotlParser& other);

  void setLog(Iso22376::Log* log);
  // The log in use: the one given, or the one this parser made for itself.
  Iso22376::Log* getLog() const { return log_; }

  // Empty the source and the pointers; the parsed document stays until the next parse.
  void clear();
  void load(const char* text);
  void load(const unsigned char* data, int length);

  // 0, or -8010 logged when the source is no LoTL and no TSL (its root element is not a
  // TrustServiceStatusList in the list namespace, or it names neither lists nor providers).
  int parse();
  // parse, or what an earlier successful parse of the same bytes in this process found (the
  // document itself is then not loaded: get and getUri by path find nothing).
  int parseOrReuse();
  // Empties what parseOrReuse keeps (part of the internal reset forgetValidDocuments).
  static void forgetParsedLists();
  // The first pointer that serves the identifier and agency (LoTL), or the manifest base
  // address (TSL). 0, -8010 or -8011; uri is left as it was on failure.
  int getUri(int manifestId, const char* iac, std::string& uri);
  // The pointer getUri takes for a LoTL; null when none serves them (nothing logged).
  const TslListItem* findPointer(int manifestId, const char* iac) const;

  bool get(const char* xpath, std::string& out, korvTavroCpp::NamespaceMap* namespaces);
  bool getUri(const char* xpath, std::string& out, korvTavroCpp::NamespaceMap* namespaces);

  bool isLotl() const { return lotl; }

  std::string source;
  XmlDoc document;
  std::vector<TslListItem> pointers;
  bool lotl = false;
  // The list's next update as parse found it.
  korvTavroCpp::ListNextUpdate nextUpdate;
  // The list's sequence number and issue date as parse found them.
  korvTavroCpp::ListEdition edition;
  // For a TSL: the address of its manifests' folder, read when parsed; empty when it names none.
  std::string manifestLocation;
  // SHA-256 of source, set by parseOrReuse.
  std::string sourceDigest;
  // Set by the trust-list walk for a list reached from a LoTL: the pointer that led to it.
  std::optional<TslListItem> reachedBy;
  // Set by the trust-list walk for a list taken as a refresh: its signature check passed then.
  bool proven = false;

 private:
  Iso22376::Log& log();
  int loadOtherTSLPointer(XmlNode& pointer, TslListItem& item);

  Iso22376::Log* log_ = nullptr;
  // The log made by parse for a parser that had none; copies share it, so it outlives them.
  std::shared_ptr<Iso22376::Log> ownedLog_;
};

}  // namespace TavroLotl
