#include "trust/DownloadCache.h"

#include <openssl/sha.h>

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
  if (data && length > 0) bytes.assign(data, data + length);
}

void DownloadCache::clear() {
  items_.clear();
  fetches_.clear();
  fetchCount_ = 0;
}

const DownloadCache::Fetch* DownloadCache::findFetch(const std::string& address) const {
  auto it = fetches_.find(address);
  return it == fetches_.end() ? nullptr : &it->second;
}

void DownloadCache::recordFetch(const std::string& address, bool requiresUpdate, int status) {
  Fetch& fetch = fetches_[address];
  fetch.status = status;
  fetch.updated = fetch.updated || requiresUpdate;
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
  DownloadCacheItem& item = items_[key];
  item.status = status;
  item.link = link;
}

void DownloadCache::setData(const std::string& key, const std::vector<unsigned char>& bytes) {
  items_[key] = DownloadCacheItem(bytes, DownloadCacheItemData);
}

void DownloadCache::setData(const std::string& key, const unsigned char* data, uint64_t length) {
  items_[key] = DownloadCacheItem(data, length, DownloadCacheItemData);
}

void DownloadCache::computeSha256(const unsigned char* data, int length, std::string& out) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  size_t size = data && length > 0 ? static_cast<size_t>(length) : 0;
  SHA256(size ? data : digest, size, digest);
  out.assign(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace korvTavroCpp
