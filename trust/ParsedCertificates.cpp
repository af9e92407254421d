/*
 * Keeps up to 64 decoded certificates, each under its exact encoded bytes and holding a reference
 * of its own, in one process-wide list with the oldest entry first. keepParsedCertificate adds an
 * entry under the exclusive lock and drops the oldest one when the list is full;
 * findParsedCertificate matches bytes under the shared lock. The public-key functions then attach
 * encoded key bytes to an entry that is already kept, found by its certificate pointer.
 */
#include "trust/ParsedCertificates.h"

#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace korvTavroCpp {

namespace {

constexpr size_t kMaxEntries = 64;
constexpr size_t kMaxBytes = 64 * 1024;  // larger inputs are decoded each time

struct Entry {
  std::string bytes;
  X509* certificate;  // a reference held, so the pointer names this certificate while kept
  bool onlyReading;
  std::vector<unsigned char> publicKey;  // empty until kept
};

// Never destroyed, so that a certificate released by a static destructor at exit still finds
// them; the oldest entry is first. Look-ups share the lock.
std::shared_mutex& cacheMutex() {
  static std::shared_mutex* mutex = new std::shared_mutex;
  return *mutex;
}

std::deque<Entry>& cache() {
  static std::deque<Entry>* entries = new std::deque<Entry>;
  return *entries;
}

}  // namespace

X509* findParsedCertificate(const unsigned char* data, size_t length, bool forNamed) {
  if (data == nullptr || length == 0 || length > kMaxBytes) return nullptr;
  std::shared_lock<std::shared_mutex> lock(cacheMutex());
  for (const Entry& entry : cache()) {
    if (entry.bytes.size() == length &&
        entry.bytes.compare(0, length, reinterpret_cast<const char*>(data), length) == 0) {
      // A forNamed caller accepts only the bytes' only reading, so that another certificate in the
      // same text is never stood in for.
      if (forNamed && !entry.onlyReading) return nullptr;
      // The caller owns this reference; if taking it fails, the caller gets null as if nothing
      // were kept.
      return X509_up_ref(entry.certificate) == 1 ? entry.certificate : nullptr;
    }
  }
  return nullptr;
}

void keepParsedCertificate(const unsigned char* data, size_t length, X509* certificate, bool onlyReading) {
  if (data == nullptr || length == 0 || length > kMaxBytes || certificate == nullptr) return;
  // The cache's reference is taken before locking; if taking it fails, nothing is kept.
  if (X509_up_ref(certificate) != 1) return;
  X509* evicted = nullptr;
  {
    std::unique_lock<std::shared_mutex> lock(cacheMutex());
    std::deque<Entry>& entries = cache();
    if (entries.size() >= kMaxEntries) {
      evicted = entries.front().certificate;
      entries.pop_front();
    }
    // Equal bytes are not checked for, so keeping them twice adds a second entry; look-ups find
    // the older one first.
    entries.push_back(Entry{std::string(reinterpret_cast<const char*>(data), length), certificate, onlyReading, {}});
  }
  // The evicted reference is released after the lock is dropped; X509_free does nothing when
  // nothing was evicted.
  X509_free(evicted);
}

bool findPublicKeyBytes(X509* certificate, std::vector<unsigned char>& bytes) {
  if (certificate == nullptr) return false;
  std::shared_lock<std::shared_mutex> lock(cacheMutex());
  for (const Entry& entry : cache()) {
    if (entry.certificate == certificate && !entry.publicKey.empty()) {
      bytes = entry.publicKey;
      return true;
    }
  }
  return false;
}

void keepPublicKeyBytes(X509* certificate, const std::vector<unsigned char>& bytes) {
  if (certificate == nullptr || bytes.empty()) return;
  std::unique_lock<std::shared_mutex> lock(cacheMutex());
  for (Entry& entry : cache())
    if (entry.certificate == certificate) entry.publicKey = bytes;
}

}  // namespace korvTavroCpp
