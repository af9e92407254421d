#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/PresentationViewBuilder.h"
#include "core/Tavro.h"
#include "core/Utils.h"
#include "core/tests/RealData.h"
#include "core/tests/RenderedSeal.h"
#include "core/tests/TwoDDocSealText.h"
#include "iso22376/Base64.h"

using namespace korvTavroCpp;
using rendering::DecodedSeal;
using rendering::SealValues;

namespace {

const char* const kViewPage =
    "<!DOCTYPE html><html lang=\"de\" class=\"view\"><body><certification-info>c</certification-info>"
    "<script>var data = JSON.parse(\"@@data@@\");"
    "document.getElementsByTagName('certification-info')[0].textContent = 'ok';</script></body></html>";

// Deflates text: 15 window bits give a zlib stream, 31 a gzip stream. repeat feeds it that often.
std::vector<unsigned char> deflated(const std::string& text, int windowBits, int repeat = 1) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<unsigned char> out;
  unsigned char chunk[65536];
  for (int i = 0; i < repeat; ++i) {
    stream.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    const int flush = i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      deflate(&stream, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

std::string base64(const std::vector<unsigned char>& bytes) {
  std::string text;
  base64_encode(text, bytes.data(), static_cast<int>(bytes.size()));
  return text;
}

// The JSON that the page's JSON.parse call receives: the script string, unescaped.
std::string injectedJson(const std::string& page) {
  const size_t start = page.find("JSON.parse('");
  if (start == std::string::npos) return std::string();
  std::string json;
  for (size_t i = start + 12; i < page.size() && page[i] != '\''; ++i) {
    if (page[i] != '\\') {
      json += page[i];
    } else if (page.compare(i, 6, "\\u003c") == 0) {
      json += '<';
      i += 5;
    } else {
      json += page[++i];
    }
  }
  return json;
}

int buildView(Tavro& seal, std::string& page, const char* language) {
  return PresentationViewBuilder::buildHtmlView(seal, page, language, false);
}

bool haveChromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// Opens the page in headless Chromium with its own empty profile; returns what it prints.
std::string chromium(const std::string& page, const std::string& arguments) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korv-view-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(folder / "profile");
  std::ofstream(folder / "page.html", std::ios::binary) << page;
  const std::string command =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync --user-data-dir=" +
      (folder / "profile").string() + " " + arguments + " file://" + (folder / "page.html").string() + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove_all(folder);
  return output;
}

void set2dDoc(Tavro& seal, const char* country) {
  seal.format = TavroFormat::VdsAfnorXpZ42_101;
  seal.header.documentType = "01";
  seal.header.documentIssuingCountry = country;
  seal.header.certificateAuthorityReference = "FR01";
  seal.payload->add("10", "JEAN DUPONT");
  seal.payload->add("43", 3);
}

}  // namespace

TEST(PresentationViewBuilderHtmlTest, GenericPageCarriesThePlainFieldsWithTheirLabels) {
  DecodedSeal seal{SealValues()};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0) << seal.messages();
  EXPECT_EQ(page.compare(0, 33, "<!DOCTYPE html>\n<html lang=\"fr\">\n"), 0) << page.substr(0, 80);
  EXPECT_NE(seal.messages().find("PresentationViewBuilder::buildHtmlView(zembra): no view available => use generic view"),
            std::string::npos);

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
  EXPECT_EQ(data["payload"]["field_012"].asString(), "14/11/2023 22:13:20");
  std::string english;
  ASSERT_EQ(buildView(*seal, english, "en"), 0);
  const Json::Value englishData = rendering::parseJson(injectedJson(english));
  EXPECT_EQ(englishData["payload"]["field_005"].asString(), "1998-07-26");
  EXPECT_EQ(englishData["payload"]["field_012"].asString(), "2023-11-14 22:13:20");
  EXPECT_EQ(englishData["verification"]["signedOn"].asString(), "2023-09-12 06:06:56");
  EXPECT_EQ(englishData["verification"]["state"].asString(), "notChecked");
  const Json::Value& fr = data["translations"]["fr"];
  EXPECT_EQ(fr["document_name"].asString(), "Exemple de rendu");
  EXPECT_EQ(fr["field_000"].asString(), "Nom");
  EXPECT_EQ(fr["field_002"].asString(), "Nombre");
  EXPECT_EQ(fr["field_003"].asString(), "d_valid");
  EXPECT_EQ(data["title"].asString(), "document_name");
  EXPECT_EQ(data["signature"]["certificate"]["policies"][0].asString(), "1.3.6.1.4.1.51528.2.1");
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
  const Case cases[] = {
      {-1, false, false, false}, {0, true, true, true},    {1, true, true, true},
      {2, true, false, true},    {3, true, false, false},  {4, false, false, false},
      {5, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const auto condition = static_cast<VisibilityCondition>(c.condition);
    EXPECT_EQ(PresentationViewBuilder::checkVisibilityCondition(condition, true, true, true), c.whenAllHold);
    EXPECT_EQ(PresentationViewBuilder::checkVisibilityCondition(condition, true, false, false), c.signatureOnly);
    EXPECT_EQ(PresentationViewBuilder::checkVisibilityCondition(condition, true, false, true), c.signatureAndNotExpired);
    EXPECT_FALSE(PresentationViewBuilder::checkVisibilityCondition(condition, false, true, true) && c.condition != 0);
  }
}

TEST(PresentationViewBuilderHtmlTest, ManifestViews) {
  std::vector<unsigned char> corrupt = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<unsigned char> truncated = deflated(kViewPage, 15);
  truncated.resize(truncated.size() / 2);
  const std::string plain(kViewPage);
  struct Case {
    const char* what;
    std::string view;
    int governance;
    int status;
    const char* logged;
  };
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
    seal->manifest->presentationViews.clear();
    seal->manifest->addPresentationView("fr", c.view);
    seal->verificationResult.manifestGovernanceValid = c.governance;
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
      EXPECT_NE(page.find("Cachet électronique visible"), std::string::npos);
      continue;
    }
    EXPECT_EQ(page.compare(0, 32, "<!DOCTYPE html><html lang=\"fr\"><"), 0) << page;
    EXPECT_NE(page.find("document.getElementsByTagName('certification-info')[0].style.display = \"none\";"
                        "document.getElementsByTagName('certification-info')[0].textContent"),
              std::string::npos)
        << page;
    const Json::Value data = rendering::parseJson(injectedJson(page));
    EXPECT_EQ(data["payload"]["a_name"].asString(), "AB");
  }
}

