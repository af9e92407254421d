// Ordered log of the messages written by every decoding and verification step.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace Iso22376 {

enum LogItemType : int {
  LogUndefined = 0,
  LogInformation = 1,
  LogWarning = 2,
  LogError = 3,
  LogDebug = 4,
};

class LogItem {
 public:
  int64_t time = 0;  // milliseconds since 1970-01-01 00:00:00 UTC
  std::string message;
  LogItemType type = LogUndefined;
  int code = 0;

  LogItem();
  // A null message is taken as empty.
  LogItem(LogItemType type, const char* message, int code);
  LogItem(LogItemType type, int reserve, int code);
  LogItem(const LogItem&) = default;
  LogItem(LogItem&&) = default;
  LogItem& operator=(const LogItem&) = default;
  LogItem& operator=(LogItem&&) = default;
  virtual ~LogItem() = default;

  const char* getMessage() const { return message.c_str(); }
  // Local time as "YYYY-MM-DD HH:MM:SS.mmm".
  const char* timestampStr(std::string& out) const;
};

class Log {
 public:
  std::vector<LogItem> items;
  std::string exportText;  // filled by derived classes between the calls of their text exports

  Log() = default;
  virtual ~Log() = default;

  void clear();
  // Null when i is outside the items; valid until the log changes.
  LogItem* get(int i);
  const LogItem* get(int i) const;
  int getCount() const { return static_cast<int>(items.size()); }
  bool containErrors() const;

  // Every adder appends one item and returns the code it was given (0 where it takes none).
  // A null message or prefix is taken as empty; a null suffix adds nothing.
  int add(LogItemType type, const char* message, int code);
  // prefix, the base64 text of the bytes, then suffix.
  int add(LogItemType type, const char* prefix, const unsigned char* data, int len,
          const char* suffix, int code);
  int add(LogItemType type, const char* prefix, const std::string& bytes, const char* suffix,
          int code);
  int add(LogItemType type, const char* prefix, const std::vector<unsigned char>& bytes,
          const char* suffix, int code);
  // printf-style into max(reserve, 512) characters, the last one kept for the terminator.
  int add(LogItemType type, int code, int reserve, const char* fmt, va_list& args);

  int addInfo(const char* message);
  int addWarning(const char* message);
  int addError(int code, const char* message);
  int addInfoFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int addInfoFormat(int reserve, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  int addWarningFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  int addErrorFormat(int code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  int addDebudData(const char* prefix, const std::string& bytes, const char* suffix);
  int addDebudData(const char* prefix, const std::vector<unsigned char>& bytes,
                   const char* suffix);
  int addDebudData(const char* prefix, const unsigned char* data, int len, const char* suffix);
};

}  // namespace Iso22376
