// The ISO 22376 / XP Z42-105 flow: trust-list walk, manifest, seal signature, expiry, payload.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "core/Tavro.h"
#include "core/Utils.h"
#include "iso22376/XmlDoc.h"
#include "trust/Download.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

namespace {

// The scheme test of every fetch: a network address names http or https (without case); any
// other address of the walk is a local file name.
bool isHttp(const std::string& address) { return hasHttpScheme(address); }

// Manifest 4 of the agency "VDS" was published again at this instant; older seals name the
// earlier revision of its file.
const DateTime alternativeManifestLimit(2025, 10, 13, 8, 12, 48);

bool takesAlternativeManifest(const Header& header) {
  return header.issuingAgencyCode == "VDS" && header.manifestId == 4 &&
         convertDate2SecondFromRef(header.documentIssuingDate) < convertDate2SecondFromRef(alternativeManifestLimit);
}

// Fetches the list at address into parser.
int fetchList(Tavro& seal, const std::string& address, TavroLotl::LotlParser& parser) {
  ResourceCallbackArgs args(ResourceType::Lotl);
  args.setUri(address);
  const int status = seal.downloadFile(args);
  if (status != Success) return status;
  parser.clear();
  parser.setLog(seal.getLog());
  parser.load(args.outputData.data(), static_cast<int>(args.outputData.size()));
  return Success;
}

// A document of the walk could not be fetched: the verification ends with the fetch's code, and
// the checks that needed it could not run.
int notHad(Tavro& seal, int status, const char* what, const std::string& address) {
  std::string text;
  Iso22376::format(text, "%s '%s' could not be fetched (error %d).", what, printableAddress(address).c_str(), status);
  return seal.logNote(status, Check::Verification, Judgement::CouldNotRun, "verify", text);
}

// A document of the walk that does not parse as what its address was asked for (an HTML page,
// nothing): named by its address, it is a document that could not be had.
std::string notTheDocument(const std::string& address, const char* expected) {
  return (isHttp(address) ? "the answer at '" : "the file '") + printableAddress(address) + "' is not a " + expected +
         ".";
}

// Whether text reads as XML whose root element is a Manifest: anything else at a manifest's
// address (an HTML page, nothing) is not the document asked for, and nothing of it is checked.
bool isManifestDocument(std::string& text) {
  XmlDoc document;
  return document.load(text) && document.root != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(document.root->name), "Manifest") == 0;
}

}  // namespace

int Tavro::decodeZembra() {
  log->addInfoFormat("Check Governance: %s", verifiesGovernance_ ? "Enabled" : "Disabled");
  int status = walkTrustLists();
  if (status != Success) return status;

  status = processManifest();
  if (status != Success) return status;

  log->addInfoFormat("Check VDS signature: %s", verifiesSignature_ ? "Enabled" : "Disabled");
  // Only a TSL names the seal signer's CA and certificate folder: a check started from a manifest
  // has none, and under a TSL that failed its check they are not used. The seal's checks then
  // stay unknown.
  const bool noList = resolvedTslUrl_.empty();
  const bool listFailed = noList || (verifiesGovernance_ && findings.of(Check::TslGovernance).outcome != Judgement::Passed);
  if (verifiesSignature_ && noList) {
    const char* text =
        "the check started from a manifest: no TSL names the seal's signer, so its signature is not checked; start "
        "from the LoTL or the TSL to check it.";
    log->addWarningFormat("Tavro::verify %s: %s", formatName(), text);
    note(Check::Verification, Judgement::CouldNotRun, text);
  }
  if (verifiesSignature_ && !listFailed) {
    const int signedLength = header.headerLength + header.payloadLength;
    const unsigned char* signature = sealData.data(signedLength);
    const int signatureLength = sealData.size() - signedLength;
    status = SignatureVerification::verify(*this, nullptr, sealData.data(0), signedLength, signature,
                                           signatureLength, verifiesGovernance_, skipCrlFreshness_);
    // Only a signer whose chain verified gives the expiry date.
    if (!expirationDate->isDateValid() && verificationResult.certificationChainVerified == 1)
      *expirationDate = *certificateInformation->notAfter;

    std::vector<unsigned char> usage;
    manifest->getAuthorizedUsage(usage);
    if (!usage.empty()) {
      // What a certificate that no trusted chain vouches for claims to be authorized for proves nothing.
      if (verificationResult.certificationChainVerified != 1) {
        log->addWarning("checkAuthorizedUsage: skipped, the certification chain is not verified.");
      } else if (certificateInformation->checkAuthorizedUsage(usage)) {
        note(Check::Usage, Judgement::Passed);
      } else {
        std::string location = std::string("Tavro::verify ") + formatName();
        logNote(AuthorizedUsageFailed, Check::Usage, Judgement::Fault, location.c_str(),
                "the signing certificate '" + certificateInformation->subjectDistinguishedName +
                    "' is not authorized for this seal's usage (Authorized usage uuid not found).");
      }
    }
    if (status == InternalError) return status;
  } else {
    // The signature check did not run: the seal's own signing time is still judged.
    SignatureVerification::judgeSigningTime(*this);
  }
  // A manifest that failed its check, or could not be checked, gives no policies: usage and
  // expiry cannot be judged (a fault or a date already proven stays).
  if (verifiesGovernance_ && findings.of(Check::ManifestGovernance).outcome != Judgement::Passed) {
    for (const Check check : {Check::Usage, Check::NotExpired}) note(check, Judgement::CouldNotRun);
  }

  if (expirationDate->isDateValid()) {
    DateTime now;
    const bool expired = !checkDateGMT(expirationDate, &now);
    // The expiry date is in hand: a seal past it is not valid whatever else could not be checked.
    // The test only lowers the value: one the signature step left unknown is not made 1 by it.
    const bool expiresNow = expired && verificationResult.vdsNotExpired != 0;
    std::string expiryText;
    std::string nowText;
    expirationDate->toCString(expiryText);
    now.toCString(nowText);
    std::string message;
    Iso22376::format(message, "the seal expired on %s (now %s).", expiryText.c_str(), nowText.c_str());
    if (expiresNow) note(Check::NotExpired, Judgement::NotValid, message, true);
    log->addInfoFormat("checkVdsValidityPeriod: VDS validity date is %s. gmt is %s. vdsNotExpired = %d",
                       expiryText.c_str(), nowText.c_str(), verificationResult.vdsNotExpired);
    if (expiresNow) log->addError(TavroExpired, ("checkVdsValidityPeriod: " + message).c_str());
  }

  payloadDecoder.setLog(log);
  payloadDecoder.setManifest(manifest);
  sealData.set_cursor(header.payloadOffset);
  return payloadDecoder.decode(sealData, header.payloadLength, manifest->payload, payload);
}

