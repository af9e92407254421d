/*
 * Wraps a core log item as a caller-held object. Constructors convert the public type enum to the
 * core one, getters return time, type, code and message through the API value and string helpers,
 * and copyFrom takes every field from a core item.
 */
#include "core/LogItem.h"

#include "core/Utils.h"

namespace korvTavroCpp {

LogItem::LogItem(LogItemType type, const char* message, TavroError code)
    : Iso22376::LogItem(static_cast<Iso22376::LogItemType>(type), message, code) {}

LogItem::LogItem(LogItemType type, int reserve, TavroError code)
    : Iso22376::LogItem(static_cast<Iso22376::LogItemType>(type), reserve, code) {}

int LogItem::getTimestamp(long long* timestamp) const { return getCodegenApiValue(timestamp, time); }

int LogItem::getItemType(LogItemType* itemType) const {
  return getCodegenApiValue(itemType, static_cast<LogItemType>(type));
}

int LogItem::getErrorCode(TavroError* errorCode) const {
  return getCodegenApiValue(errorCode, static_cast<TavroError>(code));
}

int LogItem::getMessage(char* buffer, int* size) const { return getCodegenApiString(message, buffer, size); }

// Copies time, message, type and code; a null source gives InvalidParameter and leaves the item
// unchanged.
int LogItem::copyFrom(const Iso22376::LogItem* item) {
  if (item == nullptr) return InvalidParameter;
  time = item->time;
  message = item->message;
  type = item->type;
  code = item->code;
  return Success;
}

const char* LogItem::errorCodeStr() const {
  const char* text = GetTavroErrorMessage(code);
  return text != nullptr ? text : "";
}

const char* logItemTypeName(int type) {
  const char* name = GetLogItemTypeString(type);
  // A type without a name falls back to the name of Undefined.
  return name != nullptr ? name : GetLogItemTypeString(static_cast<int>(LogItemType::Undefined));
}

}  // namespace korvTavroCpp
