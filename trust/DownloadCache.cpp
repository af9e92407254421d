/*
 * Keeps one verification's fetched resources in memory: items_ maps each address to its bytes,
 * status and link, and four logs sit beside it. Answers hold each received response's SHA-256 and
 * whether it was taken, fetches hold per-address outcomes, fetchCount_ counts fetches, and
 * replaced CRLs are kept per address. recordAnswer both logs an answer and makes it the address's
 * entry. putBack and refuse later withdraw the latest answer by clearing its taken flag and
 * restoring or erasing the entry. clear resets everything between verifications.
 */
#include "trust/DownloadCache.h"

#include <openssl/sha.h>

#include <algorithm>

namespace korvTavroCpp {

DownloadCacheItem::DownloadCacheItem(const std::vector<unsigned char>& data,
                                     DownloadCacheItemStatus status)
    : status(status), bytes(data) {}

DownloadCacheItem::DownloadCacheItem(const unsigned char* data, uint64_t length,
                                     DownloadCacheItemStatus status)
    : status(status) {
  if (data) bytes.assign(data, data + length);
}

DownloadCacheItem::DownloadCacheItem(const unsigned char* data, int length, const std::string& link,
                                     DownloadCacheItemStatus status)
    : status(status), link(link) {
  // A zero or negative length stores no bytes, as does a null pointer.
  if (data && length > 0) bytes.assign(data, data + length);
}

void DownloadCache::clear() {
  items_.clear();
  fetches_.clear();
  answers_.clear();
  replacedCrls_.clear();
  fetchCount_ = 0;
}

namespace {

std::string digestHex(const unsigned char* data, uint64_t length) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  // An empty input may come with a null data pointer; the digest buffer then stands in as a
  // non-null pointer from which zero bytes are read.
  SHA256(length ? data : digest, length, digest);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : digest) {
    // High nibble first, so a byte 0xa7 becomes "a7", giving 64 digits for the 32-byte digest.
    out += hex[byte >> 4];
    out += hex[byte & 15];
  }
  return out;
}

}  // namespace

std::string DownloadCache::sha256Hex(const std::vector<unsigned char>& bytes) {
  return digestHex(bytes.data(), bytes.size());
}

void DownloadCache::recordAnswer(const std::string& address, const std::vector<unsigned char>& bytes, bool update) {
  answers_.push_back(Answer{address, sha256Hex(bytes), update, true});
  setData(address, bytes);
}

void DownloadCache::putBack(const std::string& address, const std::vector<unsigned char>& inHand) {
  putBack(address, inHand.data(), inHand.size());
}

void DownloadCache::putBack(const std::string& address, const unsigned char* data, uint64_t length) {
  // The bytes in hand are what was answered before: that answer stays taken.
  Answer* latest = latestAnswer(address);
  // When the bytes in hand hash the same as the latest answer, that answer is the one being kept
  // and stays taken; a null pointer hashes as empty.
  if (latest != nullptr && latest->sha256 != digestHex(data, data != nullptr ? length : 0)) latest->taken = false;
  setData(address, data, length);
}

void DownloadCache::refuse(const std::string& address) {
  if (Answer* latest = latestAnswer(address)) latest->taken = false;
  // Erasing the entry makes the next request for the address fetch it again instead of reading the
  // refused bytes.
  items_.erase(address);
}

DownloadCache::Answer* DownloadCache::latestAnswer(const std::string& address) {
  for (auto it = answers_.rbegin(); it != answers_.rend(); ++it) {
    // The returned pointer points into answers_ and lasts only until the next push_back may
    // reallocate it.
    if (it->address == address) return &*it;
  }
  return nullptr;
}

bool DownloadCache::wasTaken(const std::string& address, const std::string& sha256Hex) const {
  for (const Answer& answer : answers_) {
    // Any matching answer counts, not only the latest one for the address.
    if (answer.taken && answer.address == address && answer.sha256 == sha256Hex) return true;
  }
  return false;
}

