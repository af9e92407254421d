#include "trust/VerifiedSignatures.h"

#include "trust/Crl.h"
#include "trust/GovernanceReuse.h"
#include "trust/KeptStore.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"

namespace korvTavroCpp {

namespace {

// Keys only: a present key is a signature found valid.
using KnownKeys = KeptStore<bool>;

// Never destroyed: a CRL may still be checked by a static destructor at exit.
KnownKeys& signatures() {
  static KnownKeys* instance = new KnownKeys(256);
  return *instance;
}

KnownKeys& documents() {
  static KnownKeys* instance = new KnownKeys(64);
  return *instance;
}

std::shared_ptr<const bool> known() {
  static const auto value = std::make_shared<const bool>(true);
  return value;
}

// The digests joined, or empty when one of them is empty.
std::string keyOf(const std::vector<std::string>& digests) {
  std::string key;
  for (const std::string& digest : digests) {
    if (digest.empty()) return std::string();
    key += digest + ":";
  }
  return key;
}

}  // namespace

bool isKnownValidSignature(const std::string& signedDigest, const std::string& signerDigest) {
  const std::string key = keyOf({signedDigest, signerDigest});
  return signatures().find(key) != nullptr;
}

void rememberValidSignature(const std::string& signedDigest, const std::string& signerDigest) {
  const std::string key = keyOf({signedDigest, signerDigest});
  signatures().add(key, known());
}

bool isKnownValidDocument(const std::vector<std::string>& digests) {
  const std::string key = keyOf(digests);
  return documents().find(key) != nullptr;
}

void rememberValidDocument(const std::vector<std::string>& digests) {
  const std::string key = keyOf(digests);
  documents().add(key, known());
}

void forgetValidDocuments() {
  documents().clear();
  forgetKeptGovernance();
  TavroLotl::LotlParser::forgetParsedLists();
  TrustServiceStatusList::forgetParsedLists();
  Crl::forgetParsedCrls();
}

}  // namespace korvTavroCpp