int Tavro::walkTrustLists() {
  std::string address = !lotlUrl_.empty() ? lotlUrl_ : tslUrl_;
  if (address.empty()) return Success;

  // The list key: the agency code, else the prefix's first three characters, else "VDS".
  std::string key = header.issuingAgencyCode;
  if (key.empty()) key = prefix.substr(0, 3);
  if (key.empty()) key = "VDS";

  // A local path is read only when the caller named it or a local document did.
  bool namedByNetwork = false;
  TavroLotl::LotlParser parser;
  // The pointer of the LoTL that led to the list being read; none for the first list.
  std::optional<TavroLotl::TslListItem> reachedBy;
  for (int remaining = 3;;) {
    parser.clear();
    parser.setLog(log);
    const bool fetched = isHttp(address);
    // The caller's LoTL address may hold a LoTL or a TSL; every other address of the walk names a TSL.
    const char* expected = !reachedBy && !lotlUrl_.empty() ? "LoTL" : "TSL";
    if (fetched) {
      const int status = fetchList(*this, address, parser);
      if (status != Success) return notHad(*this, status, "the list", address);
    } else {
      std::string text;
      if (namedByNetwork || !readTextFile(address.c_str(), text)) {
        note(Check::Verification, Judgement::CouldNotRun, "Unable to load LoTL/TSL file '" + printableAddress(address) + "'");
        return log->addErrorFormat(BadInputLotl, " Unable to load LoTL/TSL file '%s'", address.c_str());
      }
      parser.load(text.c_str());
    }
    namedByNetwork = fetched;

    // What ends the walk is the page's reason: the checks that needed the list could not run.
    const std::string location = std::string("decode ") + formatName() + " payload";
    int status = parser.parseOrReuse();
    if (status != Success) {
      return logNote(status, Check::Verification, Judgement::CouldNotRun, location.c_str(),
                     notTheDocument(address, expected));
    }
    // With governance on, a list past its next update (or closed) is fetched once more past
    // every cache; one that is still past is not trusted (governance check). The refresh is
    // checked under the rules of the pointer that led to the list.
    parser.reachedBy = reachedBy;
    if (fetched && verifiesGovernance_ &&
        parser.nextUpdate.needsRefetch(*log, "walkTrustLists", address, static_cast<int64_t>(std::time(nullptr)))) {
      refreshList(parser, address, expected);
    }
    std::string next;
    status = parser.getUri(header.manifestId, key.c_str(), next);
    if (status != Success) {
      std::string text;
      return logNote(status, Check::Verification, Judgement::CouldNotRun, location.c_str(),
                     Iso22376::format(text, "TSL for manifest %06x not found in LoTL", header.manifestId));
    }

    if (parser.isLotl()) {
      // A LoTL that failed its check names no list we fetch: the verification ends here.
      if (verifiesGovernance_ && verifyLotlSignature(parser, address.c_str(), formatName()) != 1) {
        return refuseFailedList(Check::LotlGovernance, address, governanceUnavailable_);
      }
      reachedBy = *parser.findPointer(header.manifestId, key.c_str());
      lotl = parser;
      if (--remaining == 0) {
        note(Check::Verification, Judgement::CouldNotRun, "recursive LoTL detected !");
        return log->addError(BadInputLotl, "recursive LoTL detected !");
      }
      address = next;
      continue;
    }

    // A TSL that failed its check still gives the manifest's address (the manifest has its own
    // check); the seal's signature check uses nothing else of it.
    if (verifiesGovernance_ && verifyTslSignature(parser, address.c_str(), formatName()) != 1) {
      refuseFailedList(Check::TslGovernance, address, governanceUnavailable_);
    }
    char file[32];
    std::snprintf(file, sizeof file, takesAlternativeManifest(header) ? "%06xr3.xml" : "%06x.xml",
                  static_cast<unsigned>(header.manifestId));
    resolvedManifestUrl_ = next + file;
    manifestUrlFromNetwork_ = fetched;
    resolvedTslUrl_ = address;
    tsl.setLog(log);
    tsl.load(parser.source.c_str());
    // The list's digest serves when the text read is the whole source (no NUL inside).
    if (tsl.source.size() == parser.source.size() && !parser.sourceDigest.empty())
      tsl.parse(parser.sourceDigest);
    else
      tsl.parse();
    return Success;
  }
}

