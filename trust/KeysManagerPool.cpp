/*
 * Keeps idle xmlsec keys managers for reuse, each matched to the exact list of certificates it
 * trusts. acquireKeysManager takes the most recently released match out of the pool under one
 * mutex, or else builds a new manager after the lock is released. releaseKeysManager puts a
 * manager back and evicts the oldest once eight are idle. clearKeysManagerPool empties the pool,
 * and every xmlsec destroy call runs with the mutex released.
 */
#include "trust/KeysManagerPool.h"

#include <xmlsec/openssl/app.h>

#include <deque>
#include <mutex>
#include <utility>

namespace korvTavroCpp {

namespace {

// At most this many idle managers are kept; each holds the system bundle's certificates.
constexpr size_t kMaxIdle = 8;

// Matching compares each certificate's format and bytes in order, so the same certificates loaded
// in another order do not match.
struct Idle {
  TrustedCertificates certificates;
  xmlSecKeysMngrPtr manager;
};

// Never destroyed, so a seal destroyed by a static destructor at exit still finds them.
std::mutex& poolMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Most recently released last.
std::deque<Idle>& pool() {
  static std::deque<Idle>* idle = new std::deque<Idle>;
  return *idle;
}

xmlSecKeysMngrPtr makeManager(const TrustedCertificates& certificates, KeysManagerFailure* failure) {
  xmlSecKeysMngrPtr manager = xmlSecKeysMngrCreate();
  if (manager == nullptr) {
    *failure = KeysManagerFailure::NotCreated;
    return nullptr;
  }
  // On any failure the partly built manager is destroyed, so the caller gets null and never a
  // manager missing some certificates.
  if (xmlSecOpenSSLAppDefaultKeysMngrInit(manager) < 0) {
    xmlSecKeysMngrDestroy(manager);
    *failure = KeysManagerFailure::NotInitialized;
    return nullptr;
  }
  for (const TrustedCertificate& certificate : certificates) {
    // An empty certificate also counts as a load failure.
    if (certificate.bytes.empty() ||
        xmlSecOpenSSLAppKeysMngrCertLoadMemory(manager, certificate.bytes.data(),
                                               static_cast<xmlSecSize>(certificate.bytes.size()),
                                               static_cast<xmlSecKeyDataFormat>(certificate.format),
                                               xmlSecKeyDataTypeTrusted) < 0) {
      xmlSecKeysMngrDestroy(manager);
      *failure = KeysManagerFailure::CertificateNotLoaded;
      return nullptr;
    }
  }
  return manager;
}

}  // namespace

xmlSecKeysMngrPtr acquireKeysManager(const TrustedCertificates& certificates, KeysManagerFailure* failure) {
  *failure = KeysManagerFailure::None;
  {
    std::lock_guard<std::mutex> lock(poolMutex());
    std::deque<Idle>& idle = pool();
    // Searching from the back finds the most recently released match first.
    for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
      if (it->certificates == certificates) {
        xmlSecKeysMngrPtr manager = it->manager;
        // std::next(it).base() is the forward iterator to the element that it points at.
        idle.erase(std::next(it).base());
        return manager;
      }
    }
  }
  // Two concurrent acquires for the same list may each build a manager, because the build runs
  // outside the lock.
  return makeManager(certificates, failure);
}

void releaseKeysManager(const TrustedCertificates& certificates, xmlSecKeysMngrPtr manager) {
  if (manager == nullptr) return;
  xmlSecKeysMngrPtr evicted = nullptr;
  {
    std::lock_guard<std::mutex> lock(poolMutex());
    std::deque<Idle>& idle = pool();
    // The ninth release drops the front entry, which is the one idle longest.
    if (idle.size() >= kMaxIdle) {
      evicted = idle.front().manager;
      idle.pop_front();
    }
    idle.push_back(Idle{certificates, manager});
  }
  if (evicted != nullptr) xmlSecKeysMngrDestroy(evicted);
}

void clearKeysManagerPool() {
  std::deque<Idle> idle;
  {
    std::lock_guard<std::mutex> lock(poolMutex());
    idle.swap(pool());
  }
  for (Idle& entry : idle) xmlSecKeysMngrDestroy(entry.manager);
}

}  // namespace korvTavroCpp
