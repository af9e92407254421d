// The seal object: a caller's settings and the whole state of the last verification.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/BiometricVerificationRules.h"
#include "core/CertificateInformation.h"
#include "core/DateTime.h"
#include "core/Field.h"
#include "core/FieldList.h"
#include "core/Findings.h"
#include "core/Header.h"
#include "core/Log.h"
#include "core/Manifest.h"
#include "core/Payload.h"
#include "core/ResourceCallbackArgs.h"
#include "core/Shareable.h"
#include "core/StringArray.h"
#include "core/TavroError.h"
#include "core/UserAuthentication.h"
#include "core/VerificationResult.h"
#include "iso22376/Buffer.h"
#include "trust/DownloadCache.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"

namespace korvTavroCpp {

class Tavro;
using korvTavro = HandleRecord<Tavro>;

// The decryption callback's arguments live in the shared library; the seal only stores the callback.
class DecryptionArgs;
using korvTavroDecryptionArgs = HandleRecord<DecryptionArgs>;

using korvTavroExternalResourceCallback = int (*)(void* userData, korvTavroResourceCallbackArgs* args);
// A callback kept as its caller typed it (the C API's own handle types), called through an
// invoker that converts it back to that type: calling it through another function type would
// be undefined behaviour even though the handle records are the same.
using korvTavroResourceCallbackInvoker = int (*)(void (*callback)(), void* userData,
                                                 korvTavroResourceCallbackArgs* args);
using korvTavroDecryptionCallback = int (*)(void* userData, korvTavroDecryptionArgs* args);

// The built-in starting point of the trust-list walk.
extern const char* const defaultLotlUrl;

class Tavro : public Shareable, public HandleOperations<Tavro> {
 public:
  Tavro();
  ~Tavro() override;
  Tavro(const Tavro&) = delete;
  Tavro& operator=(const Tavro&) = delete;

  // ---- Lifetime
  void clear(bool resetAddresses);
  int clear() {
    clear(true);
    return Success;
  }

  // ---- Verification
  // Largest input a verification accepts, in bytes; larger input is refused before any decoding.
  static constexpr long long maxInputSize = 64LL << 20;
  int verifyFromBuffer(const unsigned char* data, int size, VerificationResult* result);
  int verifyFromString(const char* text, VerificationResult* result);
  int getVerificationResult(VerificationResult* out) const;

  // ISO 22376 / XP Z42-105 flow
  int decodeZembra();
  int processManifest();
  int loadManifest();
  int loadManifestFromFile(const char* path);
  int verifyLotlSignature(TavroLotl::LotlParser& list, const char* address, const char* formatName);
  int verifyTslSignature(TavroLotl::LotlParser& list, const char* address, const char* formatName);
  int verifyManifestSignature(const char* formatName);
  // Loads the manifest, its signature checked first when governance is on: a manifest that does
  // not load could not be checked. The loading's status.
  int loadCheckedManifest();
  int verifyXmlSignature(const char* address, std::string& text);
  // After a list's governance check failed: nothing the list names is used (error -8025 logged,
  // and noted as the list check's fault, or as a check that could not run when the check failed
  // only because a document could not be fetched).
  int refuseFailedList(Check check, const std::string& address, bool unavailable);
  // Whether the last governance check that failed did so only because a document it needs (its
  // detached signature, a certificate or CRL of its signer's chain) could not be had.
  bool governanceUnavailable() const { return governanceUnavailable_; }
  // notHad: what could not be had, naming its address, when the check knows it.
  void setGovernanceUnavailable(bool unavailable, const std::string& notHad = std::string()) {
    governanceUnavailable_ = unavailable;
    governanceNotHad_ = unavailable ? notHad : std::string();
  }
  // Why the last governance check that failed could not run: what it could not have, else that
  // a document its check needs could not be fetched.
  std::string governanceNotHad() const;

