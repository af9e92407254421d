// Governance checks of the trust-list walk: the signatures of the LoTL, the TSL and the manifest,
// the freshness of the lists, and who may sign a list that a LoTL pointer names signers for.
#include <ctime>

#include "core/Tavro.h"
#include "trust/Certificate.h"
#include "trust/Download.h"
#include "trust/ListRefresh.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

namespace {

struct GovernanceDocument {
  const char* checkName;
  const char* checkMessage;
  const char* okMessage;
  const char* wrongMessage;
  const char* chainMessage;
};

const GovernanceDocument lotlDocument{"verifyLotlSignature", "verify %s: check LoTL signature.",
                                      "  >> LoTL signature is ok.", "  >> LoTL signature is wrong.",
                                      "  >> Invalid certification chain for LoTL."};
const GovernanceDocument tslDocument{"verifyTslSignature", "verify %s: check TSL signature.",
                                     "  >> TSL signature is ok.", "  >> TSL signature is wrong.",
                                     "  >> Invalid certification chain for TSL."};
const GovernanceDocument manifestDocument{"verifyManifestSignature", "verify %s: check manifest signature.",
                                          "  >> Manifest signature is ok.", "  >> Manifest signature is wrong.",
                                          "  >> Invalid certification chain for Manifest."};

// The XML Signature of the document, else its detached CAdES signature.
int verifySignedDocument(Tavro& seal, const char* address, std::string& text, const SignedDocumentRules& rules) {
  return SignatureVerification::verifyGovernanceDocument(seal, address, text, seal.skipCrlFreshness(), true, rules);
}

// Notes the document's finding (also the governance's as a whole; no later check can undo a
// failure) and gives the document's record value.
int record(Tavro& seal, Check check, Judgement outcome) {
  seal.note(check, outcome);
  return seal.verdict().record.*verificationResultFields[static_cast<size_t>(check)].member;
}

// One governance check of a signed document: passed, a fault, or not run when a document its
// check needs could not be had.
Judgement judgeGovernance(Tavro& seal, const GovernanceDocument& document, const char* address, std::string& text,
                          SignedDocumentRules& rules) {
  Log* log = seal.getLog();
  bool unavailable = false;
  std::string notHad;
  rules.unavailable = &unavailable;
  rules.notHad = &notHad;
  const int status = verifySignedDocument(seal, address != nullptr ? address : "", text, rules);
  seal.setGovernanceUnavailable(status != Success && unavailable, notHad);
  if (status == Success) {
    log->addInfo(document.okMessage);
    return Judgement::Passed;
  }
  if (status == InvalidSignature) log->addError(InvalidSignature, document.wrongMessage);
  if (status == InvalidCertificationChain) log->addError(InvalidCertificationChain, document.chainMessage);
  return seal.governanceUnavailable() ? Judgement::CouldNotRun : Judgement::Fault;
}

// The manifest's signature, judged and not yet noted.
Judgement judgeManifest(Tavro& seal, const char* formatName) {
  seal.getLog()->addInfoFormat(manifestDocument.checkMessage, formatName);
  SignedDocumentRules rules;
  // The manifest loader reads prefixes inside attribute values: the signature must bind them.
  rules.valuePrefixes = &Manifest::prefixesInValues;
  return judgeGovernance(seal, manifestDocument, seal.manifestUrl().c_str(), seal.manifest->manifestXmlSrc, rules);
}

// A list is trusted only from a signer that the LoTL pointer leading to it names, when it names
// any: the rules of the list's signature check.
void addListRules(Tavro& seal, const GovernanceDocument& document, const TavroLotl::LotlParser& list,
                  SignedDocumentRules& rules) {
  Log* log = seal.getLog();
  if (list.reachedBy && list.reachedBy->namesSigners) {
    const std::vector<std::vector<unsigned char>> named = list.reachedBy->signerCertificates;
    const char* checkName = document.checkName;
    rules.signerRule = "pointer";
    for (const std::vector<unsigned char>& certificate : named) rules.signerRule += ":" + computeSha256(certificate);
    rules.acceptSigner = [log, named, checkName](const std::vector<unsigned char>& signer) {
      for (const std::vector<unsigned char>& certificate : named)
        if (certificate == signer) return static_cast<int>(Success);
      return log->addErrorFormat(InvalidCertificationChain,
                                 "%s: the signer is not one of the certificates of the LoTL pointer.", checkName);
    };
  } else if (list.reachedBy) {
    log->addWarningFormat("%s: the LoTL pointer names no signer certificate.", document.checkName);
  }
  rules.textDigest = list.sourceDigest;
}

// A list is trusted only while it is up to date and not closed (the walk has fetched a stale one
// once more), and only when its signature check passes under addListRules. A list taken as a
// refresh was checked when it was proven: that check is its own.
int checkList(Tavro& seal, const GovernanceDocument& document, TavroLotl::LotlParser& list, const char* address,
              const char* formatName, Check check) {
  Log* log = seal.getLog();
  log->addInfoFormat(document.checkMessage, formatName);
  // A stale list in hand stays stale whatever became of its refresh: the reason names it and its
  // next update.
  std::string stale;
  if (list.nextUpdate.check(*log, document.checkName, static_cast<int64_t>(std::time(nullptr)),
                            printableAddress(address != nullptr ? address : ""), &stale) != Success) {
    seal.note(check, Judgement::Fault, stale);
    seal.setGovernanceUnavailable(false);
    return record(seal, check, Judgement::Fault);
  }
  if (list.proven) {
    seal.setGovernanceUnavailable(false);
    log->addInfo(document.okMessage);
    return record(seal, check, Judgement::Passed);
  }
  SignedDocumentRules rules;
  addListRules(seal, document, list, rules);
  return record(seal, check, judgeGovernance(seal, document, address, list.source, rules));
}

}  // namespace

