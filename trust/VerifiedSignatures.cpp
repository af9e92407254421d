#include "trust/VerifiedSignatures.h"

#include <deque>
#include <mutex>

namespace korvTavroCpp {

namespace {

constexpr size_t kMaxEntries = 256;

// Never destroyed: a CRL may still be checked by a static destructor at exit.
struct Known {
  std::mutex mutex;
  std::deque<std::string> pairs;  // oldest first
};

Known& known() {
  static Known* instance = new Known;
  return *instance;
}

}  // namespace

bool isKnownValidSignature(const std::string& signedDigest, const std::string& signerDigest) {
  if (signedDigest.empty() || signerDigest.empty()) return false;
  const std::string pair = signedDigest + ":" + signerDigest;
  Known& k = known();
  std::lock_guard<std::mutex> lock(k.mutex);
  for (const std::string& entry : k.pairs)
    if (entry == pair) return true;
  return false;
}

void rememberValidSignature(const std::string& signedDigest, const std::string& signerDigest) {
  if (signedDigest.empty() || signerDigest.empty()) return;
  const std::string pair = signedDigest + ":" + signerDigest;
  Known& k = known();
  std::lock_guard<std::mutex> lock(k.mutex);
  for (const std::string& entry : k.pairs)
    if (entry == pair) return;
  if (k.pairs.size() >= kMaxEntries) k.pairs.pop_front();
  k.pairs.push_back(pair);
}

}  // namespace korvTavroCpp