  // ---- External resources: in-memory cache, then the caller's callback, then HTTP(S)
  int getExternalResource(ResourceCallbackArgs& args);
  int downloadFile(ResourceCallbackArgs& args);
  int clearDownloadCache();
  // The answers the last verification took (the download cache's takenAnswers): an answer that a
  // check refused, a refresh older than the document in hand or not that document at all, is
  // not among them. Read after the verification; the next one, or clearing the download cache,
  // starts the list anew. The address and its SHA-256 (64 lower-case hexadecimal digits) as
  // texts; an index outside the list gives InvalidParameter.
  int getTakenAnswerCount(int* count) const;
  int getTakenAnswerAddress(int index, char* buffer, int* size) const;
  int getTakenAnswerSha256(int index, char* buffer, int* size) const;

  // ---- Settings
  int setVerifiesSignature(bool on);
  int getVerifiesSignature(bool* on) const;
  int setVerifiesGovernance(bool on);
  int getVerifiesGovernance(bool* on) const;
  int setVerifiesCrlUpdates(bool on);
  int getVerifiesCrlUpdates(bool* on) const;
  int setLotlUrl(const char* url);
  int setTslUrl(const char* url);
  int setManifestUrl(const char* url);
  // After a verification the TSL and manifest addresses are those the walk resolved.
  int getLotlUrl(char* buffer, int* size) const;
  int getTslUrl(char* buffer, int* size) const;
  int getManifestUrl(char* buffer, int* size) const;
  const char* getLotlUrl() const;
  const char* getTslUrl() const;
  const char* getManifestUrl() const;
  int initDefaultLotlUrl();
  int setExternalResourceCallback(korvTavroExternalResourceCallback callback, void* userData);
  int setExternalResourceCallback(void (*callback)(), korvTavroResourceCallbackInvoker invoker, void* userData);
  int setDecryptionCallback(korvTavroDecryptionCallback callback, void* userData);
  int setTimeZoneOffset(int offset);

  // ---- Read side: format and header values
  int getFormat(TavroFormat* format) const;
  int getExtendedFormat(TavroFormat* format) const;
  bool checkFormat(TavroFormat format) const;
  int getHeaderVersion(int* version) const;
  int getManifestId(int* id) const;
  int getIssuingAgencyCode(char* buffer, int* size) const;
  const char* getIssuingAgencyCode() const;
  int getCertificateAuthorityReference(char* buffer, int* size) const;
  int getCertificateIdentifier(char* buffer, int* size) const;
  const char* getCertificateAuthorityReference() const;
  const char* getCertificateIdentifier() const;
  int getPrefix(char* buffer, int* size) const;
  const char* getPrefix() const;
  int getHasPrefix(bool* hasPrefix) const;
  bool getHasPrefix() const;
  int getData(unsigned char* buffer, int* size) const;
  const unsigned char* getData(int* size) const;
  int getDocumentType(char* buffer, int* size) const;
  int getDocumentScope(char* buffer, int* size) const;
  int getDocumentIssuingCountry(char* buffer, int* size) const;
  const char* getDocumentType() const;
  const char* getDocumentScope() const;
  const char* getDocumentIssuingCountry() const;

  // Dates
  int getDocumentIssuingDate(korvTavroDateTime* out) const;
  int getSignatureDate(korvTavroDateTime* out) const;
  DateTime* getDocumentIssuingDate() { return &header.documentIssuingDate; }
  DateTime* getSignatureDate() { return &header.signatureDate; }
  int getExpirationDate(korvTavroDateTime* out) const;
  DateTime* getVdsExpirationDate() { return expirationDate; }

  // Objects the seal owns, shared with the caller
  int getPayload(korvTavroField* out) const;
  int getManifest(korvTavroManifest* out) const;
  int getLog(korvTavroLog* out) const;
  Log* getLog() const { return log; }
  int getCertificateInformation(korvTavroCertificateInformation* out) const;
  int getBiometricVerificationRules(korvTavroBiometricVerificationRules* out) const;
  int getUserAuthentication(korvTavroUserAuthentication* out) const;
  int getAuxData(korvTavroField* out);
  int getContainsAuxData(bool* contains);

