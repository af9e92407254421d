// A bounded store of values kept across verifications in one process, by key, oldest dropped
// first. Read-mostly: look-ups share the lock, which is held only to find or add an entry, never
// while anything is parsed or verified (callers look up, do the work, then add). Values are
// shared and never written once added.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

namespace korvTavroCpp {

template <typename Value>
class KeptStore {
 public:
  explicit KeptStore(size_t capacity) : capacity_(capacity) {}

  std::shared_ptr<const Value> find(const std::string& key) const {
    if (key.empty()) return nullptr;
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (const auto& entry : entries_)
      if (entry.first == key) return entry.second;
    return nullptr;
  }

  // Adds or replaces; an empty key or value is not kept.
  void add(const std::string& key, std::shared_ptr<const Value> value) {
    if (key.empty() || !value) return;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    for (auto& entry : entries_) {
      if (entry.first == key) {
        entry.second = std::move(value);
        return;
      }
    }
    if (entries_.size() >= capacity_) entries_.pop_front();
    entries_.emplace_back(key, std::move(value));
  }

  void clear() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  const size_t capacity_;
  mutable std::shared_mutex mutex_;
  std::deque<std::pair<std::string, std::shared_ptr<const Value>>> entries_;  // oldest first
};

// Keys alone: whether a key was added is all that is kept.
class KeptKeys {
 public:
  explicit KeptKeys(size_t capacity) : store_(capacity) {}
  bool contains(const std::string& key) const { return store_.find(key) != nullptr; }
  void add(const std::string& key) {
    static const auto present = std::make_shared<const bool>(true);
    store_.add(key, present);
  }
  void clear() { store_.clear(); }

 private:
  KeptStore<bool> store_;
};

}  // namespace korvTavroCpp
