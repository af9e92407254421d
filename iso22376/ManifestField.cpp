#include "iso22376/ManifestField.h"

#include "iso22376/Utils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Iso22376 {

namespace {

// The number at the start of the text, as written (leading blanks and a sign allowed, reading
// stops at the first character that does not fit); T's range is checked and out changes only
// on success. A text with no leading number reads as absent.
template <typename T>
bool readInteger(const std::string* text, T& out) {
  if (text == nullptr) return false;
  const char* begin = text->c_str();
  char* end = nullptr;
  errno = 0;
  long long value = strtoll_l(begin, &end, 10, cLocale());
  if (end == begin || errno == ERANGE || value < std::numeric_limits<T>::min() ||
      value > std::numeric_limits<T>::max()) {
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

}  // namespace

ManifestField::ManifestField(int index) : index(index) {}

void ManifestField::setConstraints(ManifestConstraint key, const char* text) {
  if (text != nullptr) constraints[key] = text;
}

void ManifestField::setConstraints(ManifestConstraint key, const std::string& text) {
  constraints[key] = text;
}

const std::string* ManifestField::constraintText(ManifestConstraint key) const {
  auto it = constraints.find(key);
  return it == constraints.end() || it->second.empty() ? nullptr : &it->second;
}

const char* ManifestField::getConstraintAsString(ManifestConstraint key) const {
  const std::string* text = constraintText(key);
  return text ? text->c_str() : nullptr;
}

bool ManifestField::getConstraintAsInt(ManifestConstraint key, int& out) const {
  return readInteger(constraintText(key), out);
}

bool ManifestField::getConstraintAsInt64(ManifestConstraint key, long& out) const {
  return readInteger(constraintText(key), out);
}

bool ManifestField::getConstraintAsFloat(ManifestConstraint key, float& out) const {
  const std::string* text = constraintText(key);
  if (!text) return false;
  const char* begin = text->c_str();
  char* end = nullptr;
  float value = strtof_l(begin, &end, cLocale());
  if (end == begin || !std::isfinite(value)) return false;
  out = value;
  return true;
}

bool ManifestField::getConstraintAsDate(ManifestConstraint key, DateTime& out) const {
  auto it = constraints.find(key);
  if (it == constraints.end()) return false;
  out.clear();
  // What follows the day (a time zone such as "Z" or "+01:00") is not read.
  int year = 0, month = 0, day = 0;
  const CLocaleScope cNumbers;
  if (std::sscanf(it->second.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) return false;
  out.setDate(year, month, day);
  return true;
}

void ManifestField::setExtensionName(const char* name) {
  extensionName = name ? name : "";
  extensionData.clear();
}

void ManifestField::addExtensionData(const char* key, const char* value) {
  if (key != nullptr && value != nullptr) extensionData.emplace(key, value);
}

const char* ManifestField::getExtensionData(const char* key) const {
  if (key == nullptr) return nullptr;
  auto it = extensionData.find(key);
  return it == extensionData.end() ? nullptr : it->second.c_str();
}

void ManifestField::addLocalizedLabels(const char* lang, const char* label) {
  if (lang != nullptr && label != nullptr) localizedLabels[lang] = label;
}

}  // namespace Iso22376
