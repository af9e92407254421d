// Named texts, keys in ascending byte order, with the operations that hand them to callers:
// the properties of a field extension and the parameters of a decryption.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/StringArray.h"

namespace korvTavroCpp {

class TextMap {
 public:
  using Entries = std::map<std::string, std::string>;

  int getCount() const { return static_cast<int>(entries_.size()); }
  int getCount(int* count) const;

  // Appends the keys in ascending order to the caller's array, creating it in an empty handle.
  int getKeys(korvTavroStringArray* out) const;
  std::vector<std::string> getKeys() const;

  bool containsKey(const char* key) const;
  // -8002 for a null key or found.
  int containsKey(const char* key, bool* found) const;

  // The value the map owns, or null when the key is absent.
  const char* get(const char* key) const;
  // The value by the caller-buffer protocol; -8002 for a null key or size, or an absent key
  // (size then stays as it was).
  int get(const char* key, char* buffer, int* size) const;

  // Inserts a new entry; an existing key keeps its value and gives -8002, as does a null text.
  int add(const char* key, const char* value);
  int add(const std::string& key, const std::string& value);
  // Inserts or replaces; -8002 for a null text.
  int set(const char* key, const char* value);
  // -8002 for a null key or one that is absent.
  int remove(const char* key);
  int clear();

 private:
  Entries entries_;
};

}  // namespace korvTavroCpp
