/*
 * Answers questions about a trust-service status list held as raw text in source: load takes the
 * text, parse checks that it is a list document, and the look-ups read from the parsed XmlDoc.
 * Three process-wide stores are keyed by the source's SHA-256 digest. They hold the digests of
 * sources that already proved to be lists, the successful answers of findCerticateUri, and the
 * next updates already read. When parse meets a known digest, it defers loading, and
 * ensureDocument loads the document only when a question the stores cannot answer needs it. Calls
 * must run in order: load, then parse, then look-ups.
 */
#include "trust/TrustServiceStatusList.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "core/Utils.h"
#include "iso22376/Log.h"
#include "core/TavroError.h"
#include "trust/Certificate.h"
#include "trust/KeptStore.h"

namespace korvTavroCpp {

namespace {

// The casts to unsigned char keep bytes above 127 from reaching tolower as negative values, which
// tolower does not accept.
bool equalsIgnoringAsciiCase(const std::string& a, const char* b) {
  const size_t length = std::strlen(b);
  if (a.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

TrustServiceStatusList::TrustServiceStatusList(Iso22376::Log* log) : log_(log) {}

// The error is logged only when a log is set, and the code is returned so that callers can write
// return error(...).
int TrustServiceStatusList::error(int code, const char* message) {
  if (log_ != nullptr) log_->addError(code, message);
  return code;
}

// Resetting digest_ and deferred_ stops later look-ups from answering out of the stores under the
// previous source's digest, or reloading the old bytes.
void TrustServiceStatusList::clear() {
  source.clear();
  digest_.clear();
  deferred_ = false;
  dropDocument();
}

// The root pointer is nulled with the document, so ensureDocument and XmlNode(document.root) both
// see no document.
void TrustServiceStatusList::dropDocument() {
  document.clear();
  document.doc.reset();
  document.root = nullptr;
}

// The throw comes before clear, so a reader without a log keeps its previous source and document.
void TrustServiceStatusList::clearForLoad() {
  if (log_ == nullptr)
    throw std::invalid_argument(
        "TrustServiceStatusList.load: TrustServiceStatusList object must have a valid log object");
  clear();
}

void TrustServiceStatusList::load(const char* text) {
  clearForLoad();
  if (text != nullptr) source = text;
}

// A null pointer or a length of zero or less leaves source empty, and the following parse then
// fails.
void TrustServiceStatusList::load(const unsigned char* data, int length) {
  clearForLoad();
  if (data != nullptr && length > 0) source.assign(reinterpret_cast<const char*>(data), length);
}

namespace {

struct CertificateAnswer {
  std::string uri;
  std::string pem;
};

// Digests of sources that read as XML.
KeptKeys& readSources() {
  // The store is allocated on the heap and never deleted, so it stays usable while static objects
  // are destroyed at exit.
  static auto* instance = new KeptKeys(64);
  return *instance;
}

// Successful answers of findCerticateUri, by source digest and question.
KeptStore<CertificateAnswer>& certificateAnswers() {
  static auto* instance = new KeptStore<CertificateAnswer>(256);
  return *instance;
}

// Next updates read before, by source digest: the date is judged anew on every use.
KeptStore<ListNextUpdate>& nextUpdates() {
  static auto* instance = new KeptStore<ListNextUpdate>(64);
  return *instance;
}

// Example: digest d, caReference "AB", certificateId "X" and byAuthorityId true give
// "d:id:2:AB:X". The length prefix keeps ("A:B","C") and ("A","B:C") apart, as "3:A:B:C" and
// "1:A:B:C". Before any parse the digest is empty and the key is empty.
std::string answerKey(const std::string& digest, const char* caReference, const char* certificateId,
                      bool byAuthorityId) {
  if (digest.empty()) return std::string();
  return digest + (byAuthorityId ? ":id:" : ":name:") + std::to_string(std::strlen(caReference)) + ":" + caReference +
         ":" + certificateId;
}

}  // namespace

// After this, every parse reads its source again, and every question searches the document.
void TrustServiceStatusList::forgetParsedLists() {
  readSources().clear();
  certificateAnswers().clear();
  nextUpdates().clear();
}

int TrustServiceStatusList::parse() {
  return parse(computeSha256(source));
}

// digest_ is set even when loading fails, so readNextUpdate and findCerticateUri then key their
// stores by the bytes actually held.
int TrustServiceStatusList::parse(const std::string& sourceDigest) {
  digest_ = sourceDigest;
  deferred_ = false;
  // Known bytes are not parsed here. deferred_ asks ensureDocument to load them on the first
  // question that needs the document.
  if (readSources().contains(digest_)) {
    deferred_ = true;
    return 0;
  }
  // Well-formed XML that is not a list is dropped, so look-ups see no document. Its digest is
  // never stored, so the same bytes are checked again on every parse.
  if (!document.load(source)) return BadInputTsl;
  if (!isTrustListDocument(document)) {
    dropDocument();
    return BadInputTsl;
  }
  readSources().add(digest_);
  return 0;
}

// deferred_ is cleared before loading, so a failed load is not retried. The result of load is
// ignored, and document.empty() decides.
bool TrustServiceStatusList::ensureDocument() {
  if (deferred_) {
    deferred_ = false;
    document.load(source);
  }
  return !document.empty();
}

bool TrustServiceStatusList::get(const char* xpath, std::string& out, NamespaceMap* namespaces) {
  ensureDocument();
  return selectText(document, xpath, out, namespaces);
}

bool TrustServiceStatusList::getUri(const char* xpath, std::string& out, NamespaceMap* namespaces) {
  ensureDocument();
  return selectUri(document, xpath, out, namespaces);
}

bool TrustServiceStatusList::getVdsExtManifestUri(std::string& uri) {
  ensureDocument();
  return selectVdsManifestUri(document, uri);
}

ListNextUpdate TrustServiceStatusList::readNextUpdate() {
  // The stored value is the date as read. Whether that date has passed is left to the caller on
  // every use.
  if (const std::shared_ptr<const ListNextUpdate> kept = nextUpdates().find(digest_)) return *kept;
  if (!ensureDocument()) return ListNextUpdate();
  auto next = std::make_shared<ListNextUpdate>(ListNextUpdate::read(XmlNode(document.root)));
  nextUpdates().add(digest_, next);
  return *next;
}

ListEdition TrustServiceStatusList::readEdition() {
  if (!ensureDocument()) return ListEdition();
  return ListEdition::read(XmlNode(document.root));
}

int TrustServiceStatusList::findCerticateUri(const char* caReference, const char* certificateId,
                                             std::string& uri, std::string& pem, bool byAuthorityId) {
  // ensureDocument runs first, so an unreadable list reports -8011 before a null argument is
  // reported as -8002.
  if (caReference == nullptr || certificateId == nullptr) {
    if (!ensureDocument()) return BadInputTsl;
    return error(InvalidParameter, "TrustServiceStatusList.findCerticateUri: invalid parameter");
  }
  const std::string key = answerKey(digest_, caReference, certificateId, byAuthorityId);
  // A stored answer skips the document entirely, so a deferred source may never be loaded again.
  if (const std::shared_ptr<const CertificateAnswer> answer = certificateAnswers().find(key)) {
    uri = answer->uri;
    pem = answer->pem;
    return 0;
  }
  if (!ensureDocument()) return BadInputTsl;
  const int status = findCerticateUriInDocument(caReference, certificateId, uri, pem, byAuthorityId);
  // Only successes are stored. A failed question is searched and logged again each time.
  if (status == 0) certificateAnswers().add(key, std::make_shared<const CertificateAnswer>(CertificateAnswer{uri, pem}));
  return status;
}

int TrustServiceStatusList::findCerticateUriInDocument(const char* caReference, const char* certificateId,
                                                       std::string& uri, std::string& pem, bool byAuthorityId) {
  XmlNode list = XmlNode(document.root).getChild("TrustServiceProviderList");
  if (list.node == nullptr)
    return error(BadInputTsl,
                 "TrustServiceStatusList.findCerticateUri: section "
                 "'TrustServiceStatusList/TrustServiceProviderList' not found");
  std::vector<XmlNode> providers = list.getChilds("TrustServiceProvider");
  if (providers.empty())
    return error(BadInputTsl, "TrustServiceStatusList.findCerticateUri: section 'TrustServiceStatusList' is empty");

  // The first provider that matches decides. An error inside that provider is returned at once,
  // and the remaining providers are not tried.
  for (XmlNode& provider : providers) {
    TSPInformation info;
    int result = parseTSPInformation(provider, caReference, info, byAuthorityId);
    if (result == ProviderNotMatched) continue;
    if (result != 0) return result;
    if (!byAuthorityId) {
      uri = info.uri;
      // Example: base "b" gives "b?name=X", and "b?v=1" gives "b?v=1&&name=X". parseTSPServices
      // leaves info.uri alone in this mode.
      uri += info.uri.find('?') == std::string::npos ? "?" : "&&";
      uri += "name=";
      uri += certificateId;
    }
    result = parseTSPServices(provider, info, byAuthorityId);
    if (result != 0) return result;
    // In this mode info.uri comes from VDSCertResource, trimmed and ending in a slash. Example:
    // "r/" with certificateId "X" gives "r/X.cer".
    if (byAuthorityId) uri = info.uri + certificateId + ".cer";
    // info.certificate holds the base64 body with its formatting removed, and it is wrapped here
    // in PEM markers.
    pem = "-----BEGIN CERTIFICATE-----\n" + info.certificate + "\n-----END CERTIFICATE-----";
    return 0;
  }
  std::string message;
  return error(NoCertificateFound,
               format(message, "TrustServiceStatusList.findCerticateUri: certificate AC '%s' not found", caReference));
}

int TrustServiceStatusList::parseTSPInformation(XmlNode& provider, const char* caReference,
                                                TSPInformation& info, bool byAuthorityId) {
  XmlNode information = provider.getChild("TSPInformation");
  if (information.node == nullptr)
    return error(BadInputTsl,
                 "TrustServiceStatusList.parseTSPInformation: section "
                 "'TrustServiceStatusList/TrustServiceProviderList' not found");
  // ServiceInformationExtensions is tried before TSPInformationExtensions. Only the first
  // Extension is inspected, and no address is set here.
  if (byAuthorityId) {
    XmlNode extensions = information.getChild("ServiceInformationExtensions");
    if (extensions.node == nullptr) extensions = information.getChild("TSPInformationExtensions");
    if (extensions.node == nullptr)
      return error(BadInputTsl,
                   "TrustServiceStatusList.parseTSPInformation: section 'TSPInformationExtensions' or "
                   "'ServiceInformationExtensions' not found");
    XmlNode extension = extensions.getChild("Extension");
    if (extension.node == nullptr)
      return error(BadInputTsl,
                   "TrustServiceStatusList.parseTSPInformation: section "
                   "'ServiceInformationExtensions/Extension' not found");
    XmlNode authority = extension.getChild("VDSAuthorityID");
    if (authority.node == nullptr)
      return error(BadInputTsl, "TrustServiceStatusList.parseTSPInformation: section 'vdsext:VDSAuthorityID' not found");
    return equalsIgnoringAsciiCase(authority.content(), caReference) ? 0 : ProviderNotMatched;
  }

  XmlNode tradeNames = information.getChild("TSPTradeName");
  if (tradeNames.node == nullptr)
    return error(BadInputTsl, "TrustServiceStatusList.parseTSPInformation: section 'TSPTradeName' not found");
  bool named = false;
  // Any child of TSPTradeName can match, and the comparison is exact, with case kept.
  for (XmlNode& name : tradeNames.getChilds(nullptr)) {
    if (name.content() == caReference) {
      named = true;
      break;
    }
  }
  if (!named) return ProviderNotMatched;
  XmlNode addresses = information.getChild("TSPInformationURI");
  if (addresses.node == nullptr)
    return error(BadInputTsl, "TrustServiceStatusList.parseTSPInformation: section 'TSPInformationURI' not found");
  // Only the first child of TSPInformationURI is taken as the address.
  XmlNode first = addresses.getChild(nullptr);
  if (first.node == nullptr)
    return error(BadInputTsl, "TrustServiceStatusList.parseTSPInformation: section 'TSPInformationURI' is empty");
  info.uri = first.content();
  return 0;
}

int TrustServiceStatusList::parseTSPServices(XmlNode& provider, TSPInformation& info, bool byAuthorityId) {
  // The path selects the ServiceInformation of the first TSPService only.
  XmlNode service = provider.getChild("TSPServices/TSPService/ServiceInformation");
  if (service.node == nullptr)
    return error(BadInputTsl,
                 "TrustServiceStatusList.parseTSPServices: section "
                 "'TSPServices/TSPService/ServiceInformation' not found");
  XmlNode certificate = service.getChild("ServiceDigitalIdentity/DigitalId/X509Certificate");
  if (certificate.node == nullptr)
    return error(BadInputTsl,
                 "TrustServiceStatusList.parseTSPServices: section "
                 "'ServiceDigitalIdentity/DigitalId/X509Certificate' not found");
  info.certificate = removeTextFormatting(certificate.content().c_str());
  // For trade-name look-ups the address from TSPInformationURI, already in info.uri, is kept.
  if (!byAuthorityId) return 0;

  XmlNode extensions = service.getChild("ServiceInformationExtensions");
  if (extensions.node == nullptr)
    return error(BadInputTsl, "TrustServiceStatusList.parseTSPServices: section 'ServiceInformationExtensions' not found");
  XmlNode extension = extensions.getChild("Extension");
  if (extension.node == nullptr)
    return error(BadInputTsl,
                 "TrustServiceStatusList.parseTSPServices: section 'ServiceInformationExtensions/Extension' not found");
  XmlNode resource = extension.getChild("VDSCertResource");
  if (resource.node == nullptr)
    return error(BadInputTsl, "TrustServiceStatusList.parseTSPServices: section 'vdsext:VDSCertResource' not found");
  info.uri = trimBlanks(resource.content());
  if (!info.uri.empty()) appendSlash(info.uri);
  return 0;
}

}  // namespace korvTavroCpp
