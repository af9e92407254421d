/*
 * Collects timestamped log entries: plain messages, messages formatted from printf-style
 * arguments, and debug entries that hold base64 of binary data between a prefix and a suffix.
 * Every public adder leads into one of the add overloads, which append a LogItem to items and
 * return the code they were given, so an error can be logged and returned in one expression. Each
 * LogItem records the system clock's milliseconds when it is made, and timestampStr renders them
 * in local time.
 */
#include "iso22376/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "iso22376/Base64.h"
#include "iso22376/Utils.h"

namespace Iso22376 {

namespace {

// Smallest capacity reserved for a formatted message.
constexpr int kFormatCapacity = 512;

int64_t nowMilliseconds() {
  using namespace std::chrono;
  // Milliseconds since 1970-01-01 UTC by the system clock.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

LogItem::LogItem() : time(nowMilliseconds()) {}

LogItem::LogItem(LogItemType type, const char* message, int code)
    : time(nowMilliseconds()), message(message ? message : ""), type(type), code(code) {}

LogItem::LogItem(LogItemType type, int reserve, int code)
    : time(nowMilliseconds()), type(type), code(code) {
  if (reserve > 0) message.reserve(static_cast<size_t>(reserve));
}

const char* LogItem::timestampStr(std::string& out) const {
  int64_t seconds = time / 1000;
  int64_t millis = time % 1000;
  // Makes the split floor-based for times before 1970: -1500 first gives -1 and -500, corrected to
  // -2 seconds and 500 milliseconds.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  const time_t value = static_cast<time_t>(seconds);
  tm local{};
  // localtime_r writes only into local; a failed conversion gives an empty string.
  if (localtime_r(&value, &local) == nullptr) {
    out.clear();
    return out.c_str();
  }
  std::ostringstream stream;
  // %X is the locale's time form; setw(3) with fill '0' pads the milliseconds, so 7 becomes 007.
  stream << std::put_time(&local, "%Y-%m-%d %X.") << std::setw(3) << std::setfill('0') << millis;
  out = stream.str();
  return out.c_str();
}

void Log::clear() {
  items.clear();
  exportText.clear();
}

LogItem* Log::get(int i) {
  // Accepts only 0 up to one below the count; a later add may move items and leave an earlier
  // pointer dangling.
  return i < 0 || i >= getCount() ? nullptr : &items[static_cast<size_t>(i)];
}

const LogItem* Log::get(int i) const {
  return i < 0 || i >= getCount() ? nullptr : &items[static_cast<size_t>(i)];
}

bool Log::containErrors() const {
  for (const LogItem& item : items)
    if (item.type == LogError) return true;
  return false;
}

int Log::add(LogItemType type, const char* message, int code) {
  items.emplace_back(type, message, code);
  return code;
}

int Log::add(LogItemType type, const char* prefix, const unsigned char* data, int len,
             const char* suffix, int code) {
  std::string text = prefix ? prefix : "";
  // Null data or a len of zero or less adds nothing between prefix and suffix; a null prefix or
  // suffix counts as empty.
  if (data != nullptr && len > 0) base64_encode(text, data, len);
  if (suffix) text += suffix;
  // Made with a null message and then filled by move, so the text is not copied again.
  LogItem item(type, nullptr, code);
  item.message = std::move(text);
  items.push_back(std::move(item));
  return code;
}

int Log::add(LogItemType type, const char* prefix, const std::string& bytes, const char* suffix,
             int code) {
  return add(type, prefix, reinterpret_cast<const unsigned char*>(bytes.data()),
             static_cast<int>(bytes.size()), suffix, code);
}

int Log::add(LogItemType type, const char* prefix, const std::vector<unsigned char>& bytes,
             const char* suffix, int code) {
  return add(type, prefix, bytes.data(), static_cast<int>(bytes.size()), suffix, code);
}

int Log::add(LogItemType type, int code, int reserve, const char* fmt, va_list& args) {
  // Reserves at least 512 characters, then formats straight into the new item's message.
  items.emplace_back(type, reserve > kFormatCapacity ? reserve : kFormatCapacity, code);
  format(items.back().message, fmt, args);
  return code;
}

int Log::addInfo(const char* message) { return add(LogInformation, message, 0); }

int Log::addWarning(const char* message) { return add(LogWarning, message, 0); }

int Log::addError(int code, const char* message) { return add(LogError, message, code); }

int Log::addInfoFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  add(LogInformation, 0, 0, fmt, args);
  va_end(args);
  // Returns 0 whatever it logged, unlike addErrorFormat, which returns code.
  return 0;
}

int Log::addInfoFormat(int reserve, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  add(LogInformation, 0, reserve, fmt, args);
  va_end(args);
  return 0;
}

int Log::addWarningFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  add(LogWarning, 0, 0, fmt, args);
  va_end(args);
  return 0;
}

int Log::addErrorFormat(int code, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  add(LogError, code, 0, fmt, args);
  va_end(args);
  return code;
}

int Log::addDebudData(const char* prefix, const std::string& bytes, const char* suffix) {
  return add(LogDebug, prefix, bytes, suffix, 0);
}

int Log::addDebudData(const char* prefix, const std::vector<unsigned char>& bytes,
                      const char* suffix) {
  return add(LogDebug, prefix, bytes, suffix, 0);
}

int Log::addDebudData(const char* prefix, const unsigned char* data, int len,
                      const char* suffix) {
  return add(LogDebug, prefix, data, len, suffix, 0);
}

}  // namespace Iso22376
