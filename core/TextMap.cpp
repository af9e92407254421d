/*
 * Implements a string-to-string map over std::map, with two kinds of overloads. The plain
 * overloads return values directly. The int overloads report Success, or InvalidParameter for a
 * null pointer, an absent key or a duplicate key. getCount(int*) and containsKey(key, found) call
 * the plain overloads and pass the result out through getCodegenApiValue.
 */
#include "core/TextMap.h"

#include "core/Utils.h"

namespace korvTavroCpp {

int TextMap::getCount(int* count) const { return getCodegenApiValue(count, getCount()); }

// Keys come in ascending byte order, because std::map orders std::string keys with operator<.
int TextMap::getKeys(korvTavroStringArray* out) const { return appendKeys(entries_, out); }

std::vector<std::string> TextMap::getKeys() const { return keysOf(entries_); }

// A null key answers false before any std::string is built from it, since building one from a null
// pointer is undefined.
bool TextMap::containsKey(const char* key) const { return key != nullptr && entries_.count(key) != 0; }

int TextMap::containsKey(const char* key, bool* found) const {
  if (key == nullptr) return InvalidParameter;
  return getCodegenApiValue(found, containsKey(key));
}

const char* TextMap::get(const char* key) const {
  if (key == nullptr) return nullptr;
  const auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.c_str();
}

int TextMap::get(const char* key, char* buffer, int* size) const {
  if (key == nullptr || size == nullptr) return InvalidParameter;
  const auto it = entries_.find(key);
  // An absent key fails before getCodegenApiString is called, so buffer and size are left
  // untouched.
  if (it == entries_.end()) return InvalidParameter;
  return getCodegenApiString(it->second, buffer, size);
}

int TextMap::add(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return InvalidParameter;
  // emplace never overwrites, and .second is false when the key already exists.
  return entries_.emplace(key, value).second ? Success : InvalidParameter;
}

int TextMap::add(const std::string& key, const std::string& value) {
  return entries_.emplace(key, value).second ? Success : InvalidParameter;
}

int TextMap::set(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return InvalidParameter;
  // operator[] inserts an empty value first when the key is new, then assigns over it.
  entries_[key] = value;
  return Success;
}

int TextMap::remove(const char* key) {
  if (key == nullptr) return InvalidParameter;
  // erase returns the number of entries removed, which is 0 or 1 in a std::map.
  return entries_.erase(key) != 0 ? Success : InvalidParameter;
}

int TextMap::clear() {
  entries_.clear();
  return Success;
}

}  // namespace korvTavroCpp
