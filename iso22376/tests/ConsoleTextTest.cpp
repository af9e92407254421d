#include "iso22376/ConsoleText.h"

#include <gtest/gtest.h>

#include <string>

// A text that is not the program's own stays one line, in its own order: control characters,
// the format and separator characters that reorder or split a line, and bytes outside strict
// UTF-8 become escapes; every other character (a backslash, UTF-8 letters, a no-break space, a
// zero-width joiner) stays as it is.
TEST(ConsoleText, ForeignTextIsOneLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Prefix ABC#1", "Prefix ABC#1"},
      {"line ends and tab", "line\nbreak\r\n\ttab", "line\\nbreak\\r\\n\\ttab"},
      {"C0 controls and delete", std::string("nul") + '\0' + ", escape\x1B[2J, delete\x7F, unit\x1F",
       "nul\\x00, escape\\x1B[2J, delete\\x7F, unit\\x1F"},
      {"C1 controls in UTF-8", "next line \xC2\x85, CSI \xC2\x9B" "1A", "next line \\xC2\\x85, CSI \\xC2\\x9B" "1A"},
      {"raw 8-bit NEL and CSI", "next line \x85, CSI \x9B" "1A", "next line \\x85, CSI \\x9B" "1A"},
      {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xC1\x9B", "\\xC0\\xAF \\xE0\\x80\\xAF \\xC1\\x9B"},
      {"surrogates", "\xED\xA0\x80 \xED\xBF\xBF", "\\xED\\xA0\\x80 \\xED\\xBF\\xBF"},
      {"beyond U+10FFFF and no lead byte", "\xF4\x90\x80\x80 \xF8 \xFF", "\\xF4\\x90\\x80\\x80 \\xF8 \\xFF"},
      {"lead byte before a line end", "\xE2\x82\n", "\\xE2\\x82\\n"},
      {"sequence cut at the end", "ok \xE2\x82", "ok \\xE2\\x82"},
      {"lone lead byte at the end", "a\\nb \xC2", "a\\nb \\xC2"},
      {"right-to-left override and pop", "file \xE2\x80\xAE" "fdp.exe\xE2\x80\xAC",
       "file \\xE2\\x80\\xAEfdp.exe\\xE2\\x80\\xAC"},
      {"marks, embeddings and isolates",
       "\xE2\x80\x8E \xE2\x80\x8F \xD8\x9C \xE2\x80\xAA \xE2\x80\xAB "
       "\xE2\x80\xAD \xE2\x81\xA6 \xE2\x81\xA7 \xE2\x81\xA8 \xE2\x81\xA9",
       "\\xE2\\x80\\x8E \\xE2\\x80\\x8F \\xD8\\x9C \\xE2\\x80\\xAA \\xE2\\x80\\xAB "
       "\\xE2\\x80\\xAD \\xE2\\x81\\xA6 \\xE2\\x81\\xA7 \\xE2\\x81\\xA8 \\xE2\\x81\\xA9"},
      {"line and paragraph separators", "one\xE2\x80\xA8two\xE2\x80\xA9three",
       "one\\xE2\\x80\\xA8two\\xE2\\x80\\xA9three"},
      {"byte order mark and interlinear annotation", "\xEF\xBB\xBF" "a\xEF\xBF\xB9" "b\xEF\xBF\xBA" "c\xEF\xBF\xBB",
       "\\xEF\\xBB\\xBFa\\xEF\\xBF\\xB9b\\xEF\\xBF\\xBAc\\xEF\\xBF\\xBB"},
      {"neighbours of the escaped ranges kept", "\xE2\x80\x8D \xE2\x80\xAF \xE2\x81\xA0 \xEF\xBB\xBE",
       "\xE2\x80\x8D \xE2\x80\xAF \xE2\x81\xA0 \xEF\xBB\xBE"},
      {"valid UTF-8 kept", "\xC3\xA9t\xC3\xA9 \xC2\xA0 \xD8\xA8\xD9\x86 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
       "\xC3\xA9t\xC3\xA9 \xC2\xA0 \xD8\xA8\xD9\x86 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Iso22376::consoleText(c.text), c.shown);
  }
}
