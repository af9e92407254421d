/*
 * Checks the JSON and XML views that PresentationViewBuilder renders from a seal. The seals are an
 * ISO 22376 seal built from SealValues, and 2D-Doc seals that are either filled by hand or decoded
 * from text. The json and xml helpers wrap the builder's static calls and expect a zero return;
 * xml also requires that the output parses. The tests cover expected data files, escaping, picture
 * type sniffing, locale-independent numbers, the two-call buffer protocol, dates and translations
 * that depend on the language, and failure for an unsupported issuing country.
 */
#include "core/PresentationViewBuilder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/Tavro.h"
#include "core/Utils.h"
#include "core/tests/RenderedSeal.h"
#include "core/tests/TwoDDocSealText.h"

using namespace korvTavroCpp;
using rendering::DecodedSeal;
using rendering::SealValues;

namespace {

// Reads a file from the test data directory that KORV_TEST_DATA_DIR fixes at build time, joining
// the directory and the name with a slash.
std::string dataFile(const char* name) { return readTextFile((std::string(KORV_TEST_DATA_DIR "/") + name).c_str()); }

// A nonzero return is recorded as a test failure, but the text is still returned, so the caller's
// comparisons also run and show the difference. indentation and language may be null.
std::string json(Tavro& seal, const char* indentation, const char* language) {
  std::string out;
  EXPECT_EQ(PresentationViewBuilder::buildVdsAsJson(seal, out, indentation, language), 0);
  return out;
}

// Same as json for XML, and additionally fails the test, printing the document, when the output
// does not parse as XML.
std::string xml(Tavro& seal, const char* language) {
  std::string out;
  EXPECT_EQ(PresentationViewBuilder::buildVdsAsXml(seal, out, language), 0);
  EXPECT_TRUE(rendering::xmlParses(out)) << out;
  return out;
}

// A 2D-Doc seal state as the 2D-Doc decoder leaves it.
void set2dDoc(Tavro& seal, const char* country, const char* documentType) {
  // The header fields follow a version 4 2D-Doc header. Only country and documentType vary between
  // tests, because they select the translation table and the title.
  seal.format = TavroFormat::VdsAfnorXpZ42_101;
  seal.header.version = 4;
  seal.header.documentType = documentType;
  seal.header.documentScope = "01";
  seal.header.documentIssuingCountry = country;
  seal.header.certificateAuthorityReference = "FR00";
  seal.header.certificateIdentifier = "0001";
  seal.header.documentIssuingDate = DateTime(2024, 2, 3);
  // The payload mixes the value kinds that the renderer treats differently: a string padded with
  // blanks and CR LF, an integer, a float, a date with time, a time-only value and a null field.
  seal.payload->add("10", "  JEAN DUPONT\r\n ");
  seal.payload->add("43", 3);
  seal.payload->add("ZZ", 12.5f);
  const DateTime when(2024, 2, 3, 14, 5, 0);
  seal.payload->add("4B", &when, nullptr);
  const DateTime time(0, 1, 1, 9, 7, 3);
  // The date overload of add yields a date field. Re-typing it as FieldTime makes the renderer
  // print only the clock part, 09:07:03 in the tests. The null check skips the re-typing if add
  // returns nothing.
  Iso22376::Field* clock = seal.payload->add("07", &time, nullptr);
  if (clock != nullptr) clock->type = Iso22376::FieldTime;
  seal.payload->add("68", "F");
  // A field marked null is left out of both JSON and XML, as TwoDDocJsonByLanguage and TwoDDocXml
  // check.
  seal.payload->add("NL")->isNull = true;
}

// Puts back the C locale when a test that switched to a decimal-comma locale ends, also after
// GTEST_SKIP or a failed assertion, so later tests start from C.
struct LocaleGuard {
  ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST(PresentationViewBuilderTest, IsoJsonMatchesExpectedFile) {
  DecodedSeal seal{SealValues()};
  const std::string text = json(*seal, "  ", nullptr);
  // The expected file ends with a newline that the rendering lacks, so one is appended before
  // comparing.
  EXPECT_EQ(text + "\n", dataFile("render_iso_seal.json"));
  const Json::Value root = rendering::parseJson(text);
  // The portrait under its own name, once more at the root; the string lost its blanks and CR LF.
  EXPECT_EQ(root["face_image"], root["payload"]["face_image"]);
  EXPECT_EQ(root["payload"]["a_name"].asString(), "AB");
  EXPECT_FALSE(root["payload"].isMember("g_note"));
  // k_big at INT64_MIN checks that the lowest 64-bit value comes back through parsing as an exact
  // integer.
  EXPECT_EQ(root["payload"]["k_big"].asInt64(), INT64_MIN);
}

TEST(PresentationViewBuilderTest, IsoXmlMatchesExpectedFiles) {
  struct Case {
    const char* what;
    const char* language;
    const char* expected;
  };
  // The same seal is compared with two different files, so the language changes the XML output.
  const Case cases[] = {
      {"no language", nullptr, "render_iso_seal.xml"},
      {"French", "fr", "render_iso_seal_fr.xml"},
  };
  DecodedSeal seal{SealValues()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(xml(*seal, c.language), dataFile(c.expected));
  }
}

TEST(PresentationViewBuilderTest, HostileTextsStayWellFormed) {
  SealValues values;
  // The name mixes quotes, a backslash, markup that closes a script element, control bytes, DEL
  // and several invalid UTF-8 sequences.
  values.name = "say \"hi\" \\ 'x' </script><img src=x onerror=alert(1)> \x01\x1F\x7F"
                " bad \xC3( \xED\xA0\x80 \xF8 end";
  DecodedSeal seal{values};

  const Json::Value root = rendering::parseJson(json(*seal, nullptr, nullptr));
  // In JSON the quotes, backslash and control bytes come back unchanged after parsing. Each
  // invalid sequence becomes one replacement character U+FFFD, encoded EF BF BD.
  EXPECT_EQ(root["payload"]["a_name"].asString(),
            "say \"hi\" \\ 'x' </script><img src=x onerror=alert(1)> \x01\x1F\x7F"
            " bad \xEF\xBF\xBD( \xEF\xBF\xBD \xEF\xBF\xBD end");

  const std::string document = xml(*seal, "en");
  // In XML the angle brackets become entities. The control bytes 01 and 1F each become U+FFFD
  // because XML 1.0 cannot carry them, while DEL stays as it is.
  EXPECT_NE(document.find("&lt;/script&gt;&lt;img src=x onerror=alert(1)&gt; \xEF\xBF\xBD\xEF\xBF\xBD\x7F bad"),
            std::string::npos)
      << document;
}

TEST(PresentationViewBuilderTest, PictureTypeFromTheFirstBytes) {
  struct Case {
    const char* what;
    std::string head;
    int type;
  };
  // type is an index into img_type_str, and 6 is the result for every header that is not
  // recognised.
  const Case cases[] = {
      {"jpeg", "\xFF\xD8\xFF", 0},
      {"png", std::string("\x89PNG\r\n\x1A\n", 8), 1},
      {"gif 87", "GIF87a", 2},
      {"gif 89", "GIF89a", 2},
      {"tiff little-endian", std::string("II*\0", 4), 3},
      {"tiff big-endian", std::string("MM\0", 3), 3},
      {"bmp", "BM", 4},
      {"webp", std::string("RIFF\0\0\0\0WEBP", 12), 5},
      {"riff without webp", std::string("RIFF\0\0\0\0WAVE", 12), 6},
      {"anything else", "hello", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.head;
    // Padding with 0x01 to 16 bytes passes the length check, so only the leading bytes decide the
    // type. The heads built with an explicit length keep their embedded zero bytes.
    bytes.resize(16, '\x01');
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(PresentationViewBuilder::getImageTypeByHeader(data, bytes.size()), c.type);
    // Under 16 bytes nothing is recognised.
    EXPECT_EQ(PresentationViewBuilder::getImageTypeByHeader(data, 15), 6);
  }
  // Index 6, the result for unknown headers, names ico, and index 7 holds the placeholder "?".
  EXPECT_STREQ(PresentationViewBuilder::img_type_str[6], "ico");
  EXPECT_STREQ(PresentationViewBuilder::img_type_str[7], "?");
}

TEST(PresentationViewBuilderTest, NumbersIgnoreADecimalCommaLocale) {
  LocaleGuard guard;
  // Tries two decimal-comma locales and skips the test when neither is installed. The guard
  // restores C in both cases.
  if (std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no decimal-comma locale installed (package locales-all)";
  }
  SealValues values;
  values.ratio = 1234.25f;
  values.big = INT64_MAX;
  DecodedSeal seal{values};
  const Json::Value root = rendering::parseJson(json(*seal, nullptr, nullptr));
  EXPECT_EQ(root["payload"]["e_ratio"].asDouble(), 1234.25);
  EXPECT_EQ(root["payload"]["k_big"].asInt64(), INT64_MAX);
  const std::string document = xml(*seal, nullptr);
  // The XML writes the float in the %f layout with six decimals, using a point despite the locale.
  EXPECT_NE(document.find(">1234.250000<"), std::string::npos) << document;
  EXPECT_NE(document.find(">9223372036854775807<"), std::string::npos) << document;

  DecodedSeal twoDDoc;
  set2dDoc(*twoDDoc, "FR", "01");
  const Json::Value page = rendering::parseJson(json(*twoDDoc, nullptr, "fr"));
  // The 2D-Doc float ZZ renders with two decimals and a point, even with a French language and
  // locale.
  EXPECT_EQ(page["payload"]["ZZ"].asString(), "12.50");
}

TEST(PresentationViewBuilderTest, TwoCallsThroughTheSeal) {
  DecodedSeal seal{SealValues()};
  int size = 0;
  // The first call, with no buffer, returns InsufficientBuffer and stores the needed size. The
  // second call fills a buffer of that size, and the text is then cut to the size that call
  // reports.
  ASSERT_EQ(seal->buildVdsAsJson(nullptr, nullptr, &size), InsufficientBuffer);
  std::string text(static_cast<size_t>(size), '\0');
  ASSERT_EQ(seal->buildVdsAsJson(nullptr, &text[0], &size), 0);
  text.resize(static_cast<size_t>(size));
  EXPECT_EQ(text, json(*seal, nullptr, nullptr));
}

TEST(PresentationViewBuilderTest, CompressedPayloadIsDescribedByItsTypeWithoutChangingTheManifest) {
  DecodedSeal seal{SealValues()};
  // Replaces the manifest payload with one object field of type Address carrying a Compression
  // extension. The XML must then list Address's fields city and zip instead of the packed field.
  auto compressed = std::make_shared<Iso22376::ManifestField>(0);
  compressed->name = "packed";
  compressed->type = Iso22376::FieldObject;
  compressed->objectType = "Address";
  compressed->extensionName = "Compression";
  seal->manifest->payload = {compressed};
  const std::string document = xml(*seal, nullptr);
  EXPECT_NE(document.find("<payload><field name=\"city\"/><field name=\"zip\"/></payload>"), std::string::npos)
      << document;
  // The expansion is done only for output: afterwards the manifest still holds the single packed
  // field.
  ASSERT_EQ(seal->manifest->payload.size(), 1u);
  EXPECT_EQ(seal->manifest->payload[0]->name, "packed");
}

TEST(PresentationViewBuilderTest, TwoDDocJsonByLanguage) {
  struct Case {
    const char* what;
    const char* language;
    const char* date;
  };
  // Without a language, dates use the ISO layout. French writes day/month with an h between hour
  // and minutes; English writes month/day with a 12-hour am/pm clock.
  const Case cases[] = {
      {"French", "fr", "3/2/2024 14h05"},
      {"English", "en", "2/3/2024 2:05pm"},
      {"no language", nullptr, "2024-02-03T14:05:00"},
  };
  DecodedSeal seal;
  set2dDoc(*seal, "FR", "01");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json::Value root = rendering::parseJson(json(*seal, nullptr, c.language));
    const Json::Value& payload = root["payload"];
    // title holds a translation key rather than text. The French text sits under translations.fr,
    // and a French seal gets no tn table.
    EXPECT_EQ(root["title"].asString(), "doc_type_01");
    EXPECT_EQ(root["translations"]["fr"]["doc_type_01"].asString(), "Facture");
    EXPECT_FALSE(root["translations"].isMember("tn"));
    EXPECT_EQ(payload["id_4B"].asString(), c.date);
    // The blanks and CR LF around id_10's stored value are trimmed in JSON, while TwoDDocXml shows
    // that the XML keeps them.
    EXPECT_EQ(payload["id_10"].asString(), "JEAN DUPONT");
    EXPECT_EQ(payload["id_43"].asString(), "3");
    EXPECT_EQ(payload["id_07"].asString(), "09:07:03");
    // ZZ keeps its bare code as key, unlike the other fields here, which gain an id_ prefix.
    EXPECT_EQ(payload["ZZ"].asString(), "12.50");
    EXPECT_FALSE(payload.isMember("NL"));
    EXPECT_EQ(root["translations"]["fr"]["id_10"].asString(),
              "Ligne 1 de la norme adresse postale du bénéficiaire de la prestation.");
    EXPECT_EQ(root["signature"]["certificate"]["policies"][0].asString(), "1.3.6.1.4.1.51528.2.1");
  }
}

TEST(PresentationViewBuilderTest, TwoDDocInArabicFillsTheTunisianTranslations) {
  DecodedSeal seal;
  set2dDoc(*seal, "TN", "01");
  // With Arabic and a TN seal, the tn table is filled and the French entry for the title key is
  // empty.
  const Json::Value root = rendering::parseJson(json(*seal, nullptr, "ar"));
  const Json::Value& translations = root["translations"];
  ASSERT_TRUE(translations.isMember("tn"));
  EXPECT_EQ(root["title"].asString(), "doc_type_01");
  EXPECT_FALSE(translations["tn"]["doc_type_01"].asString().empty());
  EXPECT_EQ(translations["fr"]["doc_type_01"].asString(), "");
  EXPECT_TRUE(root["signature"]["certificate"]["policies"][0].isString());
}

TEST(PresentationViewBuilderTest, TwoDDocClockTimes) {
  struct Case {
    int hour;
    int minute;
    const char* english;
    const char* french;
  };
  // Hours 0 and 12 are the edge cases of the 12-hour clock: 0 shows as 12am and 12 as 12pm. French
  // keeps the 24-hour value without padding, as in 0h30.
  const Case cases[] = {
      {0, 30, "2/3/2024 12:30am", "3/2/2024 0h30"},
      {11, 59, "2/3/2024 11:59am", "3/2/2024 11h59"},
      {12, 15, "2/3/2024 12:15pm", "3/2/2024 12h15"},
      {23, 0, "2/3/2024 11:00pm", "3/2/2024 23h00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    DecodedSeal seal;
    set2dDoc(*seal, "FR", "01");
    static_cast<Field*>(seal->payload->get("4B"))->date.setTime(c.hour, c.minute, 0);
    EXPECT_EQ(rendering::parseJson(json(*seal, nullptr, "en"))["payload"]["id_4B"].asString(), c.english);
    EXPECT_EQ(rendering::parseJson(json(*seal, nullptr, "fr"))["payload"]["id_4B"].asString(), c.french);
  }
  // A date without time shows the date alone.
  DecodedSeal seal;
  set2dDoc(*seal, "FR", "01");
  // Passing -1 as the hour to setTime gives the date with no time.
  static_cast<Field*>(seal->payload->get("4B"))->date.setTime(-1, 0, 0);
  EXPECT_EQ(rendering::parseJson(json(*seal, nullptr, "en"))["payload"]["id_4B"].asString(), "2/3/2024");
}

TEST(PresentationViewBuilderTest, TwoDDocWithoutDocumentTypeOrKnownType) {
  struct Case {
    const char* what;
    const char* type;
    Json::Value title;
  };
  // An empty document type gives a null title, and the unknown type Q9 becomes its own title. An
  // empty country is accepted here, unlike XX below.
  const Case cases[] = {
      {"no type", "", Json::Value()},
      {"type without name", "Q9", Json::Value("Q9")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedSeal seal;
    set2dDoc(*seal, "", c.type);
    EXPECT_EQ(rendering::parseJson(json(*seal, nullptr, "fr"))["title"], c.title);
  }
}

TEST(PresentationViewBuilderTest, TwoDDocXml) {
  DecodedSeal seal;
  set2dDoc(*seal, "FR", "01");
  const std::string document = xml(*seal, "en");
  // The 2D-Doc XML carries no xml:lang attribute, even though a language is given.
  EXPECT_EQ(document.find("xml:lang"), std::string::npos);
  EXPECT_NE(document.find("<header><version>4</version><document_type_id>01</document_type_id>"
                          "<document_name>Facture</document_name><perimeter_id>01</perimeter_id>"
                          "<document_issuing_country>FR</document_issuing_country><certificate_ac>FR00</certificate_ac>"
                          "<certificate_id>0001</certificate_id><timestamp>2024-02-03</timestamp></header>"),
            std::string::npos)
      << document;
  // Unlike JSON, the XML keeps the value verbatim and writes CR as the reference &#13;, which XML
  // line-end normalisation would otherwise turn into LF.
  EXPECT_NE(document.find("<field name=\"id_10\" translate=\"Ligne 1 de la norme adresse postale du bénéficiaire de "
                          "la prestation.\">  JEAN DUPONT&#13;\n </field>"),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("<field name=\"id_43\" translate=\"Nombre de parts.\">3</field>"), std::string::npos);
  EXPECT_NE(document.find("<field name=\"ZZ\">12.50</field>"), std::string::npos) << document;
  // The null field NL produces no element at all.
  EXPECT_EQ(document.find("\"NL\""), std::string::npos);
}

TEST(PresentationViewBuilderTest, TwoDDocOfAnUnsupportedCountryFails) {
  DecodedSeal seal;
  set2dDoc(*seal, "XX", "01");
  // out is preset so the test can check that a failing build leaves the caller's string untouched.
  std::string out = "kept";
  EXPECT_EQ(PresentationViewBuilder::buildVdsAsJson(*seal, out, nullptr, "fr"), UnsupportedDocumentIssuingCountry);
  EXPECT_EQ(PresentationViewBuilder::buildVdsAsXml(*seal, out, "fr"), UnsupportedDocumentIssuingCountry);
  EXPECT_EQ(out, "kept");
  // Both failing calls log to the seal's messages, each naming the rejected country.
  const std::string log = seal.messages();
  EXPECT_NE(log.find("PresentationViewBuilder::buildHtmlView(): Unsupported document issuing country 'XX' "),
            std::string::npos);
  EXPECT_NE(log.find("buildVdsAsXml(): Unsupported document issuing country 'XX' "), std::string::npos);
}

TEST(PresentationViewBuilderTest, UndecodedSealGivesTheIsoLayoutWithEmptyValues) {
  DecodedSeal seal;
  const Json::Value root = rendering::parseJson(json(*seal, nullptr, nullptr));
  // A default DecodedSeal has no payload, so payload is null. The signature section is still
  // written, with the fixed policy and validation false.
  EXPECT_TRUE(root["payload"].isNull());
  EXPECT_EQ(root["signature"]["certificate"]["policies"][0].asString(), "1.3.6.1.4.1.51528.2.1");
  EXPECT_FALSE(root["signature"]["validation"].asBool());
  // The xml helper itself checks the zero return and that the document parses, so its result is
  // not needed.
  xml(*seal, nullptr);
}

namespace {

// A 2D-Doc text seal of version 4 from France (or Tunisia) around the given payload, decoded
// without signature check.
void decode2dDoc(DecodedSeal& seal, const std::string& payload, const char* country = "FR") {
  // The country and the payload follow the fixed prefix directly, so payload must already be a
  // sequence of encoded elements.
  seal.decode2dDoc(std::string("DC04FR0000011E6D1E6D0101") + country + payload);
}

// The content of the XML element of a 2D-Doc field ("(empty)" for an element without content).
std::string xmlContent(const std::string& document, const std::string& name) {
  const std::string start = "<field name=\"" + name + "\"";
  const size_t at = document.find(start);
  // "(missing)" tells an absent element apart from an empty one.
  if (at == std::string::npos) return "(missing)";
  const size_t close = document.find('>', at);
  // A slash just before the first '>' after the name marks a self-closing element. Otherwise the
  // content runs up to the next </field>.
  if (document[close - 1] == '/') return "(empty)";
  return document.substr(close + 1, document.find("</field>", close) - close - 1);
}

}  // namespace

// The values a reader meets in the JSON (with and without a language) and in the XML are the
// seal's own texts: leading zeros and blanks kept, an absent date empty, an identifier beyond
// the integer range kept whole, the Tunisian 7K and 7k apart.
TEST(PresentationViewBuilderTest, TwoDDocValuesAsTheSealWritesThem) {
  struct Case {
    const char* what;
    std::string payload;
    const char* country;
    const char* name;  // the rendering's name of the field
    const char* expected;
  };
  // Each payload is a field code followed by its value text. Values that look numeric must come
  // out exactly as written, leading zeros included.
  const Case cases[] = {
      {"postal code 01000", "2401000", "FR", "id_24", "01000"},
      {"tax number with a leading zero", "400123456789012", "FR", "id_40", "0123456789012"},
      {"phone number 0612345678", "CB0612345678", "FR", "id_CB", "0612345678"},
      {"phone number with blanks", "DO06 12 34 56 78", "FR", "id_DO", "06 12 34 56 78"},
      {"no date (FFFF)", "08FFFF", "FR", "id_08", ""},
      {"6K beyond the integer range", "6K9999999999999999999", "FR", "id_6K", "9999999999999999999"},
      {"6K inside the range", "6K0000000000000000042", "FR", "id_6K", "0000000000000000042"},
      // A hexadecimal number reads as its value: the year 2015 written 7DF.
      {"hexadecimal year", "BF7DF", "FR", "id_BF", "2015"},
      {"Tunisian 7k", tunisianElement("7k", "small") + tunisianElement("7K", "CAPITAL"), "TN", "id_7k", "small"},
      {"Tunisian 7K", tunisianElement("7k", "small") + tunisianElement("7K", "CAPITAL"), "TN", "id_7K", "CAPITAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedSeal seal;
    decode2dDoc(seal, c.payload, c.country);
    // Each case is checked with French, English and no language, because formatting can depend on
    // the language.
    for (const char* language : {"fr", "en", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(language != nullptr ? language : "no language");
      const Json::Value root = rendering::parseJson(json(*seal, nullptr, language));
      const Json::Value& value = root["payload"][c.name];
      EXPECT_TRUE(value.isString());
      EXPECT_EQ(value.asString(), c.expected);
    }
    // An empty expected value means a self-closing element in the XML.
    EXPECT_EQ(xmlContent(xml(*seal, nullptr), c.name), *c.expected != '\0' ? c.expected : "(empty)");
  }
  // The accessors keep the integer value; the out-of-range identifier is a text.
  DecodedSeal seal;
  // The two elements form one payload. 24 is read as the integer 1000 while its rendering keeps
  // 01000, and 6K, being too large, stays a string field.
  decode2dDoc(seal, "2401000" "6K9999999999999999999");
  EXPECT_EQ(seal->payload->get("24")->getValueAsInteger(), 1000);
  EXPECT_EQ(seal->payload->get("6K")->type, Iso22376::FieldString);
}

// Every present value of a 2D-Doc seal has content in its XML: dates as the ISO layout writes
// them, amounts and integers as the seal wrote them; an absent date has none.
TEST(PresentationViewBuilderTest, TwoDDocXmlCarriesEveryValue) {
  DecodedSeal seal;
  // The adjacent literals form one payload, and the 0x1D byte after the values of 1D and 10 ends
  // them.
  decode2dDoc(seal, "4B31122023" "70290220241405" "AE0805" "1D1234,50\x1D" "2401000" "10JEAN DUPONT\x1D"
                    "08FFFF");
  const std::string document = xml(*seal, "fr");
  struct Case {
    const char* name;
    const char* content;
  };
  // Dates render in ISO form, the amount keeps its comma, and FFFF gives an empty element.
  const Case cases[] = {
      {"id_4B", "2023-12-31"},    {"id_70", "2024-02-29T14:05:00"}, {"id_AE", "08:05:00"},
      {"id_1D", "1234,50"},       {"id_24", "01000"},               {"id_10", "JEAN DUPONT"},
      {"id_08", "(empty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xmlContent(document, c.name), c.content) << document;
  }
  // No element may hold a lone question mark in place of a value.
  EXPECT_EQ(document.find(">?<"), std::string::npos) << document;
}

// An absent issuing date leaves the header's timestamp empty.
TEST(PresentationViewBuilderTest, TwoDDocXmlWithoutIssuingDate) {
  DecodedSeal seal;
  // Decoded directly rather than through decode2dDoc, because the header text itself differs here.
  seal.decode2dDoc("DC04FR000001FFFF1E6D0101FR2401000");
  EXPECT_NE(xml(*seal, nullptr).find("<timestamp/>"), std::string::npos);
}
