#include "iso22376/ConsoleText.h"

#include "iso22376/Utils.h"

namespace Iso22376 {

namespace {

// The format and separator characters that reorder a line or split it (the bidirectional marks,
// embeddings, overrides and isolates, the line and paragraph separators), or hide part of it
// (the interlinear annotation marks), and the byte order mark.
bool reordersOrSplits(unsigned long c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x206F) ||
         c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::string consoleText(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  auto escape = [&](size_t from, int count) {
    for (size_t i = from; i < from + static_cast<size_t>(count); ++i) {
      out += "\\x";
      out.push_back(digits[bytes[i] >> 4]);
      out.push_back(digits[bytes[i] & 15]);
    }
  };
  for (size_t i = 0; i < text.size();) {
    const Utf8Character character = readUtf8Character(bytes + i, text.size() - i);
    const unsigned long c = character.codePoint;
    if (!character.valid) {
      escape(i, character.length);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || reordersOrSplits(c)) {
      // C0 and C1 controls (NEL, CSI...): some terminals act on the UTF-8 form as on the 8-bit one.
      escape(i, character.length);
    } else {
      out.append(text, i, static_cast<size_t>(character.length));
    }
    i += static_cast<size_t>(character.length);
  }
  return out;
}

}  // namespace Iso22376