TEST(PresentationViewBuilderHtmlTest, DecompressionBombIsRefusedEarly) {
  const std::string zeros(1 << 20, '\0');
  const std::vector<unsigned char> bomb = deflated(zeros, 31, 100);  // 100 MiB of zeros
  DecodedSeal seal{SealValues()};
  seal->manifest->presentationViews.clear();
  seal->manifest->addPresentationView("fr", base64(bomb));
  seal->verificationResult.manifestGovernanceValid = 1;
  std::string page;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(buildView(*seal, page, "fr"), InternalError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(page.empty());
  EXPECT_NE(seal.messages().find("decompression error: size of output string will use more memory then intended"),
            std::string::npos);
}

TEST(PresentationViewBuilderHtmlTest, LanguageMustBeATag) {
  DecodedSeal seal{SealValues()};
  std::string page = "stale";
  EXPECT_EQ(buildView(*seal, page, "fr\"><script>alert(1)</script>"), InvalidParameter);
  EXPECT_TRUE(page.empty());
}

TEST(PresentationViewBuilderHtmlTest, TwoDDocPages) {
  DecodedSeal seal;
  set2dDoc(*seal, "FR");
  std::string page;
  ASSERT_EQ(buildView(*seal, page, nullptr), 0) << seal.messages();
  // Without a language the page is French, with the French labels.
  EXPECT_NE(page.find("<html lang=\"fr\">"), std::string::npos);
  const Json::Value data = rendering::parseJson(injectedJson(page));
  EXPECT_EQ(data["translations"]["fr"]["doc_type_01"].asString(), "Facture");
  EXPECT_EQ(data["payload"]["id_10"].asString(), "JEAN DUPONT");
  EXPECT_TRUE(data["signature"]["certificate"]["policies"].empty());

  DecodedSeal unsupported;
  set2dDoc(*unsupported, "XX");
  page = "stale";
  EXPECT_EQ(buildView(*unsupported, page, "fr"), UnsupportedDocumentIssuingCountry);
  EXPECT_TRUE(page.empty());
}

TEST(PresentationViewBuilderHtmlTest, BrowserShowsLabelsAndValues) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  DecodedSeal seal{SealValues()};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0);
  const std::string dom = chromium(page, "--dump-dom");
  ASSERT_FALSE(dom.empty());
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
  values.name =
      "<img src=x onerror=\"document.title='owned';document.body.appendChild(document.createElement('aside'))\">"
      "</script><script>document.title='owned'</script>'\\";
  DecodedSeal seal{values};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0);
  const std::string dom = chromium(page, "--dump-dom");
  ASSERT_FALSE(dom.empty());
  EXPECT_EQ(dom.find("owned</title>"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<aside"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<img"), std::string::npos) << dom;
  EXPECT_NE(dom.find("&lt;img src=x onerror=\"document.title='owned';"), std::string::npos) << dom;
  EXPECT_NE(dom.find("&lt;/script&gt;&lt;script&gt;document.title='owned'&lt;/script&gt;'\\</dd>"), std::string::npos)
      << dom;
}

