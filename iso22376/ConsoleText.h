// Texts that are not the program's own, made fit for one console or log line.
#pragma once

#include <string>

namespace Iso22376 {

// A text that is not the program's own (a seal's prefix, a log message quoting a seal value, a
// parser's message quoting a fetched document) as one console line: control characters (bytes
// below 0x20, 0x7F, and the UTF-8 forms of U+0080 to U+009F) are written as visible escapes (\n,
// \r, \t, \xNN for each of their bytes), so are the Unicode format and separator characters that
// reorder or split a line (U+061C, U+200E, U+200F, U+2028 to U+202E, U+2066 to U+206F, U+FEFF,
// U+FFF9 to U+FFFB), and so is every byte that is no part of a valid UTF-8
// character (a lone 0x85 or 0x9B among them, which a terminal taking 8-bit controls acts on), so
// that such a text can neither break a line nor drive the terminal into showing a line that the
// program did not print. Every other character, a backslash included, stays as it is.
std::string consoleText(const std::string& text);

}  // namespace Iso22376