int Tavro::processManifest() {
  const std::string address = manifestUrl();
  if (!address.empty()) {
    if (isHttp(address)) {
      ResourceCallbackArgs args(ResourceType::Manifest);
      args.setUri(address);
      const int status = downloadFile(args);
      if (status != Success) return notHad(*this, status, "the manifest", address);
      std::string recorded = address;
      manifest->setUrl(recorded);
      manifest->manifestXmlSrc.assign(reinterpret_cast<const char*>(args.outputData.data()), args.outputData.size());
    } else {
      std::string text;
      if (manifestUrlFromNetwork_ || !readTextFile(address.c_str(), text)) {
        note(Check::Verification, Judgement::CouldNotRun, "Unable to load manifest file '" + printableAddress(address) + "'");
        return log->addErrorFormat(ResourceNotFound, " Unable to load manifest file '%s'", address.c_str());
      }
      manifest->manifestXmlSrc = std::move(text);
    }
    // Nothing of it is checked; with governance on, the manifest's check could not run.
    if (!isManifestDocument(manifest->manifestXmlSrc))
      return logNote(BadInputManifest, verifiesGovernance_ ? Check::ManifestGovernance : Check::Verification,
                     Judgement::CouldNotRun, "processManifest", notTheDocument(address, "manifest"));
  }
  const int status = loadCheckedManifest();
  const bool failed = verifiesGovernance_ && verificationResult.manifestGovernanceValid != 1;
  if (status != Success || !failed) return status;
  // Its schema still decodes the payload; none of its policies is used.
  const std::string named = "the manifest '" + printableAddress(address) + "'";
  if (governanceUnavailable_) {
    logNote(UnableToVerifyCertificateChain, Check::ManifestGovernance, Judgement::CouldNotRun, "verify",
            named + " could not be checked: " + governanceNotHad() + "; its policies are not used.");
  } else {
    logNote(UnableToVerifyCertificateChain, Check::ManifestGovernance, Judgement::Fault, "verify",
            named + " failed its governance check; its policies are not used.");
  }
  manifest->revocationInfoValidityPeriod = Iso22376::Period();
  manifest->validityPeriod = Iso22376::Period();
  manifest->authorizedUsage.clear();
  manifest->authorizedUsageId = kDefaultAuthorizedUsageId;
  *expirationDate = DateTime();
  return Success;
}

int Tavro::loadManifest() {
  manifest->clear(false);
  manifest->setLog(log);
  int status = manifest->parse();
  if (status != Success) return status;
  if (header.version != 0 && manifest->id != header.manifestId) {
    return log->addErrorFormat(BadInputManifest, "loadManifest: manifest id %06x don't match with header manifest id %06x.",
                               static_cast<unsigned>(manifest->id), static_cast<unsigned>(header.manifestId));
  }
  if (manifest->validityPeriod.unit != Iso22376::PeriodNone) {
    *expirationDate = DateTime(header.timestamp);
    computePeriod(manifest->validityPeriod, expirationDate);
  }
  return Success;
}

int Tavro::loadManifestFromFile(const char* path) {
  std::string text;
  if (path == nullptr || !readTextFile(path, text)) return InvalidParameter;
  manifest->manifestXmlSrc = std::move(text);
  return loadManifest();
}

}  // namespace korvTavroCpp
