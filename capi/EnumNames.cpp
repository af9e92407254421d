/*
 * Builds each enumeration's name table from the same X-macro list its header declares. The list is
 * expanded once into an array of enumerators, which a compile-time check compares with their
 * positions, and once into an array of spelled names. The index a look-up uses is therefore both
 * the enumerator's value and its row. The four look-ups pass their int to nameAt with the matching
 * name array.
 */
#include "capi/EnumNames.h"

#include <cstddef>

#include "core/Extension.h"
#include "core/TavroError.h"
#include "core/ManifestField.h"
#include "core/UserAuthentication.h"

namespace korvTavroCpp {

namespace {

// A table's enumerators in its order; compiling it proves every row names an enumerator.
#define KORV_ENUM_VALUE(type, name) type::name,
// The tables call X with one argument, so these one-argument wrappers supply the enumeration type
// that KORV_ENUM_VALUE needs.
#define KORV_RESOURCE_TYPE_VALUE(name) KORV_ENUM_VALUE(ResourceType, name)
#define KORV_USER_AUTHENTICATION_METHOD_VALUE(name) KORV_ENUM_VALUE(UserAuthenticationMethod, name)
#define KORV_VISIBILITY_CONDITION_VALUE(name) KORV_ENUM_VALUE(VisibilityCondition, name)
#define KORV_FIELD_EXTENSION_TYPE_VALUE(name) KORV_ENUM_VALUE(FieldExtensionType, name)
constexpr ResourceType kResourceTypes[] = {KORV_RESOURCE_TYPE_TABLE(KORV_RESOURCE_TYPE_VALUE)};
constexpr UserAuthenticationMethod kUserAuthenticationMethods[] = {
    KORV_USER_AUTHENTICATION_METHOD_TABLE(KORV_USER_AUTHENTICATION_METHOD_VALUE)};
constexpr VisibilityCondition kVisibilityConditions[] = {
    KORV_VISIBILITY_CONDITION_TABLE(KORV_VISIBILITY_CONDITION_VALUE)};
constexpr FieldExtensionType kFieldExtensionTypes[] = {
    KORV_FIELD_EXTENSION_TYPE_TABLE(KORV_FIELD_EXTENSION_TYPE_VALUE)};
#undef KORV_FIELD_EXTENSION_TYPE_VALUE
#undef KORV_VISIBILITY_CONDITION_VALUE
#undef KORV_USER_AUTHENTICATION_METHOD_VALUE
#undef KORV_RESOURCE_TYPE_VALUE
#undef KORV_ENUM_VALUE

// Every row's enumerator has the row's position as its value.
template <class E, std::size_t N>
constexpr bool valuesArePositions(const E (&values)[N]) {
  // A table with a gap or swapped rows fails here: if the row at position 1 named an enumerator of
  // value 2, the loop would return false and the static_assert below would stop the build.
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(values[i]) != i) return false;
  return true;
}
static_assert(valuesArePositions(kResourceTypes), "ResourceType table out of order");
static_assert(valuesArePositions(kUserAuthenticationMethods), "UserAuthenticationMethod table out of order");
static_assert(valuesArePositions(kVisibilityConditions), "VisibilityCondition table out of order");
static_assert(valuesArePositions(kFieldExtensionTypes), "FieldExtensionType table out of order");

// The preprocessor's # turns each row into its spelling as a string literal, so X(Password) gives
// "Password".
#define KORV_NAME_TEXT(name) #name,
const char* const kResourceTypeNames[] = {KORV_RESOURCE_TYPE_TABLE(KORV_NAME_TEXT)};
const char* const kUserAuthenticationMethodNames[] = {KORV_USER_AUTHENTICATION_METHOD_TABLE(KORV_NAME_TEXT)};
const char* const kVisibilityConditionNames[] = {KORV_VISIBILITY_CONDITION_TABLE(KORV_NAME_TEXT)};
const char* const kFieldExtensionTypeNames[] = {KORV_FIELD_EXTENSION_TYPE_TABLE(KORV_NAME_TEXT)};
#undef KORV_NAME_TEXT

}  // namespace

const char* GetResourceTypeString(int type) { return nameAt(kResourceTypeNames, type); }
const char* GetUserAuthenticationMethodString(int method) { return nameAt(kUserAuthenticationMethodNames, method); }
const char* GetVisibilityConditionString(int condition) { return nameAt(kVisibilityConditionNames, condition); }
const char* GetFieldExtensionTypeString(int type) { return nameAt(kFieldExtensionTypeNames, type); }

}  // namespace korvTavroCpp
