/*
 * Holds the state and settings of one seal verification. The constructor creates the owned
 * reference-counted parts and joins the process-wide XML setup; the destructor releases them and
 * leaves it; clear resets everything for the next seal. The settings choose which checks run and
 * where trust data starts: a LOTL, a TSL or a manifest address, each setter emptying the ones it
 * overrides. getExternalResource checks an address, answers from the download cache or the fetch
 * record, and otherwise fetches through the caller's callback and then the network. After each
 * noted finding the verdict is recomputed.
 */
#include "core/Tavro.h"

#include <libxml/parser.h>

#include "core/Utils.h"
#include "trust/Download.h"
#include "trust/XmlSignatureVerification.h"

namespace korvTavroCpp {

const char* const defaultLotlUrl = "https://trust.korvtavro.org/lotl.xml";

// Counts living seals, so xmlsec is initialised with the first seal and shut down with the last.
// The count is guarded by xml_init_mutex_.
std::mutex Tavro::xml_init_mutex_;
int32_t Tavro::xml_init_references_ = 0;

namespace {

template <class T>
void releaseOwned(T*& object) {
  // Each owned part holds one reference. Nulling the pointer keeps a second release from
  // decrementing again.
  if (object != nullptr) object->decrementReferenceCount();
  object = nullptr;
}

template <class T>
T* ensure(T*& object) {
  // Parts are recreated on demand, because clear can meet a null part (auxData, for one, is
  // released by clear itself).
  if (object == nullptr) object = new T();
  return object;
}

}  // namespace

Tavro::Tavro() {
  payload = new Field(Iso22376::FieldObject);
  manifest = new Manifest();
  certificateInformation = new CertificateInformation();
  biometricVerificationRules = new BiometricVerificationRules();
  log = new Log();
  // tsl writes to the seal's log. The destructor detaches it before the log is released.
  tsl.setLog(log);
  userAuthentication = new UserAuthentication();
  expirationDate = new DateTime();
  lotlUrl_ = defaultLotlUrl;
  clearFindings();

  std::lock_guard<std::mutex> lock(xml_init_mutex_);
  if (xml_init_references_ == 0) {
    // The parser is initialised once and never cleaned up: documents that callers hold
    // (a manifest's XML) outlive the seal, and the host may use libxml2 itself. The
    // process-wide parser defaults stay as the host set them: every document of the library
    // is parsed with its own explicit options.
    static std::once_flag parserInit;
    std::call_once(parserInit, [] { xmlInitParser(); });
    // xmlsec is initialised only when the count goes from 0 to 1, and shut down when it returns to
    // 0.
    XmlSignatureVerification::initXmlSecLib(log);
  }
  ++xml_init_references_;
}

Tavro::~Tavro() {
  releaseOwned(payload);
  releaseOwned(manifest);
  releaseOwned(certificateInformation);
  releaseOwned(auxData);
  releaseOwned(biometricVerificationRules);
  // tsl and lotl are detached from the log before the next lines drop the seal's reference to it.
  tsl.setLog(nullptr);
  lotl.setLog(nullptr);
  releaseOwned(log);
  releaseOwned(userAuthentication);
  releaseOwned(expirationDate);

  std::lock_guard<std::mutex> lock(xml_init_mutex_);
  if (--xml_init_references_ == 0) XmlSignatureVerification::shutdownXmlSecLib();
}

// resetAddresses decides whether the caller's addresses survive. false keeps lotlUrl_, tslUrl_ and
// manifestUrl_; true empties the TSL and manifest addresses and restores the default LOTL when
// none is set.
void Tavro::clear(bool resetAddresses) {
  sealData.clear();
  rawData.clear();
  pictureSeals = {};
  prefix.clear();
  secondPart.clear();
  htmlView.clear();
  outputText.clear();
  expectedSignatureSize = 0;
  format = TavroFormat::Undefined;

  header.clear();
  tsl.clear();
  lotl.clear();

  ensure(payload)->clear(Iso22376::FieldObject);
  ensure(certificateInformation)->clear();
  ensure(manifest)->clear(resetAddresses);
  // The previous seal's manifest text is never read again by a later verification.
  manifest->manifestXmlSrc.clear();
  *ensure(expirationDate) = DateTime();

  releaseOwned(auxData);

  ensure(biometricVerificationRules)->clear();
  ensure(userAuthentication)->clear();
  if (log != nullptr) {
    log->clear();
  } else {
    // A log that went missing is recreated here, before tsl and lotl are pointed at it.
    log = new Log();
  }
  tsl.setLog(log);
  lotl.setLog(log);

  clearFindings();
  governanceUnavailable_ = false;
  governanceNotHad_.clear();

  // What a verification resolved never outlives it; the caller's starting points stay.
  resolvedTslUrl_.clear();
  resolvedManifestUrl_.clear();
  manifestUrlFromNetwork_ = false;
  if (resetAddresses) {
    tslUrl_.clear();
    manifestUrl_.clear();
    if (lotlUrl_.empty()) lotlUrl_ = defaultLotlUrl;
  }
  downloadCache.clear();
}

int Tavro::getVerificationResult(VerificationResult* out) const {
  return getCodegenApiValue(out, verificationResult);
}

// ---- Settings

int Tavro::setVerifiesSignature(bool on) {
  verifiesSignature_ = on;
  return Success;
}

int Tavro::getVerifiesSignature(bool* on) const { return getCodegenApiValue(on, verifiesSignature_); }

int Tavro::setVerifiesGovernance(bool on) {
  verifiesGovernance_ = on;
  return Success;
}

int Tavro::getVerifiesGovernance(bool* on) const { return getCodegenApiValue(on, verifiesGovernance_); }

int Tavro::setVerifiesCrlUpdates(bool on) {
  // Stored inverted: turning the check on clears skipCrlFreshness_, and the getter inverts it
  // back.
  skipCrlFreshness_ = !on;
  return Success;
}

int Tavro::getVerifiesCrlUpdates(bool* on) const { return getCodegenApiValue(on, !skipCrlFreshness_); }

int Tavro::setLotlUrl(const char* url) {
  // A null address restores the default LOTL and, through initDefaultLotlUrl, also empties the
  // TSL, manifest and resolved addresses.
  if (url == nullptr) return initDefaultLotlUrl();
  lotlUrl_ = url;
  return Success;
}

int Tavro::setTslUrl(const char* url) {
  // A TSL address overrides the LOTL, so setting one empties lotlUrl_. A null one empties only the
  // TSL address and leaves the LOTL.
  if (url != nullptr) lotlUrl_.clear();
  tslUrl_ = url != nullptr ? url : "";
  resolvedTslUrl_.clear();
  return Success;
}

int Tavro::setManifestUrl(const char* url) {
  // A manifest address overrides both the LOTL and the TSL, so both are emptied even when url is
  // null.
  lotlUrl_.clear();
  tslUrl_.clear();
  manifestUrl_ = url != nullptr ? url : "";
  resolvedTslUrl_.clear();
  resolvedManifestUrl_.clear();
  return Success;
}

int Tavro::initDefaultLotlUrl() {
  lotlUrl_ = defaultLotlUrl;
  tslUrl_.clear();
  manifestUrl_.clear();
  resolvedTslUrl_.clear();
  resolvedManifestUrl_.clear();
  return Success;
}

int Tavro::getLotlUrl(char* buffer, int* size) const { return getCodegenApiString(lotlUrl_, buffer, size); }
int Tavro::getTslUrl(char* buffer, int* size) const { return getCodegenApiString(tslUrl(), buffer, size); }
int Tavro::getManifestUrl(char* buffer, int* size) const {
  return getCodegenApiString(manifestUrl(), buffer, size);
}
const char* Tavro::getLotlUrl() const { return lotlUrl_.c_str(); }
const char* Tavro::getTslUrl() const { return tslUrl().c_str(); }
const char* Tavro::getManifestUrl() const { return manifestUrl().c_str(); }

namespace {

// The invoker of a callback typed with the library's own handle type.
int invokeOwnCallback(void (*callback)(), void* userData, korvTavroResourceCallbackArgs* args) {
  // The callback was stored as a plain function pointer. Casting it back to its own type before
  // the call is what makes the call valid.
  return reinterpret_cast<korvTavroExternalResourceCallback>(callback)(userData, args);
}

}  // namespace

int Tavro::setExternalResourceCallback(korvTavroExternalResourceCallback callback, void* userData) {
  return setExternalResourceCallback(reinterpret_cast<void (*)()>(callback), invokeOwnCallback, userData);
}

int Tavro::setExternalResourceCallback(void (*callback)(), korvTavroResourceCallbackInvoker invoker, void* userData) {
  // A callback is set only when both callback and invoker are non-null; otherwise both are
  // cleared. userData is stored either way.
  const bool set = callback != nullptr && invoker != nullptr;
  resourceCallbackAsGiven = set ? callback : nullptr;
  resourceCallbackInvoker = set ? invoker : nullptr;
  resourceCallbackUserData = userData;
  return Success;
}

int Tavro::setDecryptionCallback(korvTavroDecryptionCallback callback, void* userData) {
  decryptionCallback = callback;
  decryptionCallbackUserData = userData;
  return Success;
}

int Tavro::setTimeZoneOffset(int offset) {
  payload->setTimeZoneOffset(offset);
  return Success;
}

// ---- External resources

int Tavro::getExternalResource(ResourceCallbackArgs& args) {
  args.setLog(log);
  // Only an absolute http or https address is looked up, handed to the callback or downloaded.
  const int refused = checkFetchableAddress(log, args.uri, "getExternalResource");
  if (refused != Success) return refused;
  // Entries are keyed by the address byte for byte: an https address never gets the bytes of
  // its http form, nor of any other spelling.
  const DownloadCacheItem* item = downloadCache.get(args.uri);
  // A cached answer with bytes is served unless the request asks for an update.
  if (!args.requiresUpdate && item != nullptr && !item->bytes.empty()) {
    args.outputData = item->bytes;
    return Success;
  }
  // An address is fetched once per verification; a required update may fetch it once more.
  const DownloadCache::Fetch* earlier = downloadCache.findFetch(args.uri);
  // A recorded fetch ends the lookup unless an update is required and the address has not had one
  // yet. For example, requiresUpdate true with updated false falls through to a second fetch.
  if (earlier != nullptr && (!args.requiresUpdate || earlier->updated)) {
    if (earlier->status != Success) {
      return log->addErrorFormat(earlier->status, "getExternalResource: '%s' failed earlier in this verification (%d).",
                                 printableAddress(args.uri).c_str(), earlier->status);
    }
    // The bytes come from the cache when it has an entry; a successful fetch with no entry yields
    // empty output.
    args.outputData = item != nullptr ? item->bytes : std::vector<unsigned char>();
    return Success;
  }
  // At the limit nothing is fetched, and DownloadError is logged and returned.
  if (downloadCache.fetchCount() >= maxFetchesPerVerification) {
    return log->addErrorFormat(DownloadError, "getExternalResource: '%s' not fetched: a verification makes at most %d fetches.",
                               printableAddress(args.uri).c_str(), maxFetchesPerVerification);
  }
  log->add(Iso22376::LogDebug, ("getExternalResource: fetch '" + printableAddress(args.uri) + "'.").c_str(), 0);
  const int status = fetchResource(args);
  // Failed fetches are recorded too, so a later request for the same address gets the earlier
  // failure from its record instead of a new fetch.
  downloadCache.recordFetch(args.uri, args.requiresUpdate, status);
  return status;
}

int Tavro::fetchResource(ResourceCallbackArgs& args) {
  if (resourceCallbackInvoker != nullptr) {
    // The callback gets a handle of its own with its own reference, so disposing it by
    // mistake frees nothing that this fetch still uses.
    auto* lent = new ResourceCallbackArgsHandle{&args, true};
    // This extra reference is paired with the decrement after the call, or with the one
    // releaseLent makes if the callback disposes the handle.
    args.incrementReferenceCount();
    const int status = resourceCallbackInvoker(resourceCallbackAsGiven, resourceCallbackUserData, lent);
    // If the callback disposed the handle, object is already null and its reference already
    // dropped, so this decrement is skipped.
    if (lent->object != nullptr) lent->object->decrementReferenceCount();
    // The record is deleted here in both cases, because dispose of a lent handle never deletes it.
    delete lent;
    if (status != Success) return log->addError(status, "getExternalResource: Callback error.");
  }
  // When there is no callback, or the callback set no bytes, the address is downloaded directly.
  if (args.outputData.empty()) {
    const int status = ::download(log, args.outputData, args.uri.c_str(), "getExternalResource");
    if (status != Success) return status;
  }
  // Only a successful fetch reaches this line, so the cache stores answers and never failures.
  downloadCache.recordAnswer(args.uri, args.outputData, args.requiresUpdate);
  return Success;
}

int Tavro::downloadFile(ResourceCallbackArgs& args) {
  // The resource name is derived from the address before logging, replacing any name set earlier.
  args.convertUriToResourceName();
  log->addInfoFormat("%s (%s, '%s', '%s')", "Decode 105 payload: get external resource",
                     args.getResourceTypeAsString() ? args.getResourceTypeAsString() : "",
                     args.resourceName.c_str(), args.uri.c_str());
  const int status = getExternalResource(args);
  if (status != Success) log->addError(status, " >> get external resource error");
  return status;
}

void Tavro::note(Check check, Judgement outcome, const std::string& message, bool expiryDate) {
  findings_.note(check, outcome, message, expiryDate);
  // record_ is recomputed after every note, so it matches the findings noted so far.
  record_ = verdict().record;
}

int Tavro::logNote(int code, Check check, Judgement outcome, const char* location, const std::string& text,
                   const char* suffix, bool expiryDate) {
  note(check, outcome, text, expiryDate);
  std::string line = std::string(location) + ": " + text;
  if (suffix != nullptr) line += std::string(" ") + suffix;
  return log->addError(code, line.c_str());
}

void Tavro::clearFindings() {
  findings_.clear();
  record_ = verdict().record;
}

Verdict Tavro::verdict() const {
  VerdictContext context;
  context.publishedTestSeal = isPublishedTestSeal();
  context.verifiesSignature = verifiesSignature_;
  context.verifiesGovernance = verifiesGovernance_;
  // The list checks apply to every seal that is not a 2D-Doc, and to a 2D-Doc only when its
  // issuing country is "FR".
  context.checksList = !is2dDoc() || header.documentIssuingCountry == "FR";
  context.log = log;
  return findings.judge(context);
}

int Tavro::clearDownloadCache() {
  downloadCache.clear();
  return Success;
}

int Tavro::getTakenAnswerCount(int* count) const {
  return getCodegenApiValue(count, static_cast<int>(downloadCache.takenAnswers().size()));
}

namespace {

// One member of the taken answer at index, as a text.
int takenAnswerText(const DownloadCache& cache, int index, std::string DownloadCache::Answer::*member, char* buffer,
                    int* size) {
  const std::vector<DownloadCache::Answer> taken = cache.takenAnswers();
  if (size == nullptr || index < 0 || static_cast<size_t>(index) >= taken.size()) return InvalidParameter;
  // member chooses which text of the answer is handed out, address or sha256, so both getters
  // share one bounds check.
  return getCodegenApiString(taken[static_cast<size_t>(index)].*member, buffer, size);
}

}  // namespace

int Tavro::getTakenAnswerAddress(int index, char* buffer, int* size) const {
  return takenAnswerText(downloadCache, index, &DownloadCache::Answer::address, buffer, size);
}

int Tavro::getTakenAnswerSha256(int index, char* buffer, int* size) const {
  return takenAnswerText(downloadCache, index, &DownloadCache::Answer::sha256, buffer, size);
}

}  // namespace korvTavroCpp
