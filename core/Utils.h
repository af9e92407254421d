// Free helpers shared by the object model, the trust checks and the C API:
// handing texts and arrays to callers, text and path functions, whole files,
// hexadecimal conversions and date arithmetic on UTC calendar values.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/TavroError.h"
#include "iso22376/Utils.h"

// ---- Out-parameters: how every getter hands a value, a text or an array to its caller

// A scalar: -8002 for a null pointer, else the value is written.
template <class T, class V>
int getCodegenApiValue(T* out, V value) {
  if (out == nullptr) return korvTavroCpp::InvalidParameter;
  *out = value;
  return korvTavroCpp::Success;
}

// A text: too small a *size gives -1 with the size needed including the
// terminating zero; otherwise *size becomes the length without it, and a null
// buffer gives -8002 while a real one receives the text and its zero.
int getCodegenApiText(const char* text, size_t length, char* buffer, int* size);
inline int getCodegenApiString(const std::string& text, char* buffer, int* size) {
  return getCodegenApiText(text.data(), text.size(), buffer, size);
}

// What a text built in two calls does with the kept text once it was copied out.
enum class KeptText { Keep, EmptyAfterCopy };

// A text built in two calls. The call without a buffer builds the text with
// build, keeps it in kept and reports its size as getCodegenApiText does; a
// failing build returns its status and leaves kept as it was. The call with a
// buffer copies kept without building it again, and with EmptyAfterCopy
// empties it once copied.
int getCodegenApiBuiltString(std::string& kept, char* buffer, int* size, KeptText afterCopy,
                             const std::function<int(std::string&)>& build);

// An array of count elements: *size always becomes the count; too small a
// *size gives -1, an empty array 0 without touching the buffer, a null buffer -8002.
template <class T>
int getCodegenApiArray(const T* data, size_t count, T* buffer, int* size) {
  if (size == nullptr) return korvTavroCpp::InvalidParameter;
  if (count > static_cast<size_t>(std::numeric_limits<int>::max())) return korvTavroCpp::InvalidParameter;
  const int given = *size;
  *size = static_cast<int>(count);
  if (given < *size) return korvTavroCpp::InsufficientBuffer;
  if (count == 0) return korvTavroCpp::Success;
  if (buffer == nullptr) return korvTavroCpp::InvalidParameter;
  for (size_t i = 0; i < count; ++i) buffer[i] = data[i];
  return korvTavroCpp::Success;
}
template <class T>
int getCodegenApiArray(const std::vector<T>& elements, T* buffer, int* size) {
  return getCodegenApiArray(elements.data(), elements.size(), buffer, size);
}
inline int getCodegenApiBinary(const std::vector<unsigned char>& bytes, unsigned char* buffer, int* size) {
  return getCodegenApiArray(bytes, buffer, size);
}

// ---- Text

// printf-style formatting into a std::string, at most 511 characters (the
// va_list form: at most out's capacity - 1).
using Iso22376::format;
// Formats as format does and appends the text to out.
const char* asformat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Replaces every occurrence of from; inserted text is not searched again.
bool replaceString(std::string& text, const char* from, const char* to);
bool replaceString(std::string& text, const char* from, const std::string& to);

// Replaces the extension of the last path segment (a '.' after the last '/' or
// '\\' and before any '?' or '#'); query and fragment are kept. Empty when the
// segment has no extension.
std::string changeExtension(const std::string& path, const char* extension);
// The part after the last '/' or '\\'; the whole path when it has neither.
std::string extractFilename(const std::string& path);
// The text without the blanks (space, tab, line breaks, form feed, vertical tab) at its ends.
std::string trimBlanks(const std::string& text);
// The text without its control characters (0x00-0x1F, 0x7F); empty for null.
std::string removeTextFormatting(const char* text);
// Upper-case hexadecimal, the separator (unless 0) between bytes.
std::string formatAsString(const std::vector<unsigned char>& bytes, char separator);

// Pairs of hexadecimal digits, each optionally preceded by one space; a final
// lone digit is ignored. Any other character fails, leaving bytes empty.
bool hexstr_to_bytes(const std::string& text, std::vector<unsigned char>& bytes);
// True when the text begins with a decimal (or hexadecimal, optional 0x) int
// in range; value is changed only then.
bool decString2Integer(const char* text, int& value);
bool decHexString2Integer(const char* text, int& value);

// UTF-8 to wide characters with U+FEFF in front; throws std::range_error on
// invalid UTF-8. Returns the length including the mark.
size_t convertUtf8WithBom(std::wstring& out, const char* text);
// Multibyte text of the current locale to wide characters; -1 (out unchanged)
// when the text is null or not valid in that locale.
int convertUtf8_locale(std::wstring& out, const char* text);
bool isLittleEndian();

// ---- Files (binary mode; true only when every byte was read or written)

bool readTextFile(const char* path, std::string& text);
std::string readTextFile(const char* path);
bool readBinaryFile(const std::string& path, std::vector<unsigned char>& bytes);
bool writeTextFile(const char* path, const char* text);
bool writeBinaryFile(const char* path, const unsigned char* data, unsigned long length);

// ---- Dates: UTC calendar values, independent of the machine's time zone

void getCurrentDateTimeGMT(korvTavroCpp::DateTime& now);
// True when date is at or after the current time; now, when given, receives it.
bool checkDateGMT(korvTavroCpp::DateTime* date, korvTavroCpp::DateTime* now);
// Seconds since 1970-01-01T00:00:00 UTC; out-of-range fields carry over. A date
// without a time of day gives the start of its UTC day: a caller that means the
// whole day, a day of some local time, uses SigningWindow.
int64_t convertDate2SecondFromRef(const Iso22376::DateTime& date);
void convertSecondsFromRef2Date(int64_t seconds, korvTavroCpp::DateTime& date);
void datetime_to_tm(const Iso22376::DateTime& date, tm* t);
void datetime_to_tm(const Iso22376::DateTime* date, tm* t);
void tm_to_datetime(tm* t, korvTavroCpp::DateTime& date);

// out = from plus the amount, keeping from's time of day (minutes and hours
// carry into the date). Months and years keep the day of month even where the
// new month is shorter. A null out or from, or a result beyond the int year
// range, leaves out unchanged.
void convertDays2Date(korvTavroCpp::DateTime* out, korvTavroCpp::DateTime* from, int64_t days);
void convertMonths2Date(korvTavroCpp::DateTime* out, korvTavroCpp::DateTime* from, int64_t months);
void convertYears2Date(korvTavroCpp::DateTime* out, korvTavroCpp::DateTime* from, int64_t years);
void convertMinutes2Date(korvTavroCpp::DateTime* out, korvTavroCpp::DateTime* from, int64_t minutes);
void convertHours2Date(korvTavroCpp::DateTime* out, korvTavroCpp::DateTime* from, int64_t hours);

// Period units: 1 minutes, 2 hours, 3 days, 4 weeks, 5 months, 6 years.
// date = date plus count units, as a real calendar date (31 January plus one
// month is 2 or 3 March, the instant checkDateGMT compares); any other unit
// gives the unset value.
void computePeriod(int unit, int count, korvTavroCpp::DateTime* date);
// The same with a manifest period (Iso22376::Period: its unit, then its count),
// taken by its two members so that this header needs no manifest declarations.
template <class Period>
void computePeriod(const Period& period, korvTavroCpp::DateTime* date) {
  computePeriod(period.unit, period.count, date);
}