  // Payload queries and finders
  int getContainsImages(bool* contains) const;
  int getContainsPortraits(bool* contains) const;
  int getContainsBiometrics(bool* contains) const;
  bool checkBiometrics() const;
  int getContainsExtensions(bool* contains) const;
  int getContainsFaceTemplates(bool* contains) const;
  int getContainsFingerTemplates(bool* contains) const;
  int findFieldsByExtension(FieldExtensionType type, korvTavroFieldList* list) const;
  int findFieldsByExtensionName(const char* name, korvTavroFieldList* list) const;
  int findBiometrics(BiometricDataType dataType, const char* format, korvTavroFieldList* list) const;

  // Document texts and languages
  int getDocumentName(const char* language, char* buffer, int* size);
  int getDocumentDescription(const char* language, char* buffer, int* size);
  int getSupportedLanguages(korvTavroStringArray* list);

  // Renderings
  int buildVdsAsJson(const char* indentation);
  int buildVdsAsJson(const char* indentation, std::string& out);
  int buildVdsAsJson(const char* indentation, char* buffer, int* size);
  int buildVdsAsXml(const char* language);
  int buildVdsAsXml(const char* language, std::string& out);
  int buildVdsAsXml(const char* language, char* buffer, int* size);
  int buildHtmlView(const char* language, bool flag);
  int getHtmlView(char* buffer, int* size) const;
  const char* getHtmlView() const { return htmlView.c_str(); }
  int getHtmlView(std::string& out) const;

  // Utilities
  static int computeSha256(const unsigned char* data, int length, char* buffer, int* size);
  int pkcs7Verify(std::vector<unsigned char>& signature, std::vector<unsigned char>& data);
  int decryptField(const char* name);

  // ---- 2D-Doc
  int decodeHeader2DDocAscii();
  int decodePayload2dDoc();
  // Locates the seal text's signature and hands it to the seal signature check.
  int verify2DDoc();
  int getSupportedLanguages2dDoc(korvTavroStringArray* list);
  // The document type's name in the language, from the issuing country's profile.
  int getDocumentName2dDoc(const char* language, std::string& name);

  // ---- State read and written by the decoding and trust steps
  bool isDecoded() const { return format != TavroFormat::Undefined; }
  bool isIso() const { return format == TavroFormat::VdsAfnorXpZ42_105 || format == TavroFormat::VdsIso22376_2023; }
  bool is2dDoc() const { return format == TavroFormat::VdsAfnorXpZ42_101; }
  // A 2D-Doc seal of the FR00 key, published for tests: nothing it signs may read as verified.
  bool isPublishedTestSeal() const { return is2dDoc() && header.certificateAuthorityReference == "FR00"; }
  const char* formatName() const { return header.isIso22376 ? "ISO 22376" : "105"; }
  bool verifiesGovernance() const { return verifiesGovernance_; }
  bool verifiesSignature() const { return verifiesSignature_; }
  bool skipCrlFreshness() const { return skipCrlFreshness_; }
  // The walk and the 2D-Doc path record what they reached; the caller's own settings stay.
  void setResolvedTslUrl(const std::string& url) { resolvedTslUrl_ = url; }
  void setResolvedManifestUrl(const std::string& url) { resolvedManifestUrl_ = url; }
  // The address a verification works with: the resolved one, else the caller's.
  const std::string& tslUrl() const { return resolvedTslUrl_.empty() ? tslUrl_ : resolvedTslUrl_; }
  const std::string& manifestUrl() const {
    return resolvedManifestUrl_.empty() ? manifestUrl_ : resolvedManifestUrl_;
  }

