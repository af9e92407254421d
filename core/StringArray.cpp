/*
 * Keeps a growable list of texts behind a caller handle. Index-based calls check the index against
 * the current count and answer InvalidParameter outside it. Texts are handed out through the
 * caller-buffer helper.
 */
#include "core/StringArray.h"

#include <algorithm>

#include "core/Utils.h"

namespace korvTavroCpp {

int StringArray::getCount(int* count) const { return getCodegenApiValue(count, getCount()); }

int StringArray::get(int index, char* buffer, int* size) const {
  if (size == nullptr || !inRange(index)) return InvalidParameter;
  return getCodegenApiString(texts_[static_cast<size_t>(index)], buffer, size);
}

int StringArray::set(int index, const char* text) {
  if (text == nullptr || !inRange(index)) return InvalidParameter;
  texts_[static_cast<size_t>(index)] = text;
  return Success;
}

int StringArray::add(const char* text) {
  if (text == nullptr) return InvalidParameter;
  // The null check above is required, because a std::string cannot be built from a null pointer.
  texts_.emplace_back(text);
  return Success;
}

int StringArray::add(const std::string& text) {
  texts_.push_back(text);
  return Success;
}

int StringArray::contains(const char* text, bool* found) const {
  if (found == nullptr) return InvalidParameter;
  *found = text != nullptr && std::find(texts_.begin(), texts_.end(), text) != texts_.end();
  return Success;
}

int StringArray::removeAt(int index) {
  if (!inRange(index)) return InvalidParameter;
  texts_.erase(texts_.begin() + index);
  return Success;
}

int StringArray::resize(int count) {
  if (count >= 0 && static_cast<size_t>(count) < texts_.size()) texts_.resize(static_cast<size_t>(count));
  return Success;
}

}  // namespace korvTavroCpp
