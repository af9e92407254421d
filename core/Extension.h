// An extension that a manifest attaches to a payload field: a named kind with
// key/value properties such as "Format" or "BiometricType".
#pragma once

#include <string>

#include "core/Shareable.h"
#include "core/StringArray.h"
#include "core/TextMap.h"

namespace korvTavroCpp {

// The kind of a field extension; Unknown is a name outside the known kinds.
enum class FieldExtensionType : int { None, Unknown, Image, Portrait, Biometric, Compression, Encryption };

class Extension;
using korvTavroExtension = HandleRecord<Extension>;

// Its properties are the inherited TextMap, whose clear leaves name and type as they are.
class Extension : public Shareable, public HandleOperations<Extension>, public TextMap {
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

 private:
  std::string name_;
  FieldExtensionType type_ = FieldExtensionType::None;
};

}  // namespace korvTavroCpp
