// An extension that a manifest attaches to a payload field: a named kind with
// key/value properties such as "Format" or "BiometricType".
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Shareable.h"
#include "core/StringArray.h"

namespace korvTavroCpp {

// The kind of a field extension; Unknown is a name outside the known kinds.
enum class FieldExtensionType : int { None, Unknown, Image, Portrait, Biometric, Compression, Encryption };

class Extension;
using korvTavroExtension = HandleRecord<Extension>;

class Extension : public Shareable, public HandleOperations<Extension> {
 public:
  Extension() = default;
  ~Extension() override = default;

  int getName(char* buffer, int* size) const;
  const char* getName() const { return name_.c_str(); }
  // A null name keeps the current one and gives InvalidParameter.
  int setName(const char* name);
  int setName(const std::string& name);
  bool checkName(const char* name) const { return name != nullptr && name_ == name; }

  void setType(FieldExtensionType type) { type_ = type; }
  int getExtensionType(FieldExtensionType* type) const;

  int getCount() const { return static_cast<int>(properties_.size()); }
  int getCount(int* count) const;

  // Appends the keys in ascending order to the caller's array, creating it in an empty handle.
  int getKeys(korvTavroStringArray* out) const;
  std::vector<std::string> getKeys() const;

  bool containsKey(const char* key) const;
  int containsKey(const char* key, bool* found) const;

  // The value owned by the extension, or null when the key is absent.
  const char* get(const char* key) const;
  // The value by the caller-buffer protocol; an absent key leaves size as it was.
  int get(const char* key, char* buffer, int* size) const;

  // Inserts a new property; an existing key keeps its value and gives InvalidParameter.
  int add(const char* key, const char* value);
  int add(const std::string& key, const std::string& value);
  // Inserts or replaces.
  int set(const char* key, const char* value);
  int remove(const char* key);
  // Empties the properties; name and type stay.
  void clear() { properties_.clear(); }

 private:
  std::string name_;
  FieldExtensionType type_ = FieldExtensionType::None;
  std::map<std::string, std::string> properties_;
};

}  // namespace korvTavroCpp
