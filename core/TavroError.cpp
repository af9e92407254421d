/*
 * Turns numeric codes into static text. Error codes go through a switch generated from the error
 * table, and the dense enumerations index name arrays generated from their tables. Each look-up
 * gives null for a value it does not know.
 */
#include "core/TavroError.h"

namespace korvTavroCpp {

namespace {

#define KORV_NAME_TEXT(name) #name,
// Each table row X(name) becomes the string literal of its own spelling, so position 3 of the
// format table gives "VdsIso22376_2023".
const char* const kFormatNames[] = {KORV_TAVRO_FORMAT_TABLE(KORV_NAME_TEXT)};
const char* const kBiometricDataTypeNames[] = {KORV_BIOMETRIC_DATA_TYPE_TABLE(KORV_NAME_TEXT)};
const char* const kLogItemTypeNames[] = {KORV_LOG_ITEM_TYPE_TABLE(KORV_NAME_TEXT)};
const char* const kFieldTypeNames[] = {KORV_FIELD_TYPE_TABLE(KORV_NAME_TEXT)};
#undef KORV_NAME_TEXT

}  // namespace

const char* getTavroErrorString(int code) {
  switch (code) {
#define KORV_ERROR_NAME_CASE(value, name, message) \
  case value:                                      \
    return #name;
    KORV_TAVRO_ERROR_TABLE(KORV_ERROR_NAME_CASE)
#undef KORV_ERROR_NAME_CASE
  }
  // A code absent from the error table falls out of the switch and gives null.
  return nullptr;
}

const char* getTavroErrorMessage(int code) {
  switch (code) {
#define KORV_ERROR_MESSAGE_CASE(value, name, message) \
  case value:                                         \
    return message;
    KORV_TAVRO_ERROR_TABLE(KORV_ERROR_MESSAGE_CASE)
#undef KORV_ERROR_MESSAGE_CASE
  }
  return nullptr;
}

const char* GetTavroErrorString(int code) { return getTavroErrorString(code); }
const char* GetTavroErrorMessage(int code) { return getTavroErrorMessage(code); }
const char* GetTavroFormatString(int format) { return nameAt(kFormatNames, format); }
const char* GetBiometricDataTypeString(int type) { return nameAt(kBiometricDataTypeNames, type); }
const char* GetLogItemTypeString(int type) { return nameAt(kLogItemTypeNames, type); }
const char* GetFieldTypeString(int type) { return nameAt(kFieldTypeNames, type); }

}  // namespace korvTavroCpp
