/*
 * Tests the HTML presentation view builder in two ways: by reading back the JSON it injects into a
 * page's script, and by loading built pages in headless Chromium and reading the resulting DOM or
 * a per-page JSON summary of the status box. Local helpers note check outcomes on a seal's record,
 * deflate and base64 manifest views, and decode seals of several kinds. Each test decodes or
 * builds a seal, sets its switches and record, then calls buildView, and compares the status, the
 * log messages and the page. Every browser test skips itself when no chromium command is on the
 * path; the JSON checks before such a skip still run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/PresentationViewBuilder.h"
#include "core/Tavro.h"
#include "core/Utils.h"
#include "core/tests/RealData.h"
#include "core/tests/RenderedSeal.h"
#include "core/tests/TwoDDocSealText.h"
#include "image/tests/Deflater.h"
#include "image/tests/SealPages.h"
#include "iso22376/Base64.h"
#include "trust/SignatureVerification.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;
using rendering::DecodedSeal;
using PresentationViewBuilder::trimmedText;
using rendering::SealValues;

namespace {

// Notes a check's finding as a record value gives it: 1 passed, 0 the outcome zero (a fault unless
// told), -1 nothing noted.
void noteValue(Tavro& seal, Check check, int value, Judgement zero = Judgement::Fault) {
  // A value of 1 or 0 notes a judgement. Any other value, such as the -1 the case tables use,
  // leaves the check's finding as the seal already had it.
  if (value == 1) seal.note(check, Judgement::Passed);
  if (value == 0) seal.note(check, zero);
}

// A minimal manifest view. Its placeholder is double-quoted, so the builder's replacement rewrites
// it into a single-quoted string that injectedJson can find. ManifestViews checks that the builder
// inserts a line hiding the certification-info element just before the page's own textContent
// line.
const char* const kViewPage =
    "<!DOCTYPE html><html lang=\"de\" class=\"view\"><body><certification-info>c</certification-info>"
    "<script>var data = JSON.parse(\"@@data@@\");"
    "document.getElementsByTagName('certification-info')[0].textContent = 'ok';</script></body></html>";

// Deflates text: 15 window bits give a zlib stream, 31 a gzip stream. repeat feeds it that often.
std::vector<unsigned char> deflated(const std::string& text, int windowBits, int repeat = 1) {
  testpictures::Deflater deflater(9, windowBits);
  // Feeding the same text repeat times yields one stream of repeat copies.
  // DecompressionBombIsRefusedEarly uses 100 copies of 1 MiB, giving 100 MiB of output from a much
  // smaller input.
  for (int i = 0; i < repeat; ++i) deflater.feed(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The whole compressed stream, header and trailer included, in the form that windowBits chose.
  return deflater.finish();
}

std::string base64(const std::vector<unsigned char>& bytes) {
  std::string text;
  // Appends the encoding of all of bytes to the empty text.
  base64_encode(text, bytes.data(), static_cast<int>(bytes.size()));
  return text;
}

// The JSON that the page's JSON.parse call receives: the script string, unescaped.
std::string injectedJson(const std::string& page) {
  // The builder puts the JSON in a single-quoted script string right after JSON.parse(. A page
  // with no such call yields an empty string, which the tests then hand to parseJson.
  const size_t start = page.find("JSON.parse('");
  if (start == std::string::npos) return std::string();
  std::string json;
  // 12 is the length of the opening searched for. The loop stops at the first apostrophe not
  // preceded by a backslash, which ends the script string.
  for (size_t i = start + 12; i < page.size() && page[i] != '\''; ++i) {
    if (page[i] != '\\') {
      json += page[i];
    } else if (page.compare(i, 6, "\\u003c") == 0) {
      json += '<';
      // Together with the loop's own ++i, this steps past all six characters of the escape.
      i += 5;
    } else {
      json += page[++i];
    }
  }
  return json;
}

int buildView(Tavro& seal, std::string& page, const char* language) {
  // Every test builds through this wrapper, with the same fourth argument. The result is the
  // builder's status, 0 on success; on failure the tests expect the page to be emptied.
  return PresentationViewBuilder::buildHtmlView(seal, page, language, false);
}

// The shell's command -v exits with 0 only when chromium is found on the path.
bool haveChromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// Opens the page in headless Chromium with its own empty profile; returns what it prints.
std::string chromium(const std::string& page, const std::string& arguments) {
  // The process id plus steady-clock ticks give each call its own folder. Runs in parallel, or
  // calls one after another, then never share a page or a browser profile.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korv-view-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  // A fresh, empty profile keeps earlier runs' state out of what the browser shows.
  std::filesystem::create_directories(folder / "profile");
  // The temporary stream is closed, and so flushed, at the end of this statement, before chromium
  // reads the file. Binary mode writes the page's bytes unchanged.
  std::ofstream(folder / "page.html", std::ios::binary) << page;
  // timeout ends a browser that hangs after 120 seconds. Standard error goes to /dev/null, so only
  // what chromium prints on standard output (the dumped DOM, for example) is read back.
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync --user-data-dir=" +
      (folder / "profile").string() + " " + arguments + " file://" + (folder / "page.html").string() + " 2>/dev/null";
  std::string output;
  // If popen fails, output stays empty. The callers treat an empty result as a failed run.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // pclose waits for the browser to exit before the folder is removed.
    pclose(pipe);
  }
  // Removes the profile and the page, so nothing piles up in the temporary directory.
  std::filesystem::remove_all(folder);
  return output;
}

// What a reader sees of each page: every page opens in a frame of its own, with scripts on or
// off, in one browser run. For each: the text its body shows, and its status box (when shown):
// the state, the look (class), the mark and the words.
std::vector<Json::Value> shownInBrowser(const std::vector<std::string>& pages, bool scripts) {
  // Its own encoding stated: a browser left to guess may read the pages' UTF-8 as Latin-1.
  std::string wrapper = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><pre id=\"shown\"></pre>";
  // One sandboxed iframe per page, in the order given, so index i of the result belongs to
  // pages[i].
  for (const std::string& page : pages) {
    // allow-same-origin lets the wrapper's own script read each frame's contentDocument.
    // allow-scripts is added only when scripts is true, so the pages' scripts run or stay off as
    // the caller asks.
    wrapper += std::string("<iframe sandbox=\"allow-same-origin") + (scripts ? " allow-scripts" : "") + "\" srcdoc=\"";
    // The page goes into a double-quoted srcdoc attribute, so only & and " need escaping. The
    // browser turns them back before parsing the page.
    for (char c : page) {
      if (c == '&') {
        wrapper += "&amp;";
      } else if (c == '"') {
        wrapper += "&quot;";
      } else {
        wrapper += c;
      }
    }
    wrapper += "\"></iframe>";
  }
  // The window's load event waits for every iframe to load. For each frame, the script records its
  // body text and, only when #status exists and is not hidden, its data-state, class, mark and the
  // first child node of #status-text. Otherwise those fields are empty strings. The array lands as
  // text in the pre element.
  wrapper += R"(<script>
window.onload = function () {
  var shown = [];
  var frames = document.getElementsByTagName('iframe');
  for (var i = 0; i < frames.length; ++i) {
    var page = frames[i].contentDocument;
    var status = page.getElementById('status');
    var box = status !== null && !status.hidden;
    var words = box ? page.getElementById('status-text').firstChild : null;
    shown.push({text: page.body.innerText, state: box ? status.getAttribute('data-state') : '',
                look: box ? status.className : '', mark: box ? page.getElementById('status-mark').textContent : '',
                words: words ? words.textContent : ''});
  }
  document.getElementById('shown').textContent = JSON.stringify(shown);
};
</script></body></html>)";
  // --dump-dom prints the DOM after the load handler ran, with the JSON as escaped text inside the
  // pre.
  const std::string dom = chromium(wrapper, "--dump-dom");
  const std::string open = "<pre id=\"shown\">";
  const size_t start = dom.find(open);
  // The search for the end starts at start. If start is npos, this find also returns npos, and the
  // check below catches both cases.
  const size_t end = dom.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  std::string json = dom.substr(start + open.size(), end - start - open.size());
  // Undoes the escaping the DOM dump applied to the pre's text. &amp; comes last, so an escaped
  // "&amp;lt;" becomes "&lt;" and not "<".
  for (const auto& entity : {std::make_pair("&lt;", "<"), std::make_pair("&gt;", ">"), std::make_pair("&nbsp;", "\u00a0"),
                             std::make_pair("&amp;", "&")}) {
    ::replaceString(json, entity.first, entity.second);
  }
  const Json::Value all = rendering::parseJson(json);
  // One JSON object per frame, in frame order.
  return std::vector<Json::Value>(all.begin(), all.end());
}

// 2D-Doc seal texts of version 4 (no signature) from France and Tunisia.
const std::string kFrenchHeader = "FR0000011E6D1E6D0101FR";
const std::string kFrenchPayload = "2401000" "DO06 12 34 56 78" "08FFFF" "70030220241405";
const std::string kTunisianHeader = "TN01TK011E6D1E6D0401TN";
// In a French page, the first element shows under the label Donnée 00 with its Arabic text, and
// the second shows as 31/12/2023 (see BrowserShowsTwoDDocSealsAsTheyHoldThem).
const std::string kTunisianPayload = tunisianElement("00", "بن صالح") + tunisianElement("0D", "31122023");

// Builds a 2D-Doc seal by hand instead of decoding one. The country picks the national tables the
// builder uses: TwoDDocPages passes "XX" to get UnsupportedDocumentIssuingCountry.
void set2dDoc(Tavro& seal, const char* country) {
  seal.format = TavroFormat::VdsAfnorXpZ42_101;
  seal.header.documentType = "01";
  seal.header.documentIssuingCountry = country;
  seal.header.certificateAuthorityReference = "FR01";
  // TwoDDocPages expects this value under the payload key id_10.
  seal.payload->add("10", "JEAN DUPONT");
  seal.payload->add("43", 3);
}

}  // namespace

// A seal with no manifest view gets the built-in generic page, and its plain fields are keyed by
// position.
TEST(PresentationViewBuilderHtmlTest, GenericPageCarriesThePlainFieldsWithTheirLabels) {
  DecodedSeal seal{SealValues()};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0) << seal.messages();
  // 33 is the length of the expected opening: the doctype line plus the html tag with the
  // requested language.
  EXPECT_EQ(page.compare(0, 33, "<!DOCTYPE html>\n<html lang=\"fr\">\n"), 0) << page.substr(0, 80);
  // The log records the fallback to the generic page, so a missing manifest view is not silent.
  EXPECT_NE(seal.messages().find("PresentationViewBuilder::buildHtmlView(zembra): no view available => use generic view"),
            std::string::npos);

  // The key number is the field's position among all 13 payload keys. Positions 1 and 6 (binary),
  // 7 (nil), 9 (array) and 10 (object) are left out, but the kept fields keep their own numbers.
  // So h_country, at position 8, becomes field_008.
  const Json::Value data = rendering::parseJson(injectedJson(page));
  // Keys in order: a_name, b_photo (Binary), c_count, d_valid, e_ratio, f_birth, face_image
  // (Binary), g_note (nil), h_country, i_scores (array), j_address (Object), k_big, l_issued.
  EXPECT_EQ(data["payload"].getMemberNames(),
            (std::vector<std::string>{"field_000", "field_002", "field_003", "field_004", "field_005", "field_008",
                                      "field_011", "field_012"}));
  EXPECT_EQ(data["payload"]["field_000"].asString(), "AB");
  EXPECT_EQ(data["payload"]["field_008"].asString(), "France");
  // Dates in the page's own form: day first in French, ISO 8601 in English.
  EXPECT_EQ(data["payload"]["field_005"].asString(), "26/07/1998");
  // A date-time keeps its time part after the French day-first date.
  EXPECT_EQ(data["payload"]["field_012"].asString(), "14/11/2023 22:13:20");
  std::string english;
  ASSERT_EQ(buildView(*seal, english, "en"), 0);
  const Json::Value englishData = rendering::parseJson(injectedJson(english));
  EXPECT_EQ(englishData["payload"]["field_005"].asString(), "1998-07-26");
  EXPECT_EQ(englishData["payload"]["field_012"].asString(), "2023-11-14 22:13:20");
  // signedOn uses the language's date form too: ISO order for English.
  EXPECT_EQ(englishData["verification"]["signedOn"].asString(), "2023-09-12 06:06:56");
  // No signature check was asked for, so the verdict is notChecked.
  EXPECT_EQ(englishData["verification"]["state"].asString(), "notChecked");
  const Json::Value& fr = data["translations"]["fr"];
  EXPECT_EQ(fr["document_name"].asString(), "Exemple de rendu");
  EXPECT_EQ(fr["field_000"].asString(), "Nom");
  EXPECT_EQ(fr["field_002"].asString(), "Nombre");
  // A field with no French label gets its own key name as its label.
  EXPECT_EQ(fr["field_003"].asString(), "d_valid");
  // The title is a key into translations, whose French text is "Exemple de rendu".
  EXPECT_EQ(data["title"].asString(), "document_name");
  EXPECT_EQ(data["signature"]["certificate"]["policies"][0].asString(), "1.3.6.1.4.1.51528.2.1");
  // The verification flags stay false while the signature check has not run.
  EXPECT_FALSE(data["verification"]["signature"].asBool());
}

TEST(PresentationViewBuilderHtmlTest, JsonEntersThePageAsAnEscapedScriptString) {
  struct Case {
    const char* what;
    std::string page;
    std::string json;
    bool found;
    std::string expected;
  };
  const Case cases[] = {
      {"apostrophe", "x('@@data@@')", "{\"a\":\"it's\"}", true, "x('{\"a\":\"it\\'s\"}')"},
      {"escaped quote and backslash", "x('@@data@@')", "{\"a\":\"\\\"\\\\\"}", true,
       "x('{\"a\":\"\\\\\"\\\\\\\\\"}')"},
      {"end tag", "x('@@data@@')", "\"</script>\"", true, "x('\"\\u003c/script>\"')"},
      {"double-quoted placeholder, every one", "\"@@data@@\" \"@@data@@\"", "1", true, "'1' '1'"},
      {"single-quoted one first", "'@@data@@' \"@@data@@\"", "1", true, "'1' \"@@data@@\""},
      {"no placeholder", "x(@@data@@)", "1", false, "x(@@data@@)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string page = c.page;
    // The return value says whether any placeholder was filled.
    EXPECT_EQ(PresentationViewBuilder::replaceString(page, c.json), c.found);
    EXPECT_EQ(page, c.expected);
  }
}

TEST(PresentationViewBuilderHtmlTest, PageLanguage) {
  struct Case {
    const char* what;
    std::string page;
    const char* language;
    int status;
    std::string expected;
  };
  // A found html tag is rewritten whole as <html lang="X">, so other attributes such as class are
  // dropped. A page with no html tag, or with an unclosed one, is left as is with status 0. A null
  // language gives an empty lang. A language carrying markup, or one 36 characters long, is
  // refused with InvalidParameter and the page untouched.
  const Case cases[] = {
      {"tag with lang", "<html lang=\"de\" class=\"x\"><body>", "fr", 0, "<html lang=\"fr\"><body>"},
      {"built-in tag", "<html data-attr-t data-attr-t-interpolate lang-t=\"fr\">x", "en-GB", 0,
       "<html lang=\"en-GB\">x"},
      {"no html tag", "<body>x</body>", "fr", 0, "<body>x</body>"},
      {"tag not closed", "<html lang=\"de\"", "fr", 0, "<html lang=\"de\""},
      {"no language", "<html lang=\"de\">", nullptr, 0, "<html lang=\"\">"},
      {"markup in the language", "<html lang=\"de\">", "fr\"><script>", InvalidParameter, "<html lang=\"de\">"},
      {"too long", "<html lang=\"de\">", "abcdefghij-abcdefghij-abcdefghij-abc", InvalidParameter, "<html lang=\"de\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string page = c.page;
    // The first argument is null here; the function only patches the given string.
    EXPECT_EQ(PresentationViewBuilder::patchHtmlLang(nullptr, page, c.language), c.status);
    EXPECT_EQ(page, c.expected);
  }
}

TEST(PresentationViewBuilderHtmlTest, VisibilityConditions) {
  struct Case {
    int condition;
    bool whenAllHold;
    bool signatureOnly;
    bool signatureAndNotExpired;
  };
  // Read from the table: -1, 4 and 5 never show; 0 always shows; 1 needs only the first flag; 2
  // needs the first and third; 3 needs all three.
  const Case cases[] = {
      {-1, false, false, false}, {0, true, true, true},    {1, true, true, true},
      {2, true, false, true},    {3, true, false, false},  {4, false, false, false},
      {5, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    // -1, 4 and 5 are cast even though the table shows them never matching, so values outside the
    // known conditions are covered too.
    const auto condition = static_cast<VisibilityCondition>(c.condition);
    EXPECT_EQ(PresentationViewBuilder::checkVisibilityCondition(condition, true, true, true), c.whenAllHold);
    EXPECT_EQ(PresentationViewBuilder::checkVisibilityCondition(condition, true, false, false), c.signatureOnly);
    EXPECT_EQ(PresentationViewBuilder::checkVisibilityCondition(condition, true, false, true), c.signatureAndNotExpired);
    // With the first flag false, only condition 0 may still be true.
    EXPECT_FALSE(PresentationViewBuilder::checkVisibilityCondition(condition, false, true, true) && c.condition != 0);
  }
}

TEST(PresentationViewBuilderHtmlTest, ManifestViews) {
  // Bytes that no inflater accepts, for the "corrupt" case.
  std::vector<unsigned char> corrupt = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<unsigned char> truncated = deflated(kViewPage, 15);
  // Half of a valid stream: inflating it runs out of input before the end.
  truncated.resize(truncated.size() / 2);
  const std::string plain(kViewPage);
  struct Case {
    const char* what;
    std::string view;
    int governance;
    int status;
    const char* logged;
  };
  // zlib and gzip streams are both accepted. Raw, truncated or corrupt bytes give InternalError
  // with a decompression message. Text that is not base64 fails one step earlier. A view that
  // inflates but has no placeholder is invalid. An unverified governance keeps status 0 and falls
  // back to the generic page.
  const Case cases[] = {
      {"zlib", base64(deflated(kViewPage, 15)), 1, 0, nullptr},
      {"gzip", base64(deflated(kViewPage, 31)), 1, 0, nullptr},
      {"uncompressed", base64(std::vector<unsigned char>(plain.begin(), plain.end())), 1, InternalError,
       "PresentationViewBuilder::buildHtmlView(zembra): decompression error"},
      {"truncated", base64(truncated), 1, InternalError,
       "PresentationViewBuilder::buildHtmlView(zembra): decompression error: unexpected end of compressed data"},
      {"corrupt", base64(corrupt), 1, InternalError,
       "PresentationViewBuilder::buildHtmlView(zembra): decompression error: invalid"},
      {"not base64", "!!!!", 1, InternalError, "PresentationViewBuilder::buildHtmlView(zembra): base64 decoding error"},
      {"no placeholder", base64(deflated("<html lang=\"x\"><body>static</body></html>", 15)), 1, InternalError,
       "PresentationViewBuilder::buildHtmlView(zembra): invalid presentation view"},
      {"governance not verified", base64(deflated(kViewPage, 15)), 0, 0,
       "PresentationViewBuilder::buildHtmlView(zembra): manifest governance not verified => use generic view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedSeal seal{SealValues()};
    // Clears the seal's own views, so the one added below is the only candidate for "fr".
    seal->manifest->presentationViews.clear();
    seal->manifest->addPresentationView("fr", c.view);
    // 1 notes governance as passed and 0 as a fault, which makes the builder refuse the manifest's
    // page.
    noteValue(*seal, Check::ManifestGovernance, c.governance);
    // The page starts non-empty, so a failure that leaves it empty shows that the builder clears
    // its output.
    std::string page = "stale";
    EXPECT_EQ(buildView(*seal, page, "fr"), c.status) << seal.messages();
    if (c.logged != nullptr) {
      EXPECT_NE(seal.messages().find(c.logged), std::string::npos) << seal.messages();
    }
    if (c.status != 0) {
      EXPECT_TRUE(page.empty());
      continue;
    }
    if (c.governance != 1) {
      // This text only appears in the generic page, so finding it shows the fallback happened.
      EXPECT_NE(page.find("Cachet électronique visible"), std::string::npos);
      continue;
    }
    // 32 characters: the view's lang="de" is now "fr", and its class attribute is gone after
    // patchHtmlLang.
    EXPECT_EQ(page.compare(0, 32, "<!DOCTYPE html><html lang=\"fr\"><"), 0) << page;
    // The builder inserted the hiding line just before the view's own textContent line.
    EXPECT_NE(page.find("document.getElementsByTagName('certification-info')[0].style.display = \"none\";"
                        "document.getElementsByTagName('certification-info')[0].textContent"),
              std::string::npos)
        << page;
    const Json::Value data = rendering::parseJson(injectedJson(page));
    // Unlike the generic page's field_NNN keys, a manifest view gets the payload under its own key
    // names.
    EXPECT_EQ(data["payload"]["a_name"].asString(), "AB");
  }
}

// 100 MiB of zeros whose stream is cut short: inflating all of it would end in "unexpected end of
// compressed data". The page is refused once it reaches its ceiling, long before that end.
TEST(PresentationViewBuilderHtmlTest, DecompressionBombIsRefusedEarly) {
  // 1 MiB of zero bytes, fed 100 times below.
  const std::string zeros(1 << 20, '\0');
  std::vector<unsigned char> bomb = deflated(zeros, 31, 100);
  // Cutting the last tenth of the compressed bytes means inflating to the end would report a
  // truncated stream. The refusal has to come from the output ceiling first.
  bomb.resize(bomb.size() - bomb.size() / 10);  // about the last 10 MiB of zeros gone
  DecodedSeal seal{SealValues()};
  seal->manifest->presentationViews.clear();
  seal->manifest->addPresentationView("fr", base64(bomb));
  seal->note(Check::ManifestGovernance, Judgement::Passed);
  std::string page;
  EXPECT_EQ(buildView(*seal, page, "fr"), InternalError);
  EXPECT_TRUE(page.empty());
  // The log keeps the ceiling message word for word, as the inflater reports it.
  EXPECT_NE(seal.messages().find("decompression error: size of output string will use more memory then intended"),
            std::string::npos)
      << seal.messages();
  // The truncation was never reached, so inflating stopped at the ceiling.
  EXPECT_EQ(seal.messages().find("unexpected end"), std::string::npos) << seal.messages();
}

// The built-in page's lang attribute names the language its own text is in: the requested one
// when the page has it, else French.
TEST(PresentationViewBuilderHtmlTest, GenericPageNamesTheLanguageItSpeaks) {
  const struct {
    const char* requested;
    const char* shown;
  } cases[] = {{"fr", "fr"}, {"en", "en"}, {"en-GB", "en"}, {"de", "fr"}, {"", "fr"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    DecodedSeal seal{SealValues()};
    std::string page;
    ASSERT_EQ(buildView(*seal, page, c.requested), 0) << seal.messages();
    EXPECT_NE(page.find("<html lang=\"" + std::string(c.shown) + "\">"), std::string::npos) << page.substr(0, 80);
  }
}

TEST(PresentationViewBuilderHtmlTest, LanguageMustBeATag) {
  DecodedSeal seal{SealValues()};
  std::string page = "stale";
  // The language is checked before any page is built, and the old page content is cleared.
  EXPECT_EQ(buildView(*seal, page, "fr\"><script>alert(1)</script>"), InvalidParameter);
  EXPECT_TRUE(page.empty());
}

TEST(PresentationViewBuilderHtmlTest, TwoDDocPages) {
  DecodedSeal seal;
  set2dDoc(*seal, "FR");
  std::string page;
  // A null language is allowed; the page then speaks French.
  ASSERT_EQ(buildView(*seal, page, nullptr), 0) << seal.messages();
  // Without a language the page is French, with the French labels.
  EXPECT_NE(page.find("<html lang=\"fr\">"), std::string::npos);
  const Json::Value data = rendering::parseJson(injectedJson(page));
  EXPECT_EQ(data["translations"]["fr"]["doc_type_01"].asString(), "Facture");
  EXPECT_EQ(data["payload"]["id_10"].asString(), "JEAN DUPONT");
  // This hand-built seal has no certificate policies, so the list is empty.
  EXPECT_TRUE(data["signature"]["certificate"]["policies"].empty());

  DecodedSeal unsupported;
  set2dDoc(*unsupported, "XX");
  page = "stale";
  // A country with no tables fails with its own status and leaves no page.
  EXPECT_EQ(buildView(*unsupported, page, "fr"), UnsupportedDocumentIssuingCountry);
  EXPECT_TRUE(page.empty());
}

TEST(PresentationViewBuilderHtmlTest, BrowserShowsLabelsAndValues) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  DecodedSeal seal{SealValues()};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0);
  // The page's script fills the DOM, so the dump shows the rendered labels and values.
  const std::string dom = chromium(page, "--dump-dom");
  ASSERT_FALSE(dom.empty());
  // A true boolean shows as "Oui". The 64-bit minimum is shown in full, digit for digit. "Test"
  // appears in the ribbon.
  const char* shown[] = {"<h1 id=\"title\" dir=\"auto\">Exemple de rendu</h1>",
                         "<dt><span class=\"fr\" dir=\"auto\">Nom</span></dt><dd dir=\"auto\">AB</dd>",
                         "<dt><span class=\"fr\" dir=\"auto\">Nombre</span></dt><dd dir=\"auto\">42</dd>",
                         "<dt><span class=\"fr\" dir=\"auto\">d_valid</span></dt><dd dir=\"auto\">Oui</dd>",
                         "<dd dir=\"auto\">France</dd>",
                         "<dd dir=\"auto\">-9223372036854775808</dd>",
                         "Signature non vérifiée",
                         "<div class=\"ribbon\">Test</div>"};
  for (const char* text : shown) EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
}

TEST(PresentationViewBuilderHtmlTest, BrowserRunsNothingFromTheSeal) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  SealValues values;
  // The name mixes an element with an event handler, a closing script tag followed by a new
  // script, an apostrophe and a trailing backslash. Each one would break out of either the script
  // string or the markup if the builder did not escape it.
  values.name =
      "<img src=x onerror=\"document.title='owned';document.body.appendChild(document.createElement('aside'))\">"
      "</script><script>document.title='owned'</script>'\\";
  DecodedSeal seal{values};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0);
  const std::string dom = chromium(page, "--dump-dom");
  ASSERT_FALSE(dom.empty());
  // Neither script changed the document title, and the handler did not add an aside.
  EXPECT_EQ(dom.find("owned</title>"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<aside"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<img"), std::string::npos) << dom;
  // &lt; in the dump means the name was inserted as text, not parsed as markup.
  EXPECT_NE(dom.find("&lt;img src=x onerror=\"document.title='owned';"), std::string::npos) << dom;
  EXPECT_NE(dom.find("&lt;/script&gt;&lt;script&gt;document.title='owned'&lt;/script&gt;'\\</dd>"), std::string::npos)
      << dom;
}

// A picture of two seals: the page says how many the picture holds and which one it shows, in its
// language; the page of a seal alone says nothing of it.
TEST(PresentationViewBuilderHtmlTest, PageNamesTheSealOfAPictureOfSeveral) {
  SealValues other;
  other.name = "Other";
  // Pixels per barcode module.
  const int module = 4;
  const cv::Mat first = testpictures::barcode(ZXing::BarcodeFormat::QRCode, rendering::sealBytes(SealValues()), module);
  const cv::Mat second = testpictures::barcode(ZXing::BarcodeFormat::QRCode, rendering::sealBytes(other), module);
  // The second seal first in zxing-cpp's order, the first first in reading order.
  const cv::Mat picture = testpictures::placed({{first, {0, 20}}, {second, {first.cols + 30, 0}}});
  DecodedSeal seal;
  seal.decodeInput(testpictures::encode(picture, ".png"));
  // A barcode's top-left corner lies this many pixels inside its own image, past the quiet zone.
  const int corner = testpictures::quietModules * module;
  // "left, top pixels." for the first barcode. The expected sentences below reuse it, minus its
  // last 8 characters " pixels.".
  const std::string at = std::to_string(corner) + ", " + std::to_string(corner + 20) + " pixels.";
  const std::string secondAt = std::to_string(first.cols + 30 + corner) + ", " + std::to_string(corner);
  struct Case {
    const char* language;
    std::string words;
  };
  // The sentence that names the one verified, then the one that names every seal.
  const Case cases[] = {
      {"en", "This picture holds 2 seals; the one verified is the first in reading order (from the top down, each line "
             "from the left): barcode 1 of the picture, its top-left corner at " + at +
             " The seals of the picture: barcode 1 at " + at.substr(0, at.size() - 8) + "; barcode 2 at " + secondAt +
             " pixels."},
      {"fr", "Cette image contient 2 cachets ; celui vérifié est le premier dans l’ordre de lecture (de haut en "
             "bas, chaque ligne de gauche à droite) : le code 1 de l’image, son coin supérieur gauche à " + at +
             " Les cachets de l’image : le code 1 à " + at.substr(0, at.size() - 8) + " ; le code 2 à " + secondAt +
             " pixels."},
  };
  std::vector<std::string> pages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    std::string page;
    ASSERT_EQ(buildView(*seal, page, c.language), 0) << seal.messages();
    // pictureSeals describes the whole picture: count is how many barcodes it holds, and
    // place/left/top say which one was verified and where.
    const Json::Value seals = rendering::parseJson(injectedJson(page))["verification"]["pictureSeals"];
    EXPECT_EQ(seals["count"].asInt(), 2);
    EXPECT_EQ(seals["place"].asInt(), 1);
    EXPECT_EQ(seals["left"].asInt(), corner);
    EXPECT_EQ(seals["top"].asInt(), corner + 20);
    ASSERT_EQ(seals["seals"].size(), 2u);
    const std::vector<int> every = {seals["seals"][0]["place"].asInt(), seals["seals"][0]["left"].asInt(),
                                    seals["seals"][0]["top"].asInt(),   seals["seals"][1]["place"].asInt(),
                                    seals["seals"][1]["left"].asInt(),  seals["seals"][1]["top"].asInt()};
    // Both barcodes are listed in reading order, each with its place and corner.
    EXPECT_EQ(every, std::vector<int>({1, corner, corner + 20, 2, first.cols + 30 + corner, corner}));
    pages.push_back(page);
  }
  DecodedSeal alone{SealValues()};
  std::string page;
  ASSERT_EQ(buildView(*alone, page, "en"), 0);
  // A seal decoded alone gets no pictureSeals entry at all.
  EXPECT_FALSE(rendering::parseJson(injectedJson(page))["verification"].isMember("pictureSeals"));
  pages.push_back(page);

  // The JSON checks above have already run; only the rendered sentences need the browser.
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  const std::vector<Json::Value> shown = shownInBrowser(pages, true);
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(shown[i]["text"].asString().find(cases[i].words), std::string::npos) << shown[i]["text"].asString();
  }
  // The lone seal's page never mentions seals, in any sentence.
  EXPECT_EQ(shown[2]["text"].asString().find("seals"), std::string::npos) << shown[2]["text"].asString();
}

TEST(PresentationViewBuilderHtmlTest, BrowserScreenshotOfTheGenericPage) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  DecodedSeal seal{SealValues()};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0);
  const std::string picture = KORV_BINARY_DIR "/generic-view.png";
  // Removing any earlier file first means that its presence afterwards proves this run wrote it.
  std::filesystem::remove(picture);
  chromium(page, "--window-size=820,1100 --hide-scrollbars --screenshot=" + picture);
  ASSERT_TRUE(std::filesystem::exists(picture));
  // A rough size check that a real image was written, not an empty file.
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

TEST(PresentationViewBuilderHtmlTest, RealTwoDDocSealRendersInEveryForm) {
  const std::string folder = korvTest::realDataFolder();
  const std::string text =
      folder.empty() ? std::string() : readTextFile((folder + "/2ddoc-text/vaccination-certificate.txt").c_str());
  // The real seal files are optional; without them the test is skipped.
  if (text.empty()) GTEST_SKIP() << "real seals not present (shared/realdata beside the project)";
  DecodedSeal seal;
  // Both verifications are off, so only decoding and rendering are exercised.
  seal->setVerifiesSignature(false);
  seal->setVerifiesGovernance(false);
  ASSERT_EQ(seal->verifyFromString(text.c_str(), nullptr), 0) << seal.messages();

  std::string out;
  // The JSON form keeps the date as the seal wrote it ("1/1/1951"). The browser page below shows
  // it as 01/01/1951.
  ASSERT_EQ(PresentationViewBuilder::buildVdsAsJson(*seal, out, nullptr, "fr"), 0);
  const Json::Value root = rendering::parseJson(out);
  EXPECT_EQ(root["title"].asString(), "doc_type_L1");
  EXPECT_EQ(root["translations"]["fr"]["doc_type_L1"].asString(), "Attestation Vaccinale");
  EXPECT_EQ(root["payload"]["id_L0"].asString(), "DUPONT");
  EXPECT_EQ(root["payload"]["id_L2"].asString(), "1/1/1951");
  EXPECT_EQ(root["translations"]["fr"]["id_L0"].asString(), "Nom patronymique.");
  EXPECT_EQ(root["signature"]["certificate"]["policies"][0].asString(), "1.3.6.1.4.1.51528.2.1");

  ASSERT_EQ(PresentationViewBuilder::buildVdsAsXml(*seal, out, nullptr), 0);
  // The XML form must parse and carry each field with its translated label.
  EXPECT_TRUE(rendering::xmlParses(out)) << out;
  EXPECT_NE(out.find("<field name=\"id_L0\" translate=\"Nom patronymique.\">DUPONT</field>"), std::string::npos) << out;

  std::string page;
  ASSERT_EQ(buildView(*seal, page, nullptr), 0) << seal.messages();
  // The three forms are built before the browser check, so they are tested even without chromium.
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  const std::string dom = chromium(page, "--dump-dom");
  const char* shown[] = {"<h1 id=\"title\" dir=\"auto\">Attestation Vaccinale</h1>",
                         "<dt><span class=\"fr\" dir=\"auto\">Nom patronymique.</span></dt><dd dir=\"auto\">DUPONT</dd>",
                         "<dt><span class=\"fr\" dir=\"auto\">Liste des prénoms.</span></dt><dd dir=\"auto\">PAUL</dd>",
                         "<dd dir=\"auto\">01/01/1951</dd>",
                         "<div class=\"ribbon\">Test</div>"};
  for (const char* shownText : shown) EXPECT_NE(dom.find(shownText), std::string::npos) << shownText << "\n" << dom;
}

namespace {

// A decoded 2D-Doc text seal of version 4 (no signature check) with the given header fields.

// The status box of a page as the browser built it.
std::string statusBox(const std::string& dom) {
  // Returns the text from the first div whose class begins with "status" up to the next </div>. If
  // there is no </div>, it returns everything to the end.
  const size_t start = dom.find("<div class=\"status");
  if (start == std::string::npos) return std::string();
  return dom.substr(start, dom.find("</div>", start) - start);
}

}  // namespace

// What a reader sees of 2D-Doc seals in the browser: numbers as the seal wrote them, an absent
// date without a date, dates in the page's own language, the Arabic title of a Tunisian page in
// Arabic, four signature states that never look alike, and Arabic texts isolated on a
// left-to-right page.
TEST(PresentationViewBuilderHtmlTest, BrowserShowsTwoDDocSealsAsTheyHoldThem) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  const std::string& french = kFrenchHeader;
  const std::string& frenchPayload = kFrenchPayload;
  const std::string& tunisian = kTunisianHeader;
  const std::string& tunisianPayload = kTunisianPayload;
  struct Case {
    const char* what;
    std::string header;
    std::string payload;
    const char* certificateAuthority;
    // -1: signature check not asked for; 0: failed; 1: passed.
    int signature;  // the record's seal signature value
    const char* language;
    const char* state;
    const char* statusText;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  // Certificate authority FR00 gives the test state whatever the record says; FR01 gives
  // notChecked. The shown and hidden lists check that numbers keep their leading zeros, that an
  // absent date shows an empty value, and that dates and times follow the page's language.
  const Case cases[] = {
      {"French seal in French, published test certificate", french, frenchPayload, "FR00", -1, "fr", "test", "Cachet de test",
       {"<html lang=\"fr\">", "<dd dir=\"auto\">01000</dd>", "<dd dir=\"auto\">06 12 34 56 78</dd>",
        "Date d’expiration du document.</span></dt><dd dir=\"auto\"></dd>", "<dd dir=\"auto\">03/02/2024 14:05</dd>",
        "<h1 id=\"title\" dir=\"auto\">Facture</h1>"},
       {"1/1/0", ">1000<", "pm<", "14h05"}},
      {"French seal in English", french, frenchPayload, "FR00", -1, "en", "test", "Test seal",
       {"<html lang=\"en\">", "<dd dir=\"auto\">01000</dd>", "<dd dir=\"auto\">2024-02-03 14:05</dd>"},
       {"1/1/0", "3/2/2024", "2/3/2024"}},
      {"French seal, signature not checked", french, frenchPayload, "FR01", -1, "fr", "notChecked",
       "Signature non vérifiée", {}, {}},
      {"Tunisian seal in Arabic, signature failed", tunisian, tunisianPayload, "TN01", 0, "ar", "failed", "Signature invalide",
       {"<h1 id=\"title\" dir=\"auto\">شهادة بكالوريا</h1>", "<span class=\"tn\" dir=\"auto\">معطى 00</span>"},
       {}},
      {"Tunisian seal in French, signature verified", tunisian, tunisianPayload, "TN01", 1, "fr", "verified", "Signature vérifiée",
       {"<h1 id=\"title\" dir=\"auto\">Diplôme du baccalauréat</h1>",
        "<dt><span class=\"fr\" dir=\"auto\">Donnée 00</span></dt><dd dir=\"auto\">بن صالح</dd>",
        "<dd dir=\"auto\">31/12/2023</dd>"},
       {}},
  };
  std::vector<std::string> boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedSeal seal;
    // decode2dDoc takes the whole seal text: the "DC04" prefix, then the header, then the payload.
    seal.decode2dDoc("DC04" + c.header + c.payload);
    seal->header.certificateAuthorityReference = c.certificateAuthority;
    // A signature the record judges was asked for; a verified one has its chain verified too.
    seal->setVerifiesSignature(c.signature != -1);
    noteValue(*seal, Check::SealSignature, c.signature);
    // The verified state also needs the certification chain to have passed.
    if (c.signature == 1) seal->note(Check::CertificationChain, Judgement::Passed);
    std::string page;
    ASSERT_EQ(buildView(*seal, page, c.language), 0) << seal.messages();
    const std::string dom = chromium(page, "--dump-dom");
    ASSERT_FALSE(dom.empty());
    for (const std::string& text : c.shown) EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
    for (const std::string& text : c.hidden) EXPECT_EQ(dom.find(text), std::string::npos) << text << "\n" << dom;
    const std::string box = statusBox(dom);
    // The state and the words are read from the rendered status box, not from the injected JSON.
    EXPECT_NE(box.find(std::string("data-state=\"") + c.state + "\""), std::string::npos) << box;
    EXPECT_NE(box.find(std::string("<span id=\"status-text\">") + c.statusText), std::string::npos) << box;
    // Keeps only the box's class part, before its id, as the look to compare.
    boxes.push_back(box.substr(0, box.find(" id=")));
  }
  // Each state has its own look: test, not checked, failed and verified never share a class.
  EXPECT_EQ(std::set<std::string>(boxes.begin() + 1, boxes.end()).size(), 4u);
}

namespace {

enum class SealKind { Iso, French, FrenchTestKey, Tunisian };

// A decoded seal of that kind; the test sets the record and the switches.
void decodeSeal(DecodedSeal& seal, SealKind kind) {
  // An ISO seal from the default values; the 2D-Doc kinds decode the shared header and payload
  // texts.
  if (kind == SealKind::Iso) {
    seal.decode(SealValues());
    return;
  }
  if (kind == SealKind::Tunisian) {
    seal.decode2dDoc("DC04" + kTunisianHeader + kTunisianPayload);
    return;
  }
  seal.decode2dDoc("DC04" + kFrenchHeader + kFrenchPayload);
  // FR00 marks the published test key, which shows the test state. FR01 is the ordinary French
  // authority.
  seal->header.certificateAuthorityReference = kind == SealKind::French ? "FR01" : "FR00";
}

}  // namespace

// The page gets the record as it stands, whether governance was switched off, the state the
// builder reads from them and, for a state that tells one, the log's first error line.
TEST(PresentationViewBuilderHtmlTest, PageDataCarriesTheRecordAsItStands) {
  DecodedSeal seal{SealValues()};
  seal->setVerifiesSignature(true);
  seal->setVerifiesGovernance(true);
  // Clears earlier findings, so only the judgements noted next decide the state.
  seal->clearFindings();
  seal->note(Check::SealSignature, Judgement::Passed);
  seal->note(Check::CertificationChain, Judgement::Passed);
  seal->note(Check::TslGovernance, Judgement::Fault);
  seal->log->addWarning("a warning first");
  // The log's first error becomes the reason, trimmed of leading spaces, the ">>" marker and the
  // trailing CRLF. The warning before it is never a reason.
  seal->log->addError(InvalidSignature, "  >> TSL signature is wrong.\r\n");
  seal->log->addError(InvalidCertificationChain, "a later error");
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0) << seal.messages();
  const Json::Value verification = rendering::parseJson(injectedJson(page))["verification"];
  // A TSL governance fault makes the seal notTrusted, even with the signature and the chain
  // passed.
  EXPECT_EQ(verification["state"].asString(), "notTrusted");
  EXPECT_EQ(verification["reason"].asString(), "TSL signature is wrong.");
  EXPECT_FALSE(verification["governanceSwitchedOff"].asBool());
  const Json::Value& values = verification["record"];
  // The record always has nine values; a check with no finding reads -1.
  EXPECT_EQ(values.getMemberNames().size(), 9u);
  EXPECT_EQ(values["vdsSignatureVerified"].asInt(), 1);
  EXPECT_EQ(values["governanceValid"].asInt(), 0);
  EXPECT_EQ(values["tslGovernanceValid"].asInt(), 0);
  EXPECT_EQ(values["lotlGovernanceValid"].asInt(), -1);
  EXPECT_EQ(values["signingCertificateUsageAuthorized"].asInt(), -1);
  // What the page received before stays.
  EXPECT_TRUE(verification["signature"].asBool());
  EXPECT_TRUE(verification["certificationChain"].asBool());
  EXPECT_FALSE(verification["governance"].asBool());

  // With governance switched off and only the signature and the chain noted, the state is
  // trustListsNotChecked and no reason is given.
  seal->setVerifiesGovernance(false);
  seal->clearFindings();
  seal->note(Check::SealSignature, Judgement::Passed);
  seal->note(Check::CertificationChain, Judgement::Passed);
  ASSERT_EQ(buildView(*seal, page, "fr"), 0);
  const Json::Value off = rendering::parseJson(injectedJson(page))["verification"];
  EXPECT_EQ(off["state"].asString(), "trustListsNotChecked");
  EXPECT_TRUE(off["governanceSwitchedOff"].asBool());
  EXPECT_FALSE(off.isMember("reason"));
}

// One verdict per record, each in its own look and mark, in the page's language.
TEST(PresentationViewBuilderHtmlTest, BrowserShowsTheVerdictTheRecordGives) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  struct Case {
    const char* what;
    SealKind kind;
    bool signature;   // the signature check was asked for
    bool governance;  // the governance check was asked for
    int chain;
    int governanceValid;
    int signatureValid;
    int usage;
    const char* firstError;  // the first error item of the log; null: none
    const char* language;
    const char* state;
    std::string words;
    int notExpired = -1;
    // The reason the expiry step gave, which takes precedence over the log's first error.
    std::string notValidReason = "";  // the message of the step that set notExpired 0
    bool expiryDate = false;          // that step was the expiry date's
    // NotRun means the seal keeps no Verification finding for this case.
    Judgement findingKind = Judgement::NotRun;  // what the seal kept as its finding
    std::string finding = "";
    int caCertificate = -1;
  };
  using Kind = Judgement;
  const char* const listError = " Unable to load LoTL/TSL file 'lists/lotl.xml'";
  const char* const tslError = "  >> TSL signature is wrong.";
  // Reasons as the steps note them: without the code location of their log lines.
  const std::string expired = "the seal expired on 2025-01-02T00:00:00 (now 2026-01-01T00:00:00).";
  const std::string notBefore =
      "VDS signature date is 2023-06-01T00:00:00 but certificate 'Not Before' date is 2024-01-01T00:00:00.";
  const std::string revoked = "VDS signature date is 2025-06-01 but certificate revocation date is 2025-03-01T12:00:00.";
  const std::string ahead = "the seal's signing time 2030-06-01 is later than now (2026-01-01).";
  const std::string compromised =
      "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE' was revoked for key compromise on 2025-03-01T12:00:00; no signature "
      "made with it is trusted.";
  const std::string crlNotHad =
      "the CRL 'https://pki.korvtavro.org/int.crl' of 'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE' could not be fetched "
      "(error -8008).";
  const std::string tslFailed = "'https://lists.korvtavro.org/tsl.xml' failed its governance check; nothing it names is used.";
  const std::string manifestFailed =
      "the manifest 'https://lists.korvtavro.org/000001.xml' failed its governance check; its policies are not used.";
  const std::string usage =
      "the signing certificate 'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE' is not authorized for this seal's usage "
      "(Authorized usage uuid not found).";
  const std::string path = "the certification path of 'CN=KT01' is not valid at depth 0 (unable to get local issuer "
                           "certificate).";
  const std::string undated =
      "the seal gives no signing date, so the validity of its certificate when it signed cannot be checked.";
  const std::string rootCrlNotHad =
      "dowloadCrl: the CRL 'https://pki.korvtavro.org/root.crl' of 'CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE' "
      "could not be fetched (error -8008).";
  const std::string fk01Compromised =
      "'CN=FK01,OU=2D-Doc,O=KORV Tavro Test,C=FR' was revoked for key compromise on 2025-03-01T12:00:00; no "
      "signature made with it is trusted.";
  const std::string foreignRoot = "the certification chain of 'KT01' does not hold the trust list's CA certificate.";
  const std::string unnamedAuthority =
      "the verified trust list names no authority 'ZZZZ', so the seal's signer is not trusted.";
  const std::string caNotRoot = "TSL embedded certificate is not a root certificate.";
  // Read from the cases: the published test key always shows test. notValid outranks a check that
  // could not run. A proven fault (notTrusted) outranks a document that could not be fetched. A 0
  // with no finding kept takes the log's first error as its reason. A failed seal signature shows
  // failed.
  const Case cases[] = {
      {"ISO seal, every check", SealKind::Iso, true, true, 1, 1, 1, 1, nullptr, "fr", "verified", "Signature vérifiée"},
      {"ISO seal without usage list, English", SealKind::Iso, true, true, 1, 1, 1, -1, nullptr, "en", "verified",
       "Signature verified"},
      {"French 2D-Doc, national TSL verified", SealKind::French, true, true, 1, 1, 1, -1, nullptr, "fr", "verified",
       "Signature vérifiée"},
      {"Tunisian 2D-Doc: its path has no list", SealKind::Tunisian, true, false, 1, -1, 1, -1, nullptr, "fr",
       "verified", "Signature vérifiée"},
      {"ISO seal, governance off", SealKind::Iso, true, false, 1, -1, 1, 1, nullptr, "fr", "trustListsNotChecked",
       "Signature vérifiée — listes de confiance non vérifiées"},
      {"French 2D-Doc, governance off, English", SealKind::French, true, false, 1, -1, 1, -1, nullptr, "en",
       "trustListsNotChecked", "Signature verified — trust lists not checked"},
      // A 0 that no step explained is a fault; its reason is the log's first error line.
      {"ISO seal, a list not trusted, no finding kept", SealKind::Iso, true, true, 1, 0, 1, 1, tslError, "fr",
       "notTrusted", "Signature non fiable : TSL signature is wrong."},
      {"ISO seal, usage not authorized, English", SealKind::Iso, true, false, 1, -1, 1, 0,
       "Tavro::verify ISO 22376: Authorized usage uuid not found", "en", "notTrusted", "Signature not trusted: " + usage,
       -1, "", false, Kind::Fault, usage},
      {"French 2D-Doc, national TSL not trusted", SealKind::French, true, true, 1, 0, 1, -1, tslError, "fr",
       "notTrusted", "Signature non fiable : TSL signature is wrong."},
      // A proven fault is not trusted whether or not the seal's own check ran after it.
      {"ISO seal, signer revoked for key compromise", SealKind::Iso, true, true, 0, 1, -1, -1,
       "checkCertificationChain: an earlier error", "fr", "notTrusted", "Signature non fiable : " + compromised, 0,
       compromised, false, Kind::Fault, compromised},
      {"ISO seal, a TSL failed, the seal's checks not run", SealKind::Iso, true, true, -1, 0, -1, -1,
       "XmlSignatureVerification.load: Invalid XML signature.", "en", "notTrusted", "Signature not trusted: " + tslFailed,
       -1, "", false, Kind::Fault, tslFailed},
      {"ISO seal, manifest failed, signature good", SealKind::Iso, true, true, 1, 0, 1, -1, nullptr, "fr",
       "notTrusted", "Signature non fiable : " + manifestFailed, -1, "", false, Kind::Fault, manifestFailed},
      {"ISO seal, signature off, a TSL failed", SealKind::Iso, false, true, -1, 0, -1, -1, nullptr, "fr", "notTrusted",
       "Signature non fiable : " + tslFailed, -1, "", false, Kind::Fault, tslFailed},
      {"ISO seal, signature invalid", SealKind::Iso, true, true, 1, 1, 0, 1, nullptr, "fr", "failed",
       "Signature invalide : le contenu a pu être modifié"},
      {"Tunisian 2D-Doc, signature invalid, English", SealKind::Tunisian, true, false, 1, -1, 0, -1, nullptr, "en",
       "failed", "Signature invalid: the content may have been altered"},
      {"ISO seal, signature off", SealKind::Iso, false, true, -1, 1, -1, -1, nullptr, "fr", "notChecked",
       "Signature non vérifiée"},
      {"French 2D-Doc, signature off, English", SealKind::French, false, false, -1, -1, -1, -1, nullptr, "en",
       "notChecked", "Signature not checked"},
      {"ISO seal, signature off, a list that could not be had", SealKind::Iso, false, true, -1, -1, -1, -1, nullptr,
       "fr", "notChecked", "Signature non vérifiée", -1, "", false, Kind::CouldNotRun, tslFailed},
      {"ISO seal, a list failed", SealKind::Iso, true, true, -1, -1, -1, -1, listError, "fr", "couldNotRun",
       "Signature non vérifiée : Unable to load LoTL/TSL file 'lists/lotl.xml'", -1, "", false, Kind::CouldNotRun,
       "Unable to load LoTL/TSL file 'lists/lotl.xml'"},
      {"ISO seal, chain failed before the signature, English", SealKind::Iso, true, false, 0, -1, -1, -1,
       "checkCertificationChain: an earlier error", "en", "notTrusted", "Signature not trusted: " + path, -1, "", false,
       Kind::Fault, path},
      // A fault proven on what could be had outweighs a document that could not be had.
      {"ISO seal, signer compromised, another CRL not fetched", SealKind::Iso, true, false, 0, -1, -1, -1,
       rootCrlNotHad.c_str(), "en", "notTrusted", "Signature not trusted: " + compromised, 0, compromised, false,
       Kind::Fault, compromised},
      {"French 2D-Doc, a stale CRL lists a compromise, its refresh not fetched", SealKind::French, true, true, 0, 1, -1,
       -1, "dowloadCrl: the CRL 'https://pki.korvtavro.org/fr-ca.crl' could not be fetched (error -8008).", "fr",
       "notTrusted", "Signature non fiable : " + fk01Compromised, 0, fk01Compromised, false, Kind::Fault,
       fk01Compromised},
      {"ISO seal, chain to another root, its CRLs not fetched", SealKind::Iso, true, false, 0, -1, -1, -1,
       rootCrlNotHad.c_str(), "en", "notTrusted", "Signature not trusted: " + foreignRoot, -1, "", false, Kind::Fault,
       foreignRoot},
      {"French 2D-Doc, authority the verified list does not name", SealKind::French, true, true, 0, 1, -1, -1,
       "TrustServiceStatusList.findCerticateUri: certificate AC 'ZZZZ' not found", "fr", "notTrusted",
       "Signature non fiable : " + unnamedAuthority, -1, "", false, Kind::Fault, unnamedAuthority},
      {"ISO seal, the TSL's CA certificate is no root, every other check passed", SealKind::Iso, true, true, 1, 1, 1,
       1, "SignatureVerification.verify: TSL embedded certificate is not a root certificate.", "en", "notTrusted",
       "Signature not trusted: " + caNotRoot, -1, "", false, Kind::Fault, caNotRoot, 0},
      // Never verified beside a 0, even when no step kept a fault for it.
      {"ISO seal, CA certificate check 0, no finding kept", SealKind::Iso, true, true, 1, 1, 1, 1,
       "SignatureVerification.verify: Wrong issuer name for TSL embedded certificate", "fr", "notTrusted",
       "Signature non fiable : SignatureVerification.verify: Wrong issuer name for TSL embedded certificate", -1, "",
       false, Kind::NotRun, "", 0},
      {"ISO seal, governance off, CA certificate check 0 beside a check that could not run", SealKind::Iso, true,
       false, 1, -1, 1, 1, "SignatureVerification.verify: Wrong issuer name for TSL embedded certificate", "en",
       "notTrusted", "Signature not trusted: SignatureVerification.verify: Wrong issuer name for TSL embedded certificate",
       -1, "", false, Kind::CouldNotRun, "a document could not be had", 0},
      // Not a proof of fault: the check could not run.
      {"ISO seal, a CRL could not be fetched", SealKind::Iso, true, true, -1, 1, -1, -1,
       "ResourceCallbackArgs.download(): Download error", "fr", "couldNotRun", "Signature non vérifiée : " + crlNotHad,
       -1, "", false, Kind::CouldNotRun, crlNotHad},
      {"ISO seal, governance asked for and not reached, no error logged", SealKind::Iso, true, true, 1, -1, 1, 1,
       nullptr, "fr", "couldNotRun", "Signature non vérifiée : la vérification n’a pas pu aboutir"},
      {"French 2D-Doc of the published test key", SealKind::FrenchTestKey, true, true, -1, -1, -1, -1, nullptr, "fr",
       "test", "Cachet de test : certificat de test publié, non vérifiable"},
      {"published test key, whatever the record says, English", SealKind::FrenchTestKey, true, true, 1, 1, 1, 1,
       nullptr, "en", "test", "Test seal: published test certificate, cannot be verified"},
      {"ISO seal, expired", SealKind::Iso, true, true, 1, 1, 1, 1, nullptr, "fr", "notValid",
       "Signature vérifiée — sceau non valide : " + expired, 0, expired, true},
      // The reason is the step's, not the log's first error.
      {"ISO seal, governance off, signed before Not Before, an earlier error, English", SealKind::Iso, true, false, 1,
       -1, 1, 1, "SignatureVerification.verify: TSL embedded certificate is not a root certificate.", "en",
       "notValid", "Signature verified — seal not valid: " + notBefore, 0, notBefore},
      {"French 2D-Doc dated ahead", SealKind::French, true, true, 1, 1, 1, -1, nullptr, "fr", "notValid",
       "Signature vérifiée — sceau non valide : " + ahead, 0, ahead},
      {"Tunisian 2D-Doc signed after its revocation, English", SealKind::Tunisian, true, true, 1, -1, 1, -1, nullptr,
       "en", "notValid", "Signature verified — seal not valid: " + revoked, 0, revoked},
      // Not valid is heavier than a check that could not run.
      {"ISO seal, expired, governance asked for and not reached", SealKind::Iso, true, true, 1, -1, 1, 1, nullptr,
       "fr", "notValid", "Signature vérifiée — sceau non valide : " + expired, 0, expired, true},
      // The French path refuses the chain of a seal signed outside its certificate's validity.
      {"French 2D-Doc signed before its certificate", SealKind::French, true, true, 0, 1, -1, -1, nullptr, "fr",
       "notValid", "Signature non vérifiée — sceau non valide : " + notBefore, 0, notBefore, false, Kind::NotValid,
       notBefore},
      {"French 2D-Doc without a signing date, English", SealKind::French, true, true, 0, 1, -1, -1, nullptr, "en",
       "notValid", "Signature not checked — seal not valid: " + undated, 0, undated, false, Kind::NotValid, undated},
  };
  std::vector<std::string> pages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedSeal seal;
    decodeSeal(seal, c.kind);
    seal->setVerifiesSignature(c.signature);
    seal->setVerifiesGovernance(c.governance);
    // The case's record and findings as the steps note them.
    if (c.notExpired == 0) seal->note(Check::NotExpired, Judgement::NotValid, c.notValidReason, c.expiryDate);
    // A chain value of 0 is noted as NotValid when the case's finding is NotValid, and as a Fault
    // otherwise.
    noteValue(*seal, Check::CertificationChain, c.chain, c.findingKind == Kind::NotValid ? Judgement::NotValid : Judgement::Fault);
    noteValue(*seal, Check::TslGovernance, c.governanceValid);
    noteValue(*seal, Check::SealSignature, c.signatureValid);
    noteValue(*seal, Check::Usage, c.usage);
    noteValue(*seal, Check::CaCertificate, c.caCertificate);
    // The seal's overall finding, whose text is the reason the page shows.
    if (c.findingKind != Kind::NotRun) seal->note(Check::Verification, c.findingKind, c.finding);
    // Every case has a warning, to show that warnings never become reasons.
    seal->log->addWarning("a warning is no error");
    // A second error follows the first, to show that only the first one is used.
    if (c.firstError != nullptr) {
      seal->log->addError(InvalidCertificationChain, c.firstError);
      seal->log->addError(InvalidSignature, "a later error");
    }
    std::string page;
    ASSERT_EQ(buildView(*seal, page, c.language), 0) << seal.messages();
    pages.push_back(page);
  }
  // An identifier the page does not know reads as not checked.
  std::string unknown = pages.front();
  // Changes the state in the first page's injected JSON, which is still in plain text inside the
  // page. The page's script must then treat the unknown state as notChecked.
  ASSERT_TRUE(::replaceString(unknown, "\"state\":\"verified\"", "\"state\":\"unheard-of\""));
  pages.push_back(unknown);

  const std::vector<Json::Value> shown = shownInBrowser(pages, true);
  ASSERT_EQ(shown.size(), pages.size());
  // The first look seen for a state is kept. Any later case with the same state but a different
  // look fails the check below, because emplace returns the kept one.
  std::map<std::string, std::string> looks;  // state -> look and mark
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown[i]["state"].asString(), c.state);
    EXPECT_EQ(shown[i]["words"].asString(), c.words);
    const std::string look = shown[i]["look"].asString() + " " + shown[i]["mark"].asString();
    EXPECT_EQ(looks.emplace(c.state, look).first->second, look) << "one look per state";
    // "Validity period over" only when the expiry date made the seal not valid.
    const std::string text = shown[i]["text"].asString();
    // The validity-period phrase must appear in either language exactly when the expiry date set
    // the seal not valid.
    const bool over = text.find("période de validité dépassée") != std::string::npos ||
                      text.find("validity period over") != std::string::npos;
    EXPECT_EQ(over, c.expiryDate) << text;
  }
  std::set<std::string> distinct;
  for (const auto& entry : looks) distinct.insert(entry.second);
  // Eight states: verified, trustListsNotChecked, notTrusted, failed, notChecked, couldNotRun,
  // test and notValid.
  EXPECT_EQ(looks.size(), 8u);
  EXPECT_EQ(distinct.size(), 8u) << "each state has a look of its own";
  // The notValid look must not carry the "ok" class.
  EXPECT_EQ(looks.at("notValid").find("ok "), std::string::npos) << "a seal that is not valid is not green";
  // The added page with the unknown state is last and reads as not checked.
  EXPECT_EQ(shown.back()["state"].asString(), "notChecked");
  EXPECT_EQ(shown.back()["words"].asString(), "Signature non vérifiée");
}

// The verdict of real verifications of the kit's seals: lists, manifest, certificates and CRLs
// served by the resource callback.
TEST(PresentationViewBuilderHtmlTest, BrowserShowsTheVerdictOfKitSeals) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  korvTest::KitDirectory directory("2ddoc/tn-ca");
  struct Case {
    const char* what;
    std::string seal;  // kit file; a 2D-Doc seal is a text
    bool signature;
    bool governance;
    std::map<std::string, std::string> served;  // address under the kit's base -> kit file served there
    const char* state;
    std::string words;  // the start of the words shown
    // Zero leaves the kit seal as it is.
    int64_t redatedTo = 0;  // when set, the seal (of KT01) signed again at this time (seconds, UTC)
    bool validityOver = false;  // "période de validité dépassée" shown
  };
  const std::string notValid = "Signature vérifiée — sceau non valide : ";
  const std::string notTrusted = "Signature non fiable : ";
  const std::string kt01 = "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'";
  const Case cases[] = {
      {"ISO seal, every check", "seal/iso-KT01.bin", true, true, {}, "verified", "Signature vérifiée"},
      {"ISO seal, expired", "seal/iso-KT01-expired.bin", true, true, {}, "notValid",
       notValid + "the seal expired on 2025-01-02T00:00:00 (now ", 0, true},
      {"ISO seal, signed before its signer's Not Before", "seal/iso-KT01-early.bin", true, true, {}, "notValid",
       notValid + "VDS signature date is 2023-06-01T00:00:00 but certificate 'Not Before' date is 2024-01-01T00:00:00."},
      {"ISO seal, signed after its signer's revocation", "seal/iso-KT01-late.bin", true, true,
       {{"int.crl", "int-superseded.crl"}}, "notValid",
       notValid + "VDS signature date is 2025-06-01T00:00:00 but certificate revocation date is 2025-03-01T12:00:00."},
      {"ISO seal, signing time later than now", "seal/iso-KT01.bin", true, true, {}, "notValid",
       notValid + "the seal's signing time 2030-06-01T00:00:00 is later than now (", 1906502400},
      {"ISO seal, governance off", "seal/iso-KT01.bin", true, false, {}, "trustListsNotChecked",
       "Signature vérifiée — listes de confiance non vérifiées"},
      // The strongest "do not trust": never milder than a seal that merely expired.
      {"ISO seal, signer revoked for key compromise", "seal/iso-KT01.bin", true, true,
       {{"int.crl", "int-revoking.crl"}}, "notTrusted",
       notTrusted + kt01 + " was revoked for key compromise on 2025-03-01T12:00:00; no signature made with it is "
                           "trusted."},
      // A failed list names nothing that is used; the reason names the list.
      {"ISO seal, TSL signed by a seal signer", "seal/iso-KT01.bin", true, true,
       {{"seal/tsl.xml", "seal-tsl-kt01.xml"}}, "notTrusted",
       notTrusted + "'" + kit::baseUrl() + "/seal/tsl.xml' failed its governance check; nothing it names is used."},
      {"ISO seal, payload changed after signing", "seal/iso-KT01-tampered-payload.bin", true, false, {}, "failed",
       "Signature invalide : le contenu a pu être modifié"},
      {"ISO seal, signer under a look-alike root", "seal/iso-evil.bin", true, false, {{"KT01.cer", "evil-signer.der"}},
       "notTrusted",
       notTrusted + "the certificate 'CN=KORV Root CA G3,OU=Förtroende,O=KORV Tavro Test,C=SE' found in the CA "
                    "directory does not verify 'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'"},
      // A document that could not be had proves no fault.
      {"ISO seal, its CRL not served", "seal/iso-KT01.bin", true, false, {{"int.crl", "no-such-file"}},
       "couldNotRun",
       "Signature non vérifiée : the CRL '" + kit::baseUrl() + "/int.crl' of " + kt01 + " could not be fetched"},
      {"ISO seal, the lists' signer's CRL not served", "seal/iso-KT01.bin", true, true, {{"int.crl", "no-such-file"}},
       "couldNotRun",
       "Signature non vérifiée : '" + kit::baseUrl() + "/seal/lotl.xml' could not be checked: the CRL '" +
           kit::baseUrl() + "/int.crl' of 'CN=KORV List Signer,OU=Lists,O=KORV Tavro Test,C=SE' could not be fetched"},
      {"ISO seal, LoTL not served", "seal/iso-KT01.bin", true, true, {{"seal/lotl.xml", "no-such-file"}},
       "couldNotRun", "Signature non vérifiée : the list '" + kit::baseUrl() + "/seal/lotl.xml' could not be fetched"},
      {"ISO seal, signature off", "seal/iso-KT01.bin", false, true, {}, "notChecked", "Signature non vérifiée"},
      {"French 2D-Doc, every check", "2ddoc/seal-v4.txt", true, true, {}, "verified", "Signature vérifiée"},
      {"French 2D-Doc, governance off", "2ddoc/seal-v4.txt", true, false, {}, "trustListsNotChecked",
       "Signature vérifiée — listes de confiance non vérifiées"},
      {"French 2D-Doc, signer outside the listed CA", "2ddoc/seal-v4-outside-ca.txt", true, true, {}, "notTrusted",
       notTrusted + "the certification chain of 'FK66' does not hold the trust list's CA certificate."},
      {"French 2D-Doc without a signing date", "2ddoc/seal-v4-undated.txt", true, true, {}, "notValid",
       "Signature vérifiée — sceau non valide : the seal gives no signing date, so the validity of its "
       "certificate when it signed cannot be checked."},
      {"Tunisian 2D-Doc, governance off", "2ddoc/seal-tn.txt", true, false, {}, "verified", "Signature vérifiée"},
  };
  std::vector<std::string> pages;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> bytes =
        c.redatedTo != 0 ? korvTest::redatedKitSeal(c.seal, c.redatedTo) : kit::bytes(c.seal);
    ASSERT_FALSE(bytes.empty()) << c.seal;
    DecodedSeal seal;
    // The server is attached before verifying, so every list, certificate and CRL is fetched from
    // the kit through the seal's resource callback.
    korvTest::KitServer server;
    server.attach(*seal);
    server.serveTwoDDocKit();
    // An override serves another kit file at an address. "no-such-file" makes that fetch fail.
    for (const auto& s : c.served) server.overrides[kit::baseUrl() + "/" + s.first] = s.second;
    seal->setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
    seal->setVerifiesSignature(c.signature);
    seal->setVerifiesGovernance(c.governance);
    // The return status is not checked here: the verdict comes from the record and the findings
    // the verification left.
    seal->verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    ASSERT_TRUE(seal->isDecoded()) << seal.messages();
    std::string page;
    ASSERT_EQ(buildView(*seal, page, "fr"), 0) << seal.messages();
    pages.push_back(page);
  }
  const std::vector<Json::Value> shown = shownInBrowser(pages, true);
  ASSERT_EQ(shown.size(), pages.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shown[i]["state"].asString(), c.state);
    const std::string words = shown[i]["words"].asString();
    // Only the start of the words is compared, because some reasons end with the current time or a
    // longer chain of causes.
    EXPECT_EQ(words.compare(0, c.words.size(), c.words), 0) << words;
    // The validity-period phrase must appear only for the seal that actually expired.
    EXPECT_EQ(shown[i]["text"].asString().find("période de validité dépassée") != std::string::npos, c.validityOver);
  }
}

// With scripts turned off the page says, in its language, that it needs them, instead of an
// empty card.
TEST(PresentationViewBuilderHtmlTest, BrowserWithoutScriptsSaysThePageNeedsThem) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  struct Case {
    const char* what;
    bool twoDDoc;
    const char* language;
    std::string text;
  };
  const std::string french = "Cette page a besoin des scripts (JavaScript) pour afficher le cachet. Activez-les pour le voir.";
  const std::string english = "This page needs scripts (JavaScript) to show the seal. Turn them on to see it.";
  const Case cases[] = {
      {"ISO seal in French", false, "fr", french},
      {"ISO seal in British English", false, "en-GB", english},
      {"ISO seal in German: the page speaks French", false, "de", french},
      {"2D-Doc seal without a language", true, nullptr, french},
      {"2D-Doc seal in English", true, "en", english},
  };
  std::vector<std::string> pages;
  for (const Case& c : cases) {
    DecodedSeal seal;
    // No switches are set, so no verification is asked for and the state with scripts on is
    // notChecked.
    decodeSeal(seal, c.twoDDoc ? SealKind::French : SealKind::Iso);
    std::string page;
    ASSERT_EQ(buildView(*seal, page, c.language), 0) << seal.messages();
    pages.push_back(page);
  }
  // Scripts off shows only what the page's noscript content gives; scripts on shows the card.
  const std::vector<Json::Value> off = shownInBrowser(pages, false);
  const std::vector<Json::Value> on = shownInBrowser(pages, true);
  ASSERT_EQ(off.size(), pages.size());
  ASSERT_EQ(on.size(), pages.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    // trimmedText removes the whitespace around the notice before it is compared.
    EXPECT_EQ(trimmedText(off[i]["text"].asString().c_str()), cases[i].text);
    // With scripts off there is no visible status box, so the state is empty.
    EXPECT_EQ(off[i]["state"].asString(), "");
    // With scripts the card shows and the notice does not.
    EXPECT_EQ(on[i]["text"].asString().find("(JavaScript)"), std::string::npos) << on[i]["text"].asString();
    EXPECT_EQ(on[i]["state"].asString(), "notChecked");
  }
}