void Tavro::refreshList(TavroLotl::LotlParser& list, const std::string& address, const char* expected) {
  TavroLotl::LotlParser refreshed;
  ListRefresh refresh(*this, "walkTrustLists", address, expected);
  refresh.fetch = [this, &address](std::vector<unsigned char>& bytes) {
    ResourceCallbackArgs args(ResourceType::Lotl);
    args.setUri(address);
    args.setRequiresUpdate(true);
    const int status = downloadFile(args);
    if (status == Success) bytes.swap(args.outputData);
    return status;
  };
  refresh.read = [this, &refreshed](const std::vector<unsigned char>& bytes, ListEdition& edition) {
    refreshed.setLog(log);
    refreshed.load(bytes.data(), static_cast<int>(bytes.size()));
    if (refreshed.parseOrReuse() != Success) return false;
    edition = refreshed.edition;
    return true;
  };
  refresh.check = [this, &refreshed, &list, &address](const std::vector<unsigned char>&, SignedDocumentRules& rules) {
    refreshed.reachedBy = list.reachedBy;
    addListRules(*this, refreshed.isLotl() ? lotlDocument : tslDocument, refreshed, rules);
    return verifySignedDocument(*this, address.c_str(), refreshed.source, rules);
  };
  const std::vector<unsigned char> inHand(list.source.begin(), list.source.end());
  std::vector<unsigned char> taken;
  if (!refresh.take(inHand, list.edition, taken)) return;
  const std::optional<TavroLotl::TslListItem> reachedBy = list.reachedBy;
  list.clear();
  list.source.swap(refreshed.source);
  list.parseOrReuse();
  list.reachedBy = reachedBy;
  list.proven = true;
}

int Tavro::verifyXmlSignature(const char* address, std::string& text) {
  return verifySignedDocument(*this, address, text, SignedDocumentRules());
}

int Tavro::verifyLotlSignature(TavroLotl::LotlParser& list, const char* address, const char* formatName) {
  return checkList(*this, lotlDocument, list, address, formatName, Check::LotlGovernance);
}

int Tavro::verifyTslSignature(TavroLotl::LotlParser& list, const char* address, const char* formatName) {
  return checkList(*this, tslDocument, list, address, formatName, Check::TslGovernance);
}

int Tavro::verifyManifestSignature(const char* formatName) {
  return record(*this, Check::ManifestGovernance, judgeManifest(*this, formatName));
}

int Tavro::loadCheckedManifest() {
  const Judgement signature = verifiesGovernance_ ? judgeManifest(*this, formatName()) : Judgement::NotRun;
  const int status = loadManifest();
  if (signature == Judgement::NotRun) return status;
  // What does not load as a manifest (an HTML page) is a document not had: its check could not
  // run, whatever its signature check found.
  if (status != Success && signature != Judgement::Passed) {
    logNote(status, Check::ManifestGovernance, Judgement::CouldNotRun, "verify",
            "the answer at '" + printableAddress(manifestUrl()) + "' is not a manifest.");
  } else {
    note(Check::ManifestGovernance, signature);
  }
  return status;
}

std::string Tavro::governanceNotHad() const {
  return governanceNotHad_.empty() ? "a document its check needs could not be fetched" : governanceNotHad_;
}

int Tavro::refuseFailedList(Check check, const std::string& address, bool unavailable) {
  const std::string list = "'" + printableAddress(address) + "'";
  if (unavailable) {
    return logNote(UnableToVerifyCertificateChain, check, Judgement::CouldNotRun, "verify",
                   list + " could not be checked: " + governanceNotHad() + "; nothing it names is used.");
  }
  return logNote(UnableToVerifyCertificateChain, check, Judgement::Fault, "verify",
                 list + " failed its governance check; nothing it names is used.");
}

int Tavro::pkcs7Verify(std::vector<unsigned char>& signature, std::vector<unsigned char>& data) {
  return SignatureVerification::verifyDetached(*this, signature, data, skipCrlFreshness_);
}

int Tavro::decryptField(const char*) { return FunctionNotImplemented; }

}  // namespace korvTavroCpp
