#include "trust/GovernanceReuse.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Tavro.h"
#include "trust/Certificate.h"
#include "trust/CertificationChain.h"
#include "trust/KeptStore.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

namespace {

using KeptPath = std::vector<std::string>;

// Never destroyed: a static destructor at exit may still verify.
KeptStore<KeptPath>& keptPaths() {
  static auto* instance = new KeptStore<KeptPath>(64);
  return *instance;
}

// The key of the check of a document with that SHA-256 (empty: not kept); detachedAllowed when a
// CAdES signature beside it may be used.
std::string governanceReuseKey(const std::string& textDigest, const SignedDocumentRules& rules,
                               bool requireDirectoryAnchor, bool detachedAllowed) {
  // A signer rule that does not say what it accepts cannot be told apart from another: no reuse.
  if (textDigest.empty() || (rules.acceptSigner && rules.signerRule.empty())) return std::string();
  std::string key = textDigest;
  key += rules.valuePrefixes != nullptr ? ":prefixes" : ":-";
  key += ":signers=" + (rules.acceptSigner ? rules.signerRule : std::string("any"));
  key += requireDirectoryAnchor ? ":directory-anchor" : ":any-root";
  key += detachedAllowed ? ":cades" : ":xml";
  key += ":directory=" + caDirectoryDigest();
  return key;
}

}  // namespace

void forgetKeptGovernance() { keptPaths().clear(); }

int SignatureVerification::verifyGovernanceDocument(Tavro& seal, const char* address, std::string& text,
                                                    bool skipCrlFreshness, bool requireDirectoryAnchor,
                                                    const SignedDocumentRules& rules) {
  Log* log = seal.getLog();
  SignedDocumentRules keeping = rules;
  if (keeping.textDigest.empty()) keeping.textDigest = computeSha256(text);
  const std::string key = governanceReuseKey(keeping.textDigest, rules, requireDirectoryAnchor, address != nullptr);
  const std::shared_ptr<const KeptPath> kept = keptPaths().find(key);
  keeping.validatedPath = kept.get();
  auto fresh = std::make_shared<KeptPath>();
  keeping.keep = fresh.get();
  int status = verifyXmlSignature(seal, text, skipCrlFreshness, requireDirectoryAnchor, keeping);
  if (status == NoSignatureFound && address != nullptr) {
    status = verifyCades(seal, address, text, skipCrlFreshness, keeping);
    if (status == NoSignatureFound) log->addError(NoSignatureFound, "verifyXmlSignature: no signature found in XML.");
  }
  if (status == Success && !fresh->empty() && (!kept || *kept != *fresh)) keptPaths().add(key, std::move(fresh));
  return status;
}

}  // namespace korvTavroCpp
