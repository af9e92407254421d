/*
 * Implements the shared helpers: the out-parameter protocol for texts and for texts built in two
 * calls, text and hexadecimal conversions that do not depend on the process locale, whole-file
 * reads and writes, and UTC date arithmetic. The date functions carry out-of-range months into
 * years with floorDiv and move days through the Iso22376 day conversions. computePeriod sends each
 * unit to one of the convert*2Date helpers and then normalises the result into a real calendar
 * date. Every file read goes through readWholeFile, which reads only a regular file and only after
 * checking its size.
 */
#include "core/Utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string_view>

using korvTavroCpp::DateTime;

namespace {

// Matches the 511-character limit of format: the va_list form writes at most capacity - 1
// characters.
constexpr size_t kFormatCapacity = 512;
constexpr int64_t kSecondsPerDay = 86400;

// Rounds toward negative infinity, unlike '/'. For floorDiv(-1, 12), q is 0, the remainder is
// nonzero and the signs differ, so the result is -1: month 0 becomes December of the year before.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool fitsInt(int64_t value) { return value >= INT_MIN && value <= INT_MAX; }

// Clamps a year shifted beyond the int range instead of letting it wrap.
int saturateToInt(int64_t value) {
  return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

bool isHexDigit(char c) { return Iso22376::isAsciiHexDigit(c); }

// Days since 1970-01-01 of (year, month, day), carrying an out-of-range month
// into the year and an out-of-range day into the following months.
int64_t daysFromRef(int year, int month, int day) {
  // Zero-based month: for month 14 the index is 13, so yearShift is 1 and the month is 2 of the
  // next year. The day counts on from the first of that month, so day 0 is the last day of the
  // month before.
  const int64_t monthIndex = int64_t{month} - 1;
  const int64_t yearShift = floorDiv(monthIndex, 12);
  const Iso22376::DateTime firstOfMonth(saturateToInt(year + yearShift),
                                        static_cast<int>(monthIndex - 12 * yearShift + 1), 1);
  return Iso22376::convertDate2Days(firstOfMonth, Iso22376::DateTime(1970, 1, 1)) + day - 1;
}

// Turns a set date into a real calendar date: 2024-02-31 becomes 2024-03-02.
void normaliseDate(Iso22376::DateTime& date) {
  // Only a date that isDateValid accepts is normalised; any other is left as it is.
  if (!date.isDateValid()) return;
  const int64_t monthIndex = int64_t{date.month} - 1;
  const int64_t yearShift = floorDiv(monthIndex, 12);
  const int64_t year = date.year + yearShift;
  // A year outside the int range leaves the date unchanged.
  if (!fitsInt(year)) return;
  // Rebuilds the date as (day - 1) days after the first of the normalised month. For 2024-02-31
  // that is 30 days after 2024-02-01, which is 2024-03-02.
  Iso22376::convertDays2Date(int64_t{date.day} - 1, &date, 1,
                             static_cast<int>(monthIndex - 12 * yearShift + 1), static_cast<int>(year));
}

using FilePtr = std::unique_ptr<FILE, decltype(&fclose)>;

// Only a regular file of at most INT_MAX bytes is read; the open does not wait, so a FIFO
// or device at the path fails instead of blocking.
template <class Container>
bool readWholeFile(const char* path, Container& out) {
  if (path == nullptr) return false;
  // O_NONBLOCK lets opening a FIFO return at once instead of waiting for a writer.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // Once fdopen succeeds, the FILE owns fd, so the early returns below close it through fclose; fd
  // is closed by hand only when fdopen fails.
  FilePtr file(fdopen(fd, "rb"), &fclose);
  if (!file) {
    close(fd);
    return false;
  }
  struct stat st {};
  // The size check keeps the byte count within an int.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > INT_MAX) return false;
  const size_t size = static_cast<size_t>(st.st_size);
  out.assign(size, 0);
  // An empty file succeeds without fread, since &out[0] needs at least one element in a vector.
  if (size == 0) return true;
  return fread(&out[0], 1, size, file.get()) == size;
}

bool writeWholeFile(const char* path, const void* data, size_t length) {
  // A null data pointer is allowed only for zero bytes.
  if (path == nullptr || (data == nullptr && length != 0)) return false;
  FilePtr file(fopen(path, "wb"), &fclose);
  if (!file) return false;
  const bool written = length == 0 || fwrite(data, 1, length, file.get()) == length;
  // A failed flush at close loses bytes too.
  return fclose(file.release()) == 0 && written;
}

}  // namespace

// ---- Out-parameters

int getCodegenApiText(const char* text, size_t length, char* buffer, int* size) {
  // Worked example for "abc": a *size of 3 gets InsufficientBuffer and *size 4; a *size of 4 gets
  // *size 3 and the text with its zero.
  if (size == nullptr) return korvTavroCpp::InvalidParameter;
  // Keeps length + 1 within an int.
  if (length >= static_cast<size_t>(INT_MAX)) return korvTavroCpp::InvalidParameter;
  const int needed = static_cast<int>(length) + 1;
  if (*size < needed) {
    *size = needed;
    return korvTavroCpp::InsufficientBuffer;
  }
  *size = static_cast<int>(length);
  // A null buffer is checked only after the size, so such a call still sets *size to the length
  // before failing.
  if (buffer == nullptr) return korvTavroCpp::InvalidParameter;
  // memcpy is skipped for an empty text, whose pointer may be null.
  if (length != 0) memcpy(buffer, text, length);
  buffer[length] = '\0';
  return korvTavroCpp::Success;
}

int getCodegenApiBuiltString(std::string& kept, char* buffer, int* size, KeptText afterCopy,
                             const std::function<int(std::string&)>& build) {
  if (size == nullptr) return korvTavroCpp::InvalidParameter;
  // Only the sizing call, with a null buffer, runs build. It builds into a local string, so a
  // failing build leaves kept as it was.
  if (buffer == nullptr) {
    std::string text;
    const int status = build(text);
    if (status != korvTavroCpp::Success) return status;
    kept.swap(text);
  }
  // A call with a buffer copies whatever kept holds from the last sizing call.
  const int status = getCodegenApiString(kept, buffer, size);
  // kept is emptied only after a successful copy, so a retry after InsufficientBuffer still finds
  // the text.
  if (buffer != nullptr && status == korvTavroCpp::Success && afterCopy == KeptText::EmptyAfterCopy) kept.clear();
  return status;
}

// ---- Text

const char* asformat(std::string& out, const char* fmt, ...) {
  std::string text;
  text.reserve(kFormatCapacity);
  va_list args;
  va_start(args, fmt);
  Iso22376::format(text, fmt, args);
  va_end(args);
  // Appends rather than replaces. The returned pointer stays valid only until out changes.
  out += text;
  return out.c_str();
}

bool replaceString(std::string& text, const char* from, const char* to) {
  // An empty from is refused, because it would match at every position.
  if (from == nullptr || to == nullptr || *from == '\0') return false;
  const std::string_view search(from);
  const std::string_view replacement(to);
  bool replaced = false;
  for (size_t at = text.find(search); at != std::string::npos;
       at = text.find(search, at + replacement.size())) {
    text.replace(at, search.size(), replacement);
    replaced = true;
  }
  return replaced;
}

bool replaceString(std::string& text, const char* from, const std::string& to) {
  return replaceString(text, from, to.c_str());
}

std::string changeExtension(const std::string& path, const char* extension) {
  if (extension == nullptr) return {};
  // The query or fragment starts at the first '?' or '#'; without either, end is the whole path.
  const size_t end = std::min(path.find_first_of("?#"), path.size());
  const std::string_view location(path.data(), end);
  const size_t dot = location.rfind('.');
  const size_t slash = location.find_last_of("/\\");
  // A dot before the last slash belongs to a directory, so the segment has no extension. Worked
  // example: "a/b.txt?q=1" with "pdf" gives "a/b.pdf?q=1".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(0, dot + 1) + extension + path.substr(end);
}

std::string extractFilename(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimBlanks(const std::string& text) {
  static const char blanks[] = " \t\n\v\f\r";
  const size_t first = text.find_first_not_of(blanks);
  // An all-blank or empty text gives an empty string.
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string removeTextFormatting(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Bytes of 0x80 and above are kept, so UTF-8 sequences survive.
    if (c >= 0x20 && c != 0x7F) out += *p;
  }
  return out;
}

std::string formatAsString(const std::vector<unsigned char>& bytes, char separator) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && separator != 0) out += separator;
    // High nibble first: {0x0A, 0xFF} with ':' gives "0A:FF".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

bool hexstr_to_bytes(const std::string& text, std::vector<unsigned char>& bytes) {
  bytes.clear();
  // Checks the whole text first, so the conversion runs only on text that passed and bytes stays
  // empty on failure.
  for (size_t i = 0; i < text.size();) {
    // At most one space is skipped before each pair, so two spaces in a row fail at the digit
    // test.
    if (text[i] == ' ') ++i;
    if (i == text.size()) break;
    if (!isHexDigit(text[i])) return false;
    if (i + 1 == text.size()) break;
    if (!isHexDigit(text[i + 1])) return false;
    i += 2;
  }
  Iso22376::hexstr_to_bytes(text.c_str(), bytes);
  return true;
}

bool decString2Integer(const char* text, int& value) {
  // Null is refused here rather than passed on.
  return text != nullptr && Iso22376::decString2Integer(text, value);
}

bool decHexString2Integer(const char* text, int& value) {
  if (text == nullptr) return false;
  const char* p = text;
  while (Iso22376::isAsciiSpace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  // After optional blanks and a sign, a hex digit must follow, so text without digits fails
  // instead of parsing as 0.
  if (!isHexDigit(*p)) return false;
  errno = 0;
  char* end = nullptr;
  // Parses from the start of text in the C locale; strtoll_l skips the blanks and sign again and
  // accepts a 0x prefix.
  const long long parsed = strtoll_l(text, &end, 16, Iso22376::cLocale());
  // "80000000" is 2147483648 and fails, while "-80000000" is INT_MIN and passes; value changes
  // only on success.
  if (errno == ERANGE || !fitsInt(parsed)) return false;
  value = static_cast<int>(parsed);
  return true;
}

size_t convertUtf8WithBom(std::wstring& out, const char* text) {
  Iso22376::convertUtf8(out, text);
  // The mark is inserted after the conversion, so the returned size counts it.
  out.insert(out.begin(), L'\xFEFF');
  return out.size();
}

int convertUtf8_locale(std::wstring& out, const char* text) {
  if (text == nullptr) return -1;
  std::mbstate_t state{};
  const char* source = text;
  // First pass: with a null destination, mbsrtowcs only counts the wide characters.
  const size_t count = mbsrtowcs(nullptr, &source, 0, &state);
  if (count == static_cast<size_t>(-1) || count > static_cast<size_t>(INT_MAX)) return -1;
  std::wstring converted(count, L'\0');
  // The first pass used up state and source, so both are reset before the real conversion.
  state = std::mbstate_t{};
  source = text;
  if (count != 0) mbsrtowcs(&converted[0], &source, count, &state);
  // out changes only once the conversion has succeeded.
  out.swap(converted);
  return static_cast<int>(count);
}

bool isLittleEndian() {
  const uint16_t one = 1;
  unsigned char first = 0;
  // Copies the first byte in memory of a 16-bit 1.
  memcpy(&first, &one, 1);
  return first == 1;
}

// ---- Files

bool readTextFile(const char* path, std::string& text) {
  std::string content;
  // Reads into a local string, so text is unchanged on failure.
  if (!readWholeFile(path, content)) return false;
  text.swap(content);
  return true;
}

std::string readTextFile(const char* path) {
  std::string text;
  // A failed read gives an empty string, the same as an empty file.
  readTextFile(path, text);
  return text;
}

bool readBinaryFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> content;
  if (!readWholeFile(path.c_str(), content)) return false;
  bytes.swap(content);
  return true;
}

bool writeTextFile(const char* path, const char* text) {
  // strlen leaves the terminating zero out of the file.
  return text != nullptr && writeWholeFile(path, text, strlen(text));
}

bool writeBinaryFile(const char* path, const unsigned char* data, unsigned long length) {
  return writeWholeFile(path, data, length);
}

// ---- Dates

void getCurrentDateTimeGMT(DateTime& now) { now.convertSecondsFromRef(time(nullptr)); }

bool checkDateGMT(DateTime* date, DateTime* now) {
  // The time is read once, so the comparison and now use the same instant.
  const int64_t current = time(nullptr);
  if (now != nullptr) now->convertSecondsFromRef(current);
  // A null date gives false, but now is still filled.
  return date != nullptr && convertDate2SecondFromRef(*date) >= current;
}

int64_t convertDate2SecondFromRef(const Iso22376::DateTime& date) {
  const int64_t day = daysFromRef(date.year, date.month, date.day) * kSecondsPerDay;
  // A date without a valid time of day gives the start of its day.
  if (!date.isTimeValid()) return day;
  return day + int64_t{date.hour} * 3600 + int64_t{date.minute} * 60 + date.second;
}

void convertSecondsFromRef2Date(int64_t seconds, DateTime& date) { date.convertSecondsFromRef(seconds); }

void datetime_to_tm(const Iso22376::DateTime& date, tm* t) {
  if (t == nullptr) return;
  *t = tm{};
  t->tm_year = date.year - 1900;
  t->tm_mon = date.month - 1;
  t->tm_mday = date.day;
  t->tm_hour = date.hour;
  t->tm_min = date.minute;
  t->tm_sec = date.second;
  t->tm_wday = 0;
  // -1 lets mktime decide whether daylight saving applies.
  t->tm_isdst = -1;
}

void datetime_to_tm(const Iso22376::DateTime* date, tm* t) {
  if (date != nullptr) datetime_to_tm(*date, t);
}

void tm_to_datetime(tm* t, DateTime& date) { date.set(t); }

void convertDays2Date(DateTime* out, DateTime* from, int64_t days) {
  if (out == nullptr || from == nullptr) return;
  // Starting from a copy of from keeps its time of day.
  Iso22376::DateTime result(*from);
  Iso22376::convertDays2Date(days, &result, from->day, from->month, from->year);
  out->set(result);
}

void convertMonths2Date(DateTime* out, DateTime* from, int64_t months) {
  if (out == nullptr || from == nullptr) return;
  int64_t monthIndex = 0;
  // Zero-based month index plus the months. January 31 plus one month gives index 1, so February
  // 31, which computePeriod then normalises.
  if (__builtin_add_overflow(int64_t{from->month} - 1, months, &monthIndex)) return;
  // A negative index borrows years: January minus 2 months gives index -2, yearShift -1, so
  // November of the year before.
  const int64_t yearShift = floorDiv(monthIndex, 12);
  int64_t year = 0;
  if (__builtin_add_overflow(int64_t{from->year}, yearShift, &year) || !fitsInt(year)) return;
  Iso22376::DateTime result(*from);
  result.year = static_cast<int>(year);
  result.month = static_cast<int>(monthIndex - 12 * yearShift + 1);
  out->set(result);
}

void convertYears2Date(DateTime* out, DateTime* from, int64_t years) {
  if (out == nullptr || from == nullptr) return;
  int64_t year = 0;
  if (__builtin_add_overflow(int64_t{from->year}, years, &year) || !fitsInt(year)) return;
  Iso22376::DateTime result(*from);
  result.year = static_cast<int>(year);
  out->set(result);
}

void convertMinutes2Date(DateTime* out, DateTime* from, int64_t minutes) {
  if (out == nullptr || from == nullptr) return;
  int64_t total = 0;
  // Counts seconds from the start of from's day.
  if (__builtin_mul_overflow(minutes, int64_t{60}, &total) ||
      __builtin_add_overflow(total, int64_t{from->hour} * 3600 + int64_t{from->minute} * 60 + from->second,
                             &total)) {
    return;
  }
  // floorDiv makes a negative total borrow a day: 00:30 minus 60 minutes gives -1800, so days is
  // -1 and timeOfDay is 84600, which is 23:30 the day before.
  const int64_t days = floorDiv(total, kSecondsPerDay);
  const int64_t timeOfDay = total - days * kSecondsPerDay;
  Iso22376::DateTime result(*from);
  Iso22376::convertDays2Date(days, &result, from->day, from->month, from->year);
  result.setTime(static_cast<int>(timeOfDay / 3600), static_cast<int>(timeOfDay / 60 % 60),
                 static_cast<int>(timeOfDay % 60));
  out->set(result);
}

void convertHours2Date(DateTime* out, DateTime* from, int64_t hours) {
  int64_t minutes = 0;
  // Converting hours to minutes is checked for overflow, and the add is left to
  // convertMinutes2Date.
  if (__builtin_mul_overflow(hours, int64_t{60}, &minutes)) return;
  convertMinutes2Date(out, from, minutes);
}

void computePeriod(int unit, int count, DateTime* date) {
  if (date == nullptr) return;
  // result starts as a copy, so when a helper refuses an overflow, date keeps its value before
  // being normalised.
  DateTime result(*date);
  switch (unit) {
    case 1:
      convertMinutes2Date(&result, date, count);
      break;
    case 2:
      convertHours2Date(&result, date, count);
      break;
    case 3:
      convertDays2Date(&result, date, count);
      break;
    case 4:
      // Multiplying in 64 bits keeps count * 7 from overflowing an int.
      convertDays2Date(&result, date, int64_t{count} * 7);
      break;
    case 5:
      convertMonths2Date(&result, date, count);
      break;
    case 6:
      convertYears2Date(&result, date, count);
      break;
    default:
      // An unknown unit clears date instead of leaving it as it was.
      date->clear();
      return;
  }
  // Month and year steps can give a day the month does not have; normalising turns February 31
  // into March 2 or 3.
  normaliseDate(result);
  date->set(result);
}
