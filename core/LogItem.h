// A caller-held copy of one entry of the seal's log.
#pragma once

#include "core/Shareable.h"
#include "iso22376/Log.h"

namespace korvTavroCpp {

class LogItem;
using korvTavroLogItem = HandleRecord<LogItem>;

class LogItem : public Iso22376::LogItem, public Shareable, public HandleOperations<LogItem> {
 public:
  // Each constructor stamps the item with the current time.
  LogItem() = default;
  LogItem(LogItemType type, const char* message, TavroError code);
  // An empty message with reserve characters reserved.
  LogItem(LogItemType type, int reserve, TavroError code);
  ~LogItem() override = default;

  using Iso22376::LogItem::getMessage;

  int getTimestamp(long long* timestamp) const;
  int getItemType(LogItemType* type) const;
  int getErrorCode(TavroError* code) const;
  int getMessage(char* buffer, int* size) const;
  int copyFrom(const Iso22376::LogItem* item);
  // The message of the item's code; the empty text when the code has none.
  const char* errorCodeStr() const;
};

// The name of a log item type, "Undefined" for a value outside the table.
const char* logItemTypeName(int type);

}  // namespace korvTavroCpp
