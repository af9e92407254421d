#include "trust/GovernanceReuse.h"

#include <climits>
#include <utility>

#include "core/Tavro.h"
#include "core/Utils.h"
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

std::string digestOf(const std::string& text) {
  return computeSha256(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

std::string governanceReuseKey(const std::string& text, const SignedDocumentRules& rules, bool requireDirectoryAnchor,
                               bool detachedAllowed) {
  // A signer rule that does not say what it accepts cannot be told apart from another: no reuse.
  if (text.size() > static_cast<size_t>(INT_MAX) || (rules.acceptSigner && rules.signerRule.empty()))
    return std::string();
  std::string key = rules.textDigest.empty() ? digestOf(text) : rules.textDigest;
  key += rules.valuePrefixes != nullptr ? ":prefixes" : ":-";
  key += ":signers=" + (rules.acceptSigner ? rules.signerRule : std::string("any"));
  key += requireDirectoryAnchor ? ":directory-anchor" : ":any-root";
  key += detachedAllowed ? ":cades" : ":xml";
  key += ":directory=" + caDirectoryDigest();
  return key;
}

std::shared_ptr<const KeptGovernance> findKeptGovernance(const std::string& key) {
  return keptResults().find(key);
}

void keepGovernance(const std::string& key, std::shared_ptr<const KeptGovernance> kept) {
  keptResults().add(key, std::move(kept));
}

void forgetKeptGovernance() { keptResults().clear(); }

namespace {

// Whether a kept result answers for this document now: the same detached signature bytes (for
// a CAdES-signed list), and a path that still holds.
bool reusable(Tavro& seal, const KeptGovernance& kept, const char* address, bool skipCrlFreshness) {
  Log* log = seal.getLog();
  if (!kept.detachedDigest.empty()) {
    const std::string signatureAddress = changeExtension(address != nullptr ? address : "", "pkcs7.p7s");
    if (signatureAddress.empty()) return false;
    ResourceCallbackArgs request(ResourceType::P7S);
    request.setUri(signatureAddress);
    if (seal.downloadFile(request) != Success || computeSha256(request.outputData) != kept.detachedDigest) return false;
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

int SignatureVerification::verifyGovernanceDocument(Tavro& seal, const char* address, std::string& text,
                                                    bool skipCrlFreshness, bool requireDirectoryAnchor,
                                                    const SignedDocumentRules& rules) {
  Log* log = seal.getLog();
  const std::string key = governanceReuseKey(text, rules, requireDirectoryAnchor, address != nullptr);
  const std::shared_ptr<const KeptGovernance> kept = findKeptGovernance(key);
  if (kept && reusable(seal, *kept, address, skipCrlFreshness)) {
    log->addInfoFormat("verifyGovernanceDocument: signature and signer's path verified before for these bytes under "
                       "the same trust; dates, CRLs and revocation of its %d certificates checked now.",
                       static_cast<int>(kept->path.certificates.size()));
    if (!requireDirectoryAnchor) log->addWarning("verifyXmlSignature: the signer's chain may end at any verified root.");
    return Success;
  }

  auto fresh = std::make_shared<KeptGovernance>();
  SignedDocumentRules keeping = rules;
  keeping.keep = fresh.get();
  int status = verifyXmlSignature(seal, text, skipCrlFreshness, requireDirectoryAnchor, keeping);
  if (status == NoSignatureFound && address != nullptr) {
    status = verifyCades(seal, address, text, skipCrlFreshness, keeping);
    if (status == NoSignatureFound) log->addError(NoSignatureFound, "verifyXmlSignature: no signature found in XML.");
  }
  if (status == Success && !fresh->path.certificates.empty()) keepGovernance(key, std::move(fresh));
  return status;
}

}  // namespace korvTavroCpp