  // Members, in the order a reader of the seal's state expects them.
  DownloadCache downloadCache;
  korvTavroCpp::Payload payloadDecoder;
  std::string htmlView;
  std::string outputText;
  std::vector<unsigned char> rawData;
  // Of a picture of several barcodes: how many hold a seal, and the place in reading order (from
  // 1) and top-left corner in pixels of the barcode the seal was taken from. All 0 otherwise.
  struct PictureSeals {
    struct Place {
      int place = 0;
      int64_t left = 0;
      int64_t top = 0;
    };
    int count = 0;
    int place = 0;
    int64_t left = 0;
    int64_t top = 0;
    std::vector<Place> seals;  // every seal of a picture of several, in reading order
  } pictureSeals;
  Header header;
  Buffer sealData;
  Buffer secondPart;
  TrustServiceStatusList tsl;
  TavroLotl::LotlParser lotl;
  int expectedSignatureSize = 0;
  DateTime* expirationDate = nullptr;
  TavroFormat format = TavroFormat::Undefined;
  Field* payload = nullptr;
  Manifest* manifest = nullptr;
  void* resourceCallbackUserData = nullptr;
  // The callback as it was given (its own function type), called through its invoker, which
  // converts it back to that type: the library's, or for the C API the header's.
  void (*resourceCallbackAsGiven)() = nullptr;
  korvTavroResourceCallbackInvoker resourceCallbackInvoker = nullptr;
  CertificateInformation* certificateInformation = nullptr;
  Field* auxData = nullptr;
  BiometricVerificationRules* biometricVerificationRules = nullptr;
  Log* log = nullptr;
  UserAuthentication* userAuthentication = nullptr;
  korvTavroDecryptionCallback decryptionCallback = nullptr;
  void* decryptionCallbackUserData = nullptr;

 private:
  Findings findings_;
  VerificationResult record_;

 public:
  // What each check of the verification found, as note() keeps it; the record, the report's
  // lines and the page's state and reason all derive from it (verdict()).
  const Findings& findings = findings_;
  // The record as the findings give it, refreshed at every note; nothing else writes it.
  const VerificationResult& verificationResult = record_;
  // Notes what a check found (the message without the code location of its log line).
  void note(Check check, Judgement outcome, const std::string& message = std::string(), bool expiryDate = false);
  // Logs "location: text" (and " suffix" after it, when given) as an error item, notes text as
  // the check's finding, and returns code.
  int logNote(int code, Check check, Judgement outcome, const char* location, const std::string& text,
              const char* suffix = nullptr, bool expiryDate = false);
  // Forgets every finding: every check reads as not run.
  void clearFindings();
  // Everything the verification tells, derived from its findings, the switches and the kind of seal.
  Verdict verdict() const;
  std::string prefix;

  static std::mutex xml_init_mutex_;
  static int32_t xml_init_references_;

 private:
  int decodeHeader();
  int decodeHeaderZembra();
  // Reads the picture's barcode into the raw seal bytes; 1 when the input is no picture.
  int readPicture(const unsigned char* data, int size);
  // Whether the bytes of one of a picture's barcodes decode as far as a seal header.
  bool holdsSealHeader(const std::vector<unsigned char>& bytes);
  // Decodes the wrapping that the marker found at position announces into the seal data.
  int unwrap(int marker, size_t position);
  int decodeAuxDataZembra();
  // The callback, then the download, for a request the download cache does not answer; what
  // they yield is stored under the address.
  int fetchResource(ResourceCallbackArgs& args);
  int twoCallRendering(char* buffer, int* size, const std::function<int()>& build);
  // Fails the verification when the payload the header announces runs past the seal data.
  int checkPayloadBounds();
  int walkTrustLists();
  // A list of the walk past its next update, fetched once more: the refresh takes its place only
  // once proven later (see ListRefresh), and the list then carries its passed check.
  void refreshList(TavroLotl::LotlParser& list, const std::string& address, const char* expected);

  bool governanceUnavailable_ = false;
  std::string governanceNotHad_;
  bool verifiesGovernance_ = true;
  bool verifiesSignature_ = true;
  bool skipCrlFreshness_ = false;
  std::string lotlUrl_;
  std::string tslUrl_;
  std::string manifestUrl_;
  std::string resolvedTslUrl_;
  std::string resolvedManifestUrl_;
  // Whether the manifest address was derived from a list fetched over the network.
  bool manifestUrlFromNetwork_ = false;
};

}  // namespace korvTavroCpp
