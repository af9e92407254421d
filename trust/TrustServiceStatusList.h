// Reader of a trust-service status list (TSL): the CA certificate and signer-certificate
// address of a certification authority, and the manifest base address.
#pragma once

#include <string>

#include "iso22376/XmlDoc.h"
#include "trust/ListNextUpdate.h"
#include "trust/VdsExtension.h"

namespace Iso22376 {
class Log;
}  // namespace Iso22376

namespace korvTavroCpp {

// What the reader gathers about one trust service provider.
struct TSPInformation {
  std::string uri;          // where the signer certificates are downloaded from
  std::string certificate;  // base64 body of the service certificate, without control characters
};

class TrustServiceStatusList {
 public:
  explicit TrustServiceStatusList(Iso22376::Log* log = nullptr);
  TrustServiceStatusList(const TrustServiceStatusList&) = delete;
  TrustServiceStatusList& operator=(const TrustServiceStatusList&) = delete;

  // The log that look-ups write their errors to (not owned).
  void setLog(Iso22376::Log* log) { log_ = log; }

  // Empty the source and drop the parsed document, so that no later look-up answers from it.
  void clear();
  // Throw std::invalid_argument when the reader has no log; otherwise clear, then take the text.
  void load(const char* text);
  void load(const unsigned char* data, int length);
  // 0 when the source parsed into a document whose root element is a TrustServiceStatusList in
  // the list namespace, else -8011 and no document: well-formed XML of another kind (a login
  // page, an element of that name in another namespace) is no list.
  // Bytes that read before in this process are not read again until a question needs the
  // document; answers of findCerticateUri found before for the same bytes are given without it.
  int parse();
  // The same, with the SHA-256 of the source when the caller has it already.
  int parse(const std::string& sourceDigest);
  // Empties what parse and findCerticateUri keep (part of the internal reset forgetValidDocuments).
  static void forgetParsedLists();

  bool get(const char* xpath, std::string& out, NamespaceMap* namespaces);
  bool getUri(const char* xpath, std::string& out, NamespaceMap* namespaces);
  bool getVdsExtManifestUri(std::string& uri);
  // The list's next update (SchemeInformation/NextUpdate); not given when nothing is parsed.
  ListNextUpdate readNextUpdate();
  // The list's sequence number and issue date; empty when nothing is parsed.
  ListEdition readEdition();

  // For the provider that caReference names (by VDSAuthorityID, without case, for ISO seals;
  // by trade name for 2D-Doc): the address of the signer certificate certificateId and the
  // provider's CA certificate as PEM. 0; -8029 when the list, read in full, names no provider
  // for caReference; -8011 for a list that cannot be read so far; -8002 for a null argument;
  // every failure logged.
  int findCerticateUri(const char* caReference, const char* certificateId, std::string& uri,
                       std::string& pem, bool byAuthorityId);
  // 0 when the provider is the one named, ProviderNotMatched when it is another, or -8011.
  int parseTSPInformation(XmlNode& provider, const char* caReference, TSPInformation& info,
                          bool byAuthorityId);
  // Reads the provider's first service: its certificate and, for ISO seals, its certificate address.
  int parseTSPServices(XmlNode& provider, TSPInformation& info, bool byAuthorityId);

  // Internal answer of parseTSPInformation; never returned by findCerticateUri.
  static constexpr int ProviderNotMatched = -8100;

  std::string source;
  XmlDoc document;

 private:
  int error(int code, const char* message);
  void clearForLoad();
  void dropDocument();
  // Loads the document when parse deferred it; false when there is none.
  bool ensureDocument();
  int findCerticateUriInDocument(const char* caReference, const char* certificateId, std::string& uri,
                                 std::string& pem, bool byAuthorityId);
  std::string digest_;  // SHA-256 of the source parse read, empty before
  bool deferred_ = false;

  Iso22376::Log* log_ = nullptr;
};

}  // namespace korvTavroCpp
