#include "trust/GovernanceReuse.h"

#include <utility>

#include "core/Tavro.h"
#include "trust/Certificate.h"
#include "trust/KeptStore.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

namespace {

// Never destroyed: a static destructor at exit may still verify.
KeptStore<KeptGovernance>& keptResults() {
  static auto* instance = new KeptStore<KeptGovernance>(64);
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

// Whether a kept result answers for this document now: the same detached signature bytes (for
// a CAdES-signed list), and a path that still holds.
bool reusable(Tavro& seal, const KeptGovernance& kept, const char* address, bool skipCrlFreshness) {
  Log* log = seal.getLog();
  if (!kept.detachedDigest.empty()) {
    std::vector<unsigned char> signature;
    if (SignatureVerification::fetchDetachedSignature(seal, address, signature) != Success ||
        computeSha256(signature) != kept.detachedDigest)
      return false;
  }
  CertificationChain chain(seal);
  chain.restorePath(kept.path);
  if (!chain.stillHoldsNow(skipCrlFreshness)) {
    log->addInfo("verifyGovernanceDocument: the result kept for these bytes no longer holds; verified in full.");
    return false;
  }
  return true;
}

}  // namespace

void forgetKeptGovernance() { keptResults().clear(); }

int SignatureVerification::verifyGovernanceDocument(Tavro& seal, const char* address, std::string& text,
                                                    bool skipCrlFreshness, bool requireDirectoryAnchor,
                                                    const SignedDocumentRules& rules) {
  Log* log = seal.getLog();
  SignedDocumentRules keeping = rules;
  if (keeping.textDigest.empty()) keeping.textDigest = computeSha256(text);
  const std::string key = governanceReuseKey(keeping.textDigest, rules, requireDirectoryAnchor, address != nullptr);
  const std::shared_ptr<const KeptGovernance> kept = keptResults().find(key);
  if (kept && reusable(seal, *kept, address, skipCrlFreshness)) {
    log->addInfoFormat("verifyGovernanceDocument: signature and signer's path verified before for these bytes under "
                       "the same trust; dates, CRLs and revocation of its %d certificates checked now.",
                       static_cast<int>(kept->path.certificates.size()));
    if (!requireDirectoryAnchor) log->addWarning("verifyXmlSignature: the signer's chain may end at any verified root.");
    return Success;
  }

  auto fresh = std::make_shared<KeptGovernance>();
  keeping.keep = fresh.get();
  int status = verifyXmlSignature(seal, text, skipCrlFreshness, requireDirectoryAnchor, keeping);
  if (status == NoSignatureFound && address != nullptr) {
    status = verifyCades(seal, address, text, skipCrlFreshness, keeping);
    if (status == NoSignatureFound) log->addError(NoSignatureFound, "verifyXmlSignature: no signature found in XML.");
  }
  if (status == Success && !fresh->path.certificates.empty()) keptResults().add(key, std::move(fresh));
  return status;
}

}  // namespace korvTavroCpp
