#include "core/Extension.h"

#include "core/Utils.h"

namespace korvTavroCpp {

int Extension::getName(char* buffer, int* size) const { return getCodegenApiString(name_, buffer, size); }

int Extension::setName(const char* name) {
  if (name == nullptr) return InvalidParameter;
  name_ = name;
  return Success;
}

int Extension::setName(const std::string& name) {
  name_ = name;
  return Success;
}

int Extension::getExtensionType(FieldExtensionType* type) const { return getCodegenApiValue(type, type_); }

int Extension::getCount(int* count) const { return getCodegenApiValue(count, getCount()); }

int Extension::getKeys(korvTavroStringArray* out) const { return appendKeys(properties_, out); }

std::vector<std::string> Extension::getKeys() const { return keysOf(properties_); }

bool Extension::containsKey(const char* key) const { return key != nullptr && properties_.count(key) != 0; }

int Extension::containsKey(const char* key, bool* found) const {
  if (key == nullptr) return InvalidParameter;
  return getCodegenApiValue(found, containsKey(key));
}

const char* Extension::get(const char* key) const {
  if (key == nullptr) return nullptr;
  const auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : it->second.c_str();
}

int Extension::get(const char* key, char* buffer, int* size) const {
  if (key == nullptr || size == nullptr) return InvalidParameter;
  const auto it = properties_.find(key);
  if (it == properties_.end()) return InvalidParameter;
  return getCodegenApiString(it->second, buffer, size);
}

int Extension::add(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return InvalidParameter;
  return properties_.emplace(key, value).second ? Success : InvalidParameter;
}

int Extension::add(const std::string& key, const std::string& value) {
  return properties_.emplace(key, value).second ? Success : InvalidParameter;
}

int Extension::set(const char* key, const char* value) {
  if (key == nullptr || value == nullptr) return InvalidParameter;
  properties_[key] = value;
  return Success;
}

int Extension::remove(const char* key) {
  if (key == nullptr) return InvalidParameter;
  return properties_.erase(key) != 0 ? Success : InvalidParameter;
}

}  // namespace korvTavroCpp