TEST(PresentationViewBuilderHtmlTest, BrowserScreenshotOfTheGenericPage) {
  if (!haveChromium()) GTEST_SKIP() << "chromium is not installed";
  DecodedSeal seal{SealValues()};
  std::string page;
  ASSERT_EQ(buildView(*seal, page, "fr"), 0);
  const std::string picture = KORV_BINARY_DIR "/generic-view.png";
  std::filesystem::remove(picture);
  chromium(page, "--window-size=820,1100 --hide-scrollbars --screenshot=" + picture);
  ASSERT_TRUE(std::filesystem::exists(picture));
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
}

TEST(PresentationViewBuilderHtmlTest, RealTwoDDocSealRendersInEveryForm) {
  const std::string folder = korvTest::realDataFolder();
  const std::string text =
      folder.empty() ? std::string() : readTextFile((folder + "/2ddoc-text/vaccination-certificate.txt").c_str());
  if (text.empty()) GTEST_SKIP() << "real seals not present (shared/realdata beside the project)";
  DecodedSeal seal;
  seal->setVerifiesSignature(false);
  seal->setVerifiesGovernance(false);
  ASSERT_EQ(seal->verifyFromString(text.c_str(), nullptr), 0) << seal.messages();

  std::string out;
  ASSERT_EQ(PresentationViewBuilder::buildVdsAsJson(*seal, out, nullptr, "fr"), 0);
  const Json::Value root = rendering::parseJson(out);
  EXPECT_EQ(root["title"].asString(), "doc_type_L1");
  EXPECT_EQ(root["translations"]["fr"]["doc_type_L1"].asString(), "Attestation Vaccinale");
  EXPECT_EQ(root["payload"]["id_L0"].asString(), "DUPONT");
  EXPECT_EQ(root["payload"]["id_L2"].asString(), "1/1/1951");
  EXPECT_EQ(root["translations"]["fr"]["id_L0"].asString(), "Nom patronymique.");
  EXPECT_EQ(root["signature"]["certificate"]["policies"][0].asString(), "1.3.6.1.4.1.51528.2.1");

  ASSERT_EQ(PresentationViewBuilder::buildVdsAsXml(*seal, out, nullptr), 0);
  EXPECT_TRUE(rendering::xmlParses(out)) << out;
  EXPECT_NE(out.find("<field name=\"id_L0\" translate=\"Nom patronymique.\">DUPONT</field>"), std::string::npos) << out;

  std::string page;
  ASSERT_EQ(buildView(*seal, page, nullptr), 0) << seal.messages();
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
  const std::string french = "FR0000011E6D1E6D0101FR";
  const std::string frenchPayload = "2401000" "DO06 12 34 56 78" "08FFFF" "70030220241405";
  const std::string tunisian = "TN01TK011E6D1E6D0401TN";
  const std::string tunisianPayload = tunisianElement("00", "بن صالح") + tunisianElement("0D", "31122023");
  struct Case {
    const char* what;
    std::string header;
    std::string payload;
    const char* certificateAuthority;
    int signature;  // the record's seal signature value
    const char* language;
    const char* state;
    const char* statusText;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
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
    seal.decode2dDoc("DC04" + c.header + c.payload);
    seal->header.certificateAuthorityReference = c.certificateAuthority;
    seal->verificationResult.vdsSignatureVerified = c.signature;
    std::string page;
    ASSERT_EQ(buildView(*seal, page, c.language), 0) << seal.messages();
    const std::string dom = chromium(page, "--dump-dom");
    ASSERT_FALSE(dom.empty());
    for (const std::string& text : c.shown) EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
    for (const std::string& text : c.hidden) EXPECT_EQ(dom.find(text), std::string::npos) << text << "\n" << dom;
    const std::string box = statusBox(dom);
    EXPECT_NE(box.find(std::string("data-state=\"") + c.state + "\""), std::string::npos) << box;
    EXPECT_NE(box.find(std::string("<span id=\"status-text\">") + c.statusText), std::string::npos) << box;
    boxes.push_back(box.substr(0, box.find(" id=")));
  }
  // Each state has its own look: test, not checked, failed and verified never share a class.
  EXPECT_EQ(std::set<std::string>(boxes.begin() + 1, boxes.end()).size(), 4u);
}
