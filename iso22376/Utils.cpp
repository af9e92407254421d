/*
 * Text helpers: bounded printf-style formatting into std::string, integer parsing fixed to the C
 * locale, UTF-8 decoding with replacement of bad sequences, conversion to wide strings, hex
 * decoding and splitting. Formatting goes through formatInto, which writes into scratch space and
 * cuts an overlong result back to a character boundary with utf8SafeLength. replaceInvalidUtf8
 * walks the text with readUtf8Character, which consumes at least one byte of non-empty input, so
 * the walk always ends.
 */
#include "iso22376/Utils.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <codecvt>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

namespace Iso22376 {

namespace {

constexpr size_t kFormatCapacity = 512;

// Length of the longest prefix of text[0..len) that does not end inside a UTF-8 character.
size_t utf8SafeLength(const std::string& text, size_t len) {
  // With "ab" then 0xC3 at len 3, no continuation bytes trail and the lead 0xC3 expects 2 bytes;
  // since 2 + 2 > 3, 2 is returned. With 0xA9 also present, len 4 is kept.
  size_t start = len;
  int continuation = 0;
  while (start > 0 && continuation < 3 &&
         (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
    --start;
    ++continuation;
  }
  if (start == 0) return len;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  size_t expected = 1;
  if ((lead & 0xE0) == 0xC0)
    expected = 2;
  else if ((lead & 0xF0) == 0xE0)
    expected = 3;
  else if ((lead & 0xF8) == 0xF0)
    expected = 4;
  return (start - 1) + expected > len ? start - 1 : len;
}

const char* formatInto(std::string& out, size_t capacity, const char* fmt, va_list& args) {
  if (fmt == nullptr || capacity == 0) {
    out.clear();
    return out.c_str();
  }
  const CLocaleScope cNumbers;
  // Scratch space, so that an argument may point into out itself.
  std::string text(capacity, '\0');
  va_list copy;
  // args is taken by reference; working on a copy leaves the caller's list unconsumed.
  va_copy(copy, args);
  const int written = vsnprintf(&text[0], capacity, fmt, copy);
  va_end(copy);
  if (written < 0) {
    out.clear();
    return out.c_str();
  }
  size_t len = static_cast<size_t>(written);
  // vsnprintf stores at most capacity - 1 characters, so a longer result is cut there and then
  // back to a character boundary; the 512 default allows at most 511 bytes.
  if (len >= capacity) len = utf8SafeLength(text, capacity - 1);
  text.resize(len);
  out.swap(text);
  return out.c_str();
}

}  // namespace

locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

const char* format(std::string& out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  formatInto(out, kFormatCapacity, fmt, args);
  va_end(args);
  return out.c_str();
}

const char* format(std::string& out, const char* fmt, va_list& args) {
  return formatInto(out, out.capacity(), fmt, args);
}

bool decString2Integer(const std::string& text, int& value) {
  const char* begin = text.c_str();
  const char* p = begin;
  while (isAsciiSpace(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;
  // Rejects text with no digit after optional space and one sign, such as "", "-" or "+-1".
  if (!isAsciiDigit(*p)) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = strtoll_l(begin, &end, 10, cLocale());
  // A value that fits long long but not int, such as 3000000000, is rejected too; value changes
  // only on success.
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
size_t convertUtf8(std::wstring& out, const char* text) {
  out.clear();
  if (text == nullptr || *text == '\0') return 0;
  std::wstring_convert<std::codecvt_utf8<wchar_t, 0x10FFFF>> converter;
  // from_bytes throws std::range_error on malformed input.
  out = converter.from_bytes(text);
  return out.size();
}
#pragma GCC diagnostic pop

std::wstring convertUtf8(const char* text) {
  std::wstring out;
  convertUtf8(out, text);
  return out;
}

Utf8Character readUtf8Character(const unsigned char* text, size_t size) {
  static const unsigned long minimum[] = {0, 0x80, 0x800, 0x10000};
  if (text == nullptr || size == 0) return {0, false, 0};
  const unsigned char b = text[0];
  const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) return {1, false, b};
  unsigned long c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  int i = 1;
  // Stops at the first byte that is not a continuation, so only the broken sequence is consumed:
  // 0xE2 0x82 'A' gives length 2, invalid, and 'A' is read next.
  for (; i <= extra && static_cast<size_t>(i) < size && (text[i] & 0xC0) == 0x80; ++i) c = (c << 6) | (text[i] & 0x3F);
  // Rejects short sequences, overlong forms (0xC0 0x80 decodes to 0, below the 0x80 minimum),
  // values above 0x10FFFF and surrogates.
  const bool valid = i > extra && c >= minimum[extra] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
  return {i, valid, c};
}

std::string replaceInvalidUtf8(const char* text, bool (*keep)(unsigned long codePoint)) {
  static const char replacement[] = "\xEF\xBF\xBD";
  std::string out;
  if (text == nullptr) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t remaining = std::strlen(text);
  while (remaining > 0) {
    const Utf8Character character = readUtf8Character(p, remaining);
    // A valid character that keep rejects is replaced too; each rejected sequence yields one
    // replacement.
    if (character.valid && (keep == nullptr || keep(character.codePoint))) {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(character.length));
    } else {
      out += replacement;
    }
    p += character.length;
    remaining -= static_cast<size_t>(character.length);
  }
  return out;
}

void hexstr_to_bytes(const char* text, std::vector<unsigned char>& out) {
  out.clear();
  if (text == nullptr) return;
  size_t digits = 0;
  for (const char* p = text; *p; ++p) digits += isAsciiHexDigit(*p) ? 1 : 0;
  out.assign(digits / 2, 0);

  const size_t length = strlen(text);
  size_t place = 0;
  for (unsigned char& byte : out) {
    // Pairs are read two characters apart, with one space allowed before each: "0a 1b" reads 0x0a
    // at 0, skips the space at 2 and reads 0x1b at 3.
    if (place < length && text[place] == ' ') ++place;
    if (place >= length) break;
    // Up to two digits after optional white space, as "%2hhx" reads them.
    size_t at = place;
    while (at < length && isAsciiSpace(text[at])) ++at;
    unsigned value = 0;
    int read = 0;
    while (read < 2 && at < length && isAsciiHexDigit(text[at])) {
      const char c = text[at++];
      value = value * 16 + (isAsciiDigit(c) ? c - '0' : ((c | 0x20) - 'a' + 10));
      ++read;
    }
    if (read > 0) byte = static_cast<unsigned char>(value);
    place += 2;
  }
}

std::vector<std::string> split(const char* text, char separator) {
  std::vector<std::string> pieces;
  if (text == nullptr) return pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, separator)) pieces.push_back(piece);
  return pieces;
}

}  // namespace Iso22376
