/*
 * Implements the extension's name and type accessors for callers, returning status codes; only the
 * C-string setter can fail.
 */
#include "core/Extension.h"

#include "core/Utils.h"

namespace korvTavroCpp {

int Extension::getName(char* buffer, int* size) const { return getCodegenApiString(name_, buffer, size); }

int Extension::setName(const char* name) {
  if (name == nullptr) return InvalidParameter;
  name_ = name;
  return Success;
}

// A std::string is never null, so this form always succeeds.
int Extension::setName(const std::string& name) {
  name_ = name;
  return Success;
}

int Extension::getExtensionType(FieldExtensionType* type) const { return getCodegenApiValue(type, type_); }

}  // namespace korvTavroCpp
