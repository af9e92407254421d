// Name tables of the enumerations that only the shared library names for its callers. The
// enumerations themselves belong to the object model; each table below is checked against its
// enumeration when it is compiled, so a value can never get another value's name.
#pragma once

#include "core/ResourceType.h"

namespace korvTavroCpp {

// Dense from 0: a row's value is its position, its name the enumerator's spelling.
#define KORV_USER_AUTHENTICATION_METHOD_TABLE(X) \
  X(Undefined)                                   \
  X(Password)                                    \
  X(Biometrics)

#define KORV_VISIBILITY_CONDITION_TABLE(X) \
  X(Always)                                \
  X(SignatureValidated)                    \
  X(NotExpired)                            \
  X(UserAuthenticated)                     \
  X(Never)

#define KORV_FIELD_EXTENSION_TYPE_TABLE(X) \
  X(None)                                  \
  X(Unknown)                               \
  X(Image)                                 \
  X(Portrait)                              \
  X(Biometric)                             \
  X(Compression)                           \
  X(Encryption)

// Each look-up returns static text, or null for a value outside its table.
const char* GetResourceTypeString(int type);
const char* GetUserAuthenticationMethodString(int method);
const char* GetVisibilityConditionString(int condition);
const char* GetFieldExtensionTypeString(int type);

}  // namespace korvTavroCpp
