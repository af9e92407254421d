#include "trust/VerifiedSignatures.h"

#include <deque>
#include <mutex>
#include <shared_mutex>

namespace korvTavroCpp {

namespace {

// A bounded set of keys, oldest dropped first; read-mostly, so look-ups share the lock. No
// lock is held while anything is verified: callers look up, verify, then remember.
class KnownKeys {
 public:
  explicit KnownKeys(size_t capacity) : capacity_(capacity) {}

  bool contains(const std::string& key) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (const std::string& entry : keys_)
      if (entry == key) return true;
    return false;
  }

  void add(const std::string& key) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    for (const std::string& entry : keys_)
      if (entry == key) return;
    if (keys_.size() >= capacity_) keys_.pop_front();
    keys_.push_back(key);
  }

  void clear() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    keys_.clear();
  }

 private:
  const size_t capacity_;
  mutable std::shared_mutex mutex_;
  std::deque<std::string> keys_;  // oldest first
};

// Never destroyed: a CRL may still be checked by a static destructor at exit.
KnownKeys& signatures() {
  static KnownKeys* instance = new KnownKeys(256);
  return *instance;
}

KnownKeys& documents() {
  static KnownKeys* instance = new KnownKeys(64);
  return *instance;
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
  return !key.empty() && signatures().contains(key);
}

void rememberValidSignature(const std::string& signedDigest, const std::string& signerDigest) {
  const std::string key = keyOf({signedDigest, signerDigest});
  if (!key.empty()) signatures().add(key);
}

bool isKnownValidDocument(const std::vector<std::string>& digests) {
  const std::string key = keyOf(digests);
  return !key.empty() && documents().contains(key);
}

void rememberValidDocument(const std::vector<std::string>& digests) {
  const std::string key = keyOf(digests);
  if (!key.empty()) documents().add(key);
}

void forgetValidDocuments() { documents().clear(); }

}  // namespace korvTavroCpp
