// Text helpers of the seal codec: printf-style formatting, integer parsing,
// UTF-8 decoding, hexadecimal text to bytes and splitting.
#pragma once

#include <locale.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace Iso22376 {

// The "C" locale, made once: numbers read or written through it look the same whatever
// locale the host process has set (a decimal comma would otherwise change them).
locale_t cLocale();

// Switches the calling thread to the "C" locale for the scope's lifetime.
class CLocaleScope {
 public:
  CLocaleScope() : previous_(uselocale(cLocale())) {}
  ~CLocaleScope() {
    if (previous_ != nullptr) uselocale(previous_);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

// Character classes of the "C" locale, whatever the process locale.
inline bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiHexDigit(char c) {
  return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Formatting and number reading below use the "C" locale.
// Formats into out with a capacity of 512: at most 511 characters are kept.
const char* format(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats into the capacity out already has (at most capacity - 1 characters).
// A cut never splits a UTF-8 character; a formatting failure leaves out empty.
const char* format(std::string& out, const char* fmt, va_list& args);

// True when text begins with a decimal int (leading blanks and a sign allowed);
// value is changed only then.
bool decString2Integer(const std::string& text, int& value);

// UTF-8 to code points; throws std::range_error on an invalid sequence, drops an
// incomplete sequence at the very end.
size_t convertUtf8(std::wstring& out, const char* text);
std::wstring convertUtf8(const char* text);

// The UTF-8 character at text, of at most size bytes. Valid only when it is one in strict UTF-8:
// not broken or cut short, no overlong form, no surrogate, nothing beyond U+10FFFF. A byte
// sequence that is no character spans its lead byte and the continuation bytes that follow it
// (one byte at least), so that a reader steps over it as one fault.
struct Utf8Character {
  int length;
  bool valid;
  unsigned long codePoint;
};
Utf8Character readUtf8Character(const unsigned char* text, size_t size);

// The text with each byte sequence that is no valid UTF-8 character (as readUtf8Character
// reads it), or whose character keep rejects, replaced by U+FFFD.
std::string replaceInvalidUtf8(const char* text, bool (*keep)(unsigned long codePoint));

// Pairs of hexadecimal digits to bytes; one blank between pairs is skipped.
// The output holds one byte per two digits present.
void hexstr_to_bytes(const char* text, std::vector<unsigned char>& out);

// Pieces between separators: empty pieces are kept, except after a final separator.
std::vector<std::string> split(const char* text, char separator);

}  // namespace Iso22376
