/*
 * Keeps two process-lifetime stores of digest keys, one for (signed data, signer) pairs and one
 * for governance documents. Each key is the digests joined with ':' after each one, built by keyOf
 * for both lookup and recording. forgetValidDocuments empties the document store and the
 * governance, LoTL, TSL and CRL caches, but leaves the signature store untouched.
 */
#include "trust/VerifiedSignatures.h"

#include "trust/Crl.h"
#include "trust/GovernanceReuse.h"
#include "trust/KeptStore.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"

namespace korvTavroCpp {

namespace {

// Never destroyed: a CRL may still be checked by a static destructor at exit.
KeptKeys& signatures() {
  static auto* instance = new KeptKeys(256);
  return *instance;
}

KeptKeys& documents() {
  static auto* instance = new KeptKeys(64);
  return *instance;
}

// The digests joined, or empty when one of them is empty.
std::string keyOf(const std::vector<std::string>& digests) {
  // Example: {"ab", "cd"} gives "ab:cd:", while {"ab", ""} gives "" because the empty digest
  // returns at once.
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
  return signatures().contains(key);
}

void rememberValidSignature(const std::string& signedDigest, const std::string& signerDigest) {
  const std::string key = keyOf({signedDigest, signerDigest});
  signatures().add(key);
}

bool isKnownValidDocument(const std::vector<std::string>& digests) {
  const std::string key = keyOf(digests);
  return documents().contains(key);
}

void rememberValidDocument(const std::vector<std::string>& digests) {
  const std::string key = keyOf(digests);
  documents().add(key);
}

void forgetValidDocuments() {
  // Only the document store is cleared here; signatures() keeps its keys.
  documents().clear();
  forgetKeptGovernance();
  TavroLotl::LotlParser::forgetParsedLists();
  TrustServiceStatusList::forgetParsedLists();
  Crl::forgetParsedCrls();
}

}  // namespace korvTavroCpp
