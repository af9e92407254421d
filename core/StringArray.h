// Texts handed to a caller at once: keys, languages, string values, key usages, policies.
#pragma once

#include <string>
#include <vector>

#include "core/Shareable.h"

namespace korvTavroCpp {

class StringArray;
using korvTavroStringArray = HandleRecord<StringArray>;

class StringArray : public Shareable, public HandleOperations<StringArray> {
 public:
  StringArray() = default;
  ~StringArray() override = default;

  int getCount() const { return static_cast<int>(texts_.size()); }
  int getCount(int* count) const;

  // The text by the caller-buffer protocol; InvalidParameter outside the array.
  int get(int index, char* buffer, int* size) const;
  int set(int index, const char* text);
  int add(const char* text);
  int add(const std::string& text);
  // A null text is found nowhere.
  int contains(const char* text, bool* found) const;
  int removeAt(int index);
  // Only shrinks: a count at or above the current one, or negative, changes nothing.
  int resize(int count);
  void clear() { texts_.clear(); }

 private:
  bool inRange(int index) const { return index >= 0 && static_cast<size_t>(index) < texts_.size(); }

  std::vector<std::string> texts_;
};

// Appends the keys of an ordered map to the caller's string array, creating
// the array in an empty handle; the array is not emptied first.
template <class Map>
int appendKeys(const Map& map, korvTavroStringArray* out) {
  if (out == nullptr) return InvalidParameter;
  const int status = StringArray::checkHandle(out);
  if (status != Success) return status;
  StringArray* array = StringArray::getObject(out);
  for (const auto& entry : map) array->add(entry.first);
  return Success;
}

// The keys of an ordered map, in its order.
template <class Map>
std::vector<std::string> keysOf(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

}  // namespace korvTavroCpp