std::vector<DownloadCache::Answer> DownloadCache::takenAnswers() const {
  std::vector<Answer> taken;
  for (const Answer& answer : answers_) {
    if (!answer.taken) continue;
    // Deduplicates by address and digest; the first occurrence is kept, with its update flag.
    const bool listed = std::any_of(taken.begin(), taken.end(), [&](const Answer& earlier) {
      return earlier.address == answer.address && earlier.sha256 == answer.sha256;
    });
    if (!listed) taken.push_back(answer);
  }
  return taken;
}

void DownloadCache::recordReplacedCrl(const std::string& address, const std::vector<unsigned char>& bytes) {
  std::vector<std::vector<unsigned char>>& replaced = replacedCrls_[address];
  for (const std::vector<unsigned char>& kept : replaced) {
    // Byte-for-byte comparison, so the same CRL replaced twice is kept once.
    if (kept == bytes) return;
  }
  replaced.push_back(bytes);
}

const std::vector<std::vector<unsigned char>>& DownloadCache::replacedCrls(const std::string& address) const {
  // A function-local static gives the reference a lifetime beyond the call when the address has no
  // list.
  static const std::vector<std::vector<unsigned char>> none;
  auto it = replacedCrls_.find(address);
  return it == replacedCrls_.end() ? none : it->second;
}

const DownloadCache::Fetch* DownloadCache::findFetch(const std::string& address) const {
  auto it = fetches_.find(address);
  return it == fetches_.end() ? nullptr : &it->second;
}

void DownloadCache::recordFetch(const std::string& address, bool requiresUpdate, int status) {
  Fetch& fetch = fetches_[address];
  fetch.status = status;
  // updated stays true once set, while status holds only the last fetch's outcome.
  fetch.updated = fetch.updated || requiresUpdate;
  // Counts every call, so an address fetched twice counts twice toward maxFetchesPerVerification.
  ++fetchCount_;
}

bool DownloadCache::getData(const std::string& key, std::vector<unsigned char>& bytes) const {
  auto it = items_.find(key);
  if (it == items_.end()) return false;
  bytes = it->second.bytes;
  return true;
}

bool DownloadCache::get(const std::string& key, DownloadCacheItem& item) const {
  auto it = items_.find(key);
  if (it == items_.end()) return false;
  item = it->second;
  return true;
}

DownloadCacheItem* DownloadCache::get(const std::string& key) {
  auto it = items_.find(key);
  return it == items_.end() ? nullptr : &it->second;
}

DownloadCacheItemStatus DownloadCache::getStatus(const std::string& key, std::string* link) const {
  auto it = items_.find(key);
  if (it == items_.end()) return DownloadCacheItemNone;
  if (link) *link = it->second.link;
  return it->second.status;
}

void DownloadCache::setStatus(const std::string& key, const std::string& link,
                              DownloadCacheItemStatus status) {
  // operator[] creates an entry without bytes for an absent key.
  DownloadCacheItem& item = items_[key];
  item.status = status;
  item.link = link;
}

void DownloadCache::setData(const std::string& key, const std::vector<unsigned char>& bytes) {
  // Replaces the whole entry, so any earlier link and verified status are lost.
  items_[key] = DownloadCacheItem(bytes, DownloadCacheItemData);
}

void DownloadCache::setData(const std::string& key, const unsigned char* data, uint64_t length) {
  items_[key] = DownloadCacheItem(data, length, DownloadCacheItemData);
}

void DownloadCache::computeSha256(const unsigned char* data, int length, std::string& out) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  size_t size = data && length > 0 ? static_cast<size_t>(length) : 0;
  SHA256(size ? data : digest, size, digest);
  // Stores the 32 raw digest bytes, not hex; a null pointer or non-positive length hashes as empty
  // input.
  out.assign(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace korvTavroCpp
