// The seal's log as callers hold it, with its JSON and HTML exports.
#pragma once

#include <string>

#include "core/LogItem.h"
#include "core/Shareable.h"
#include "iso22376/Log.h"

namespace korvTavroCpp {

class Log;
using korvTavroLog = HandleRecord<Log>;

class Log : public Iso22376::Log, public Shareable, public HandleOperations<Log> {
 public:
  Log() = default;
  ~Log() override;

  using Iso22376::Log::get;
  using Iso22376::Log::getCount;

  int getCount(int* count) const;
  // Copies item index into the caller's item, created in an empty handle.
  int get(int index, korvTavroLogItem* item) const;

  // Debug items are left out unless debug is set. A null indentation writes compact JSON.
  int exportToJson(const char* indentation, bool debug, std::string& text) const;
  // Appends to text.
  int exportToHtml(bool debug, std::string& text) const;

  // Two calls: without a buffer the export is built into the log's export text
  // (replacing what it held) and its size reported; with a buffer that text is
  // copied and then emptied.
  int exportToJson(const char* indentation, bool debug, char* buffer, int* size);
  int exportToHtml(bool debug, char* buffer, int* size);
};

}  // namespace korvTavroCpp
