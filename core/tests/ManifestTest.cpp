/*
 * Exercises the manifest loader against one XML fixture and edited copies of it: dictionaries,
 * policies (authorized usage and validity periods), presentation views, field extensions, and the
 * namespace rules that decide which extension types are read. Each test wraps a Manifest with a
 * log so that failure messages can be checked word for word. Other tests cover reloading,
 * clearing, choosing a view and a language, document names, and the reference counting that lets
 * dictionaries, logs and lists outlive the manifest that handed them out.
 */
#include "core/Manifest.h"

#include "core/Utils.h"
#include "trust/VdsExtension.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using korvTavroCpp::FieldExtensionType;
using korvTavroCpp::Log;
using korvTavroCpp::Manifest;

namespace {

const char* const kFixture = KORV_TEST_DATA_DIR "/manifest_with_extensions.xml";

// The fixture is read once into a function-local static and shared by every test. Tests copy the
// text before editing it, so the shared copy stays as read.
const std::string& fixtureText() {
  static const std::string text = readTextFile(kFixture);
  return text;
}

// Replaces only the first occurrence of from, so an edit aimed at a repeated fragment touches the
// earliest one. A fragment that is not found fails the current test and the text comes back
// unchanged.
std::string edited(std::string text, const char* from, const char* to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, std::strlen(from), to);
  return text;
}

// Loads a manifest with a fresh log attached. The comma expression in the initializer lets setLog
// fill the empty handle before its object is dereferenced. This works only because m and handle
// are declared before log and so are constructed first. The destructor releases the test's own
// reference to the log.
struct LoggedManifest {
  Manifest m;
  korvTavroCpp::korvTavroLog handle;
  const korvTavroCpp::Log& log;
  LoggedManifest() : log((m.setLog(&handle), *handle.object)) {}
  ~LoggedManifest() { korvTavroCpp::Log::disposeObject(&handle); }
  int load(const std::string& text) { return m.loadFromString(text.c_str()); }
  // Matches the message exactly and the severity too. Error is the default, so an informational
  // message must be asked for by its type.
  bool logHas(const std::string& message, Iso22376::LogItemType type = Iso22376::LogError) const {
    for (const auto& item : log.items) {
      if (item.message == message && item.type == type) return true;
    }
    return false;
  }
};

// A name that is not found records a test failure. The reference dynamic_cast throws std::bad_cast
// if the field is not the derived manifest field type.
const TavroManifest::ManifestField& field(const Manifest& m, const char* name) {
  auto found = m.getPayloadField(name);
  EXPECT_TRUE(found) << name;
  return dynamic_cast<const TavroManifest::ManifestField&>(*found);
}

}  // namespace

// A plain load of the fixture should give all of the following: dictionary lookups by key and then
// by language, authorized usage bytes read from the hex text '0A 0B', both validity periods with
// their units, two presentation views, and one root prefix bound to the extension namespace.
TEST(ManifestTest, ReadsDictionariesPoliciesAndViews) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(fixtureText()), 0);
  const Manifest& m = lm.m;

  auto countries = m.findDictionary("countries");
  ASSERT_TRUE(countries);
  EXPECT_EQ(countries->at("FR").at("fr"), "France");
  EXPECT_EQ(countries->at("FR").at("en"), "French Republic");
  EXPECT_EQ(countries->at("DE").size(), 1u);
  EXPECT_FALSE(m.findDictionary("regions"));

  EXPECT_EQ(m.authorizedUsage, (std::vector<unsigned char>{0x0A, 0x0B}));
  EXPECT_EQ(m.authorizedUsageId, "1.3.6.1.4.1.51528.1.1");
  EXPECT_EQ(m.validityPeriod.unit, Iso22376::PeriodDays);
  EXPECT_EQ(m.validityPeriod.count, 30);
  EXPECT_EQ(m.revocationInfoValidityPeriod.unit, Iso22376::PeriodHours);
  EXPECT_EQ(m.revocationInfoValidityPeriod.count, 12);

  EXPECT_EQ(m.presentationViews.size(), 2u);
  EXPECT_EQ(m.presentationViews.at("fr-FR"), "<p>fr-FR</p>");
  EXPECT_EQ(m.extensionPrefixes, std::vector<std::string>{"ext"});

  // A Biometric extension without its type only informs.
  EXPECT_TRUE(lm.logHas("processExtension: Extensions 'Biometric' in field 'template' must have a BiometricType field.",
                        Iso22376::LogInformation));
}

// An unrecognised extension name such as Abbreviation is kept, with type Unknown. The country
// field's dictionary is the very object the manifest holds, since the check compares pointers.
TEST(ManifestTest, ReadsFieldExtensions) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(fixtureText()), 0);
  const Manifest& m = lm.m;

  const auto& country = field(m, "country");
  EXPECT_EQ(country.extensionName, "Abbreviation");
  EXPECT_EQ(country.extensionType, FieldExtensionType::Unknown);
  EXPECT_EQ(country.localizedLabels, (std::map<std::string, std::string>{{"en", "Country"}, {"fr", "Pays"}}));
  EXPECT_EQ(country.getLocalizedDict(), m.findDictionary("countries"));

  // The last Extension element wins; the labels of an earlier one stay.
  const auto& photo = field(m, "photo");
  EXPECT_EQ(photo.extensionName, "Portrait");
  EXPECT_EQ(photo.extensionType, FieldExtensionType::Portrait);
  EXPECT_EQ(photo.extensionData, (std::map<std::string, std::string>{{"Format", "JPEG"}, {"Type", "Face"}}));
  EXPECT_EQ(photo.localizedLabels.at("en"), "Photo");

  EXPECT_EQ(field(m, "secret").extensionType, FieldExtensionType::Encryption);
  EXPECT_EQ(field(m, "secret").objectType, "Address");
  EXPECT_EQ(field(m, "packed").extensionType, FieldExtensionType::Compression);
  EXPECT_EQ(field(m, "packed").objectType, "zlib");
  EXPECT_EQ(field(m, "template").extensionType, FieldExtensionType::Biometric);
}

// Only a prefix whose binding is the extension namespace yields a type. Every other prefix, and no
// prefix at all, leaves the name empty and the type Unknown.
TEST(ManifestTest, ExtensionTypesNeedAPrefixBoundToTheExtensionNamespace) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(fixtureText()), 0);
  struct Case {
    const char* field;
    const char* extensionName;
    FieldExtensionType type;
  } cases[] = {
      {"photo", "Portrait", FieldExtensionType::Portrait},  // bound prefix
      {"unbound", "", FieldExtensionType::Unknown},         // prefix of another namespace
      {"undeclared", "", FieldExtensionType::Unknown},      // prefix declared nowhere
      {"bare", "", FieldExtensionType::Unknown},            // no prefix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const auto& f = field(lm.m, c.field);
    EXPECT_EQ(f.extensionName, c.extensionName);
    EXPECT_EQ(f.extensionType, c.type);
  }

  // Any prefix bound to the namespace serves; document-level types follow the same rule.
  std::string renamed = fixtureText();
  // replaceString is repeated until it returns false, so every ext: prefix inside attribute values
  // becomes x:.
  while (replaceString(renamed, "\"ext:", "\"x:")) {
  }
  renamed = edited(renamed, "xmlns:ext=", "xmlns:x=");
  // PoliciesExtension is left without a prefix, so the policies are not recognised and the usage
  // and validity period stay empty. The x-prefixed dictionary and Portrait still load.
  renamed = edited(renamed, "\"x:PoliciesExtension\"", "\"PoliciesExtension\"");
  LoggedManifest other;
  ASSERT_EQ(other.load(renamed), 0);
  EXPECT_EQ(other.m.extensionPrefixes, std::vector<std::string>{"x"});
  EXPECT_EQ(field(other.m, "photo").extensionType, FieldExtensionType::Portrait);
  EXPECT_TRUE(other.m.findDictionary("countries"));
  EXPECT_TRUE(other.m.authorizedUsage.empty());
  EXPECT_EQ(other.m.validityPeriod.unit, Iso22376::PeriodNone);
}

// A type's prefix is resolved where the type stands, not by the first prefix the root gives
// the extension namespace.
TEST(ManifestTest, ExtensionTypesAreReadByTheBindingInScope) {
  // Two bindings of the same prefix: one to the extension namespace and one to an unrelated
  // namespace, used to rebind ext on a single element.
  const char* const ext = "xmlns:ext=\"https://trust.korvtavro.org/extensions/\"";
  const char* const other = "xmlns:ext=\"https://trust.korvtavro.org/other/\"";
  const std::string rootExt = std::string(" ") + ext;
  // The root declaration is removed and the namespace is declared on every Extension element
  // instead, so no root prefix exists but each type still resolves in its own scope.
  std::string localOnly = edited(fixtureText(), rootExt.c_str(), "");
  while (replaceString(localOnly, "<Extension type=", std::string("<Extension ") + ext + " type=")) {
  }
  struct Case {
    const char* name;
    std::string text;
    bool policies;  // the policies are read
    FieldExtensionType photo;
    std::vector<std::string> rootPrefixes;
  };
  // The prefix is resolved against the declaration in scope where the type stands. A second root
  // prefix is listed but changes nothing. Rebinding ext on one Extension element disables only
  // that extension, the policies or Portrait, while the rest load.
  const Case cases[] = {
      {"another root prefix of the namespace declared first",
       edited(fixtureText(), ext, "xmlns:aaa=\"https://trust.korvtavro.org/extensions/\" xmlns:ext=\"https://trust.korvtavro.org/extensions/\""),
       true, FieldExtensionType::Portrait, {"aaa", "ext"}},
      {"declared on each Extension element only", localOnly, true, FieldExtensionType::Portrait, {}},
      {"the policies' prefix rebound on their element",
       edited(fixtureText(), "<Extension type=\"ext:PoliciesExtension\">",
              (std::string("<Extension ") + other + " type=\"ext:PoliciesExtension\">").c_str()),
       false, FieldExtensionType::Portrait, {"ext"}},
      {"a field extension's prefix rebound on its element",
       edited(fixtureText(), "<Extension type=\"ext:Portrait\">",
              (std::string("<Extension ") + other + " type=\"ext:Portrait\">").c_str()),
       true, FieldExtensionType::Unknown, {"ext"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedManifest lm;
    ASSERT_EQ(lm.load(c.text), 0);
    EXPECT_EQ(!lm.m.authorizedUsage.empty(), c.policies);
    EXPECT_EQ(lm.m.validityPeriod.count, c.policies ? 30 : 0);
    EXPECT_TRUE(lm.m.findDictionary("countries"));
    EXPECT_EQ(field(lm.m, "photo").extensionType, c.photo);
    EXPECT_EQ(field(lm.m, "country").localizedLabels.size(), 2u);
    // Only root-level prefixes of the namespace are recorded, so the localOnly text gives an empty
    // list.
    EXPECT_EQ(lm.m.extensionPrefixes, c.rootPrefixes);
  }
}

// The Id form is replaced by separate uuid and oid children. The uuid hex may mix cases and have
// spaces between byte pairs: '0c0D 1e' gives 0x0C, 0x0D, 0x1E.
TEST(ManifestTest, AuthorizedUsageAsUuidAndOid) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(edited(fixtureText(), "<Id>0A 0B</Id>", "<uuid>0c0D 1e</uuid><oid>1.2.250.1.1</oid>")), 0);
  EXPECT_EQ(lm.m.authorizedUsage, (std::vector<unsigned char>{0x0C, 0x0D, 0x1E}));
  EXPECT_EQ(lm.m.authorizedUsageId, "1.2.250.1.1");
}

// Each row edits one fragment and expects BadInputManifest together with the exact logged error.
// The hex rows show that Id must be whole byte pairs with whitespace only between pairs: '0A0' has
// an odd number of digits, '0 A0B' splits a pair, and '0x0A' carries a prefix. uuid and oid must
// appear together. Period units are case-sensitive, and an out-of-range count such as 99999999999
// is a decoding error.
TEST(ManifestTest, MalformedExtensionsFailWithTheirMessage) {
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  } cases[] = {
      {"<Dictionary name=\"countries\">", "<Dictionary>",
       "Extension ext:Dictionary: 'name' attribute is mandatory"},
      {"<Entry key=\"DE\">", "<Entry>",
       "Extension ext:Dictionary: 'key' attribute is mandatory for dictionary entry 'countries'"},
      {"<Value xml:lang=\"fr\">Allemagne", "<Value>Allemagne",
       "Extension ext:Dictionary: 'xml:lang' attribute is mandatory for dict 'countries' and key 'DE'."},
      {">Allemagne<", "><",
       "Extension ext:Dictionary: 'value' attribute is mandatory for dictionary 'countries' key 'DE' lang 'fr'"},
      {"<Id>0A 0B</Id>", "<Id>0A0G</Id>",
       "loadManifest: 'ext:Id' of 'ext:AuthorizedUsage' section is not hexadecimal (0A0G)"},
      {"<Id>0A 0B</Id>", "<Id>0 A0B</Id>",
       "loadManifest: 'ext:Id' of 'ext:AuthorizedUsage' section is not hexadecimal (0 A0B)"},
      {"<Id>0A 0B</Id>", "<Id>0A0</Id>",
       "loadManifest: 'ext:Id' of 'ext:AuthorizedUsage' section is not hexadecimal (0A0)"},
      {"<Id>0A 0B</Id>", "<Id>0x0A</Id>",
       "loadManifest: 'ext:Id' of 'ext:AuthorizedUsage' section is not hexadecimal (0x0A)"},
      {"<Id>0A 0B</Id>", "<uuid>0A</uuid>", "loadManifest: 'ext:oid' not found in 'ext:AuthorizedUsage' section"},
      {"<Id>0A 0B</Id>", "<oid>1.2</oid>", "loadManifest: 'ext:uuid' not found in 'ext:AuthorizedUsage' section"},
      {"<Id>0A 0B</Id>", "<uuid>0A-0B</uuid><oid>1.2</oid>",
       "loadManifest: 'ext:uuid' of 'ext:AuthorizedUsage' section is not hexadecimal (0A-0B)"},
      {"<Unit>DAYS</Unit>", "<Unit>days</Unit>", "computePeriodValueUnit: section 'ext:Unit' decoding error (days)"},
      {"<Unit>DAYS</Unit>", "<Unit>DAYS</Unit><Unit>x</Unit>", nullptr},  // a repeated child reads the first
      {"<Value>30</Value>", "<Value>thirty</Value>", "readPeriodValueUnit: section 'ext:Value' decoding error (thirty)"},
      {"<Value>30</Value>", "<Value>99999999999</Value>",
       "readPeriodValueUnit: section 'ext:Value' decoding error (99999999999)"},
      {"<Unit>DAYS</Unit>", "", "readPeriodValueUnit: section 'ext:Unit' not found"},
      {"<Unit>HOURS</Unit><Value>12</Value>", "<Unit>HOURS</Unit>", "readPeriodValueUnit: section 'ext:Value' not found"},
      {"mime=\"text/html\"", "mime=\"text/xml\"",
       "loadManifest: 'View' not found in 'ext:PresentationViewsExtension' section"},
      {"<Dictionary>countries</Dictionary>", "<Dictionary>regions</Dictionary>",
       "processExtension: Extensions 'Abbreviation' of 'country' field need the dictionary 'regions' to be present in "
       "manifest."},
      {"<Format>ISO19794</Format>", "<BiometricType>Face</BiometricType>",
       "processExtension: Extensions 'Biometric' in field 'template' must have a Format field."},
      {"<Type>Address</Type>", "", "processExtension: Extensions 'Encryption' in field 'secret' must have a Type field."},
      {"<Algorithm>AES</Algorithm>", "<Method>AES</Method>",
       "processExtension: Extensions 'Encryption' in field 'secret' must have a Method field."},
      {"<Method>deflate</Method>", "<Algorithm>deflate</Algorithm>",
       "processExtension: Extensions 'Compression' in field 'packed' must have a Method field."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    LoggedManifest lm;
    const int status = lm.load(edited(fixtureText(), c.from, c.to));
    // A row with a null message expects the load to succeed and skips the log check.
    if (c.message == nullptr) {
      EXPECT_EQ(status, 0);
      continue;
    }
    EXPECT_EQ(status, korvTavroCpp::BadInputManifest);
    EXPECT_TRUE(lm.logHas(c.message)) << c.message;
  }
}

// A period decoding error logs two messages in order: first the specific error from
// computePeriodValueUnit, then the loader's summary naming VDSValidityPeriod as the last item.
TEST(ManifestTest, ValidityPeriodFailuresAlsoNameTheSection) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(edited(fixtureText(), "<Unit>DAYS</Unit>", "<Unit>days</Unit>")), korvTavroCpp::BadInputManifest);
  ASSERT_GE(lm.log.getCount(), 2);
  EXPECT_EQ(lm.log.items.back().message, "loadManifest: malformed 'VDSValidityPeriod' section");
  EXPECT_EQ(lm.log.items[lm.log.items.size() - 2].message,
            "computePeriodValueUnit: section 'ext:Unit' decoding error (days)");
}

// A field that names an absent dictionary fails the whole load. Even so, all eight payload fields
// are built and the other extensions are applied.
TEST(ManifestTest, AMissingDictionaryFailsThePayloadButOtherFieldsAreRead) {
  LoggedManifest lm;
  EXPECT_EQ(lm.load(edited(fixtureText(), "<Dictionary>countries</Dictionary>", "<Dictionary>x</Dictionary>")),
            korvTavroCpp::BadInputManifest);
  EXPECT_EQ(lm.m.payload.size(), 8u);
  EXPECT_EQ(field(lm.m, "photo").extensionType, FieldExtensionType::Portrait);
}

// getView may rewrite language to the one to render in. A view key that contains a non-empty
// language, compared case-sensitively, wins and the language is kept. Otherwise the first key in
// order is used, and the language is kept if a name exists in it. Failing that it becomes the
// first name language, and it is left as asked when there are no names. size receives the view's
// length.
TEST(ManifestTest, GetViewChoosesAViewAndTheLanguageToRenderIn) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(fixtureText()), 0);  // views fr-FR and en; names fr then en
  Manifest unnamedOnly;
  unnamedOnly.addName("fr", "Attestation");
  unnamedOnly.addName("en", "Certificate");
  unnamedOnly.addPresentationView("", "<p>any</p>");
  Manifest withoutNames;
  withoutNames.addPresentationView("en", "<p>en</p>");
  Manifest mixed;
  mixed.addName("en", "Certificate");
  mixed.addPresentationView("fr-FR", "<p>fr-FR</p>");
  mixed.addPresentationView("", "<p>any</p>");

  struct Case {
    const Manifest* m;
    const char* language;
    const char* view;
    const char* renderIn;
  } cases[] = {
      {&lm.m, "fr", "<p>fr-FR</p>", "fr"},   // a key containing the language
      {&lm.m, "en", "<p>en</p>", "en"},
      {&lm.m, "de", "<p>en</p>", "fr"},      // first key, first name language
      {&lm.m, "", "<p>en</p>", "fr"},
      {&unnamedOnly, "en", "<p>any</p>", "en"},  // a name language is kept
      {&unnamedOnly, "de", "<p>any</p>", "fr"},
      {&unnamedOnly, "", "<p>any</p>", "fr"},
      {&withoutNames, "de", "<p>en</p>", "de"},  // nothing to change the language to
      {&mixed, "de", "<p>any</p>", "en"},
      {&mixed, "FR", "<p>fr-FR</p>", "FR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " for '" + c.language + "'");
    std::string language = c.language;
    int size = -1;
    const char* view = c.m->getView(language, size);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view, c.view);
    EXPECT_EQ(size, static_cast<int>(std::strlen(c.view)));
    EXPECT_EQ(language, c.renderIn);
  }

  Manifest none;
  std::string language = "fr";
  int size = 7;
  // With no views, a null pointer comes back and size is set to zero.
  EXPECT_EQ(none.getView(language, size), nullptr);
  EXPECT_EQ(size, 0);
  // An empty view key is stored under '--', which sorts before 'fr-FR' and so becomes the first
  // key in the mixed manifest.
  EXPECT_EQ(unnamedOnly.presentationViews.count("--"), 1u);
}

// Loading from a string, a file and then a byte buffer each replaces the earlier content rather
// than adding to it, so there are still eight fields, two languages and two views. Each load
// builds a new dictionary table that is equal in content but a different object.
TEST(ManifestTest, LoadingTwiceGivesTheSameManifest) {
  const std::string& text = fixtureText();
  std::vector<unsigned char> bytes(text.begin(), text.end());
  LoggedManifest lm;
  ASSERT_EQ(lm.m.loadFromString(text.c_str()), 0);
  auto firstDictionary = lm.m.findDictionary("countries");
  EXPECT_EQ(lm.m.loadFromFile(kFixture), 0);
  EXPECT_EQ(lm.m.load(bytes.data(), static_cast<int>(bytes.size())), 0);
  EXPECT_EQ(lm.m.payload.size(), 8u);
  EXPECT_EQ(lm.m.languages.size(), 2u);
  EXPECT_EQ(lm.m.presentationViews.size(), 2u);
  // The earlier table is left to whoever still holds it.
  EXPECT_NE(lm.m.findDictionary("countries"), firstDictionary);
  EXPECT_EQ(*lm.m.findDictionary("countries"), *firstDictionary);
  EXPECT_EQ(lm.m.manifestXmlSrc, text);

  // Null data, a negative size, a null path or an unreadable file are refused with
  // InvalidParameter.
  EXPECT_EQ(lm.m.load(nullptr, 3), korvTavroCpp::InvalidParameter);
  EXPECT_EQ(lm.m.load(bytes.data(), -1), korvTavroCpp::InvalidParameter);
  EXPECT_EQ(lm.m.loadFromString(nullptr), korvTavroCpp::InvalidParameter);
  EXPECT_EQ(lm.m.loadFromFile(nullptr), korvTavroCpp::InvalidParameter);
  EXPECT_EQ(lm.m.loadFromFile(KORV_TEST_DATA_DIR "/no_such_manifest.xml"), korvTavroCpp::InvalidParameter);
  // Refused arguments leave the loaded manifest alone.
  EXPECT_EQ(lm.m.payload.size(), 8u);

  // A parse failure is different from a refused argument: it logs the error and leaves the payload
  // empty.
  EXPECT_EQ(lm.m.loadFromString("<Manifest"), korvTavroCpp::BadInputManifest);
  EXPECT_TRUE(lm.logHas("loadManifest: XML parsing error."));
  EXPECT_TRUE(lm.m.payload.empty());
}

// Dictionaries are shared by reference count. After a reload with edited text and the release of
// the manifest, the table taken earlier from the field and from the manifest is one object that
// still holds the old values.
TEST(ManifestTest, ADictionaryOutlivesItsManifest) {
  auto* m = new Manifest();
  ASSERT_EQ(m->loadFromString(fixtureText().c_str()), 0);
  auto fieldDictionary = m->getPayloadField("country")->getLocalizedDict();
  auto held = m->findDictionary("countries");
  ASSERT_EQ(m->loadFromString(edited(fixtureText(), ">France<", ">La France<").c_str()), 0);
  EXPECT_EQ(m->findDictionary("countries")->at("FR").at("fr"), "La France");
  m->decrementReferenceCount();

  ASSERT_TRUE(fieldDictionary);
  EXPECT_EQ(fieldDictionary, held);
  EXPECT_EQ(held->at("FR").at("fr"), "France");
  EXPECT_EQ(held->at("FR").at("en"), "French Republic");
}

// clear(false) empties everything parsed from the XML but keeps the source text and the url. The
// usage identifier ends up equal to the default that an empty setAuthorizedUsage restores.
// clear(true) also drops the url but not the text, so parse() rebuilds all eight fields from the
// stored source.
TEST(ManifestTest, ClearKeepsTheTextAndTheUsageIdentifier) {
  LoggedManifest lm;
  Manifest& m = lm.m;
  ASSERT_EQ(lm.load(fixtureText()), 0);
  std::string url = "https://example.org/manifest.xml";
  m.setUrl(url);
  m.clear(false);
  EXPECT_TRUE(m.payload.empty());
  EXPECT_TRUE(m.names.empty());
  EXPECT_TRUE(m.dictionaries.empty());
  EXPECT_TRUE(m.presentationViews.empty());
  EXPECT_TRUE(m.extensionPrefixes.empty());
  EXPECT_TRUE(m.authorizedUsage.empty());
  EXPECT_EQ(m.validityPeriod.unit, 0);
  EXPECT_EQ(m.validityPeriod.count, 0);
  EXPECT_EQ(m.revocationInfoValidityPeriod.count, 0);
  EXPECT_EQ(m.authorizedUsageId, "1.3.6.1.4.1.51528.1.1");
  EXPECT_EQ(m.manifestXmlSrc, fixtureText());
  EXPECT_EQ(m.url, url);
  m.clear(true);
  EXPECT_TRUE(m.url.empty());
  // The seal's own way: text first, then parse.
  EXPECT_EQ(m.parse(), 0);
  EXPECT_EQ(m.payload.size(), 8u);
}

// Whitespace of any kind, including tabs, newlines and spaces at either end, is accepted between
// byte pairs. An empty string clears the bytes, and a null identifier restores the default.
TEST(ManifestTest, AuthorizedUsageIsStrictHexadecimal) {
  Manifest m;
  EXPECT_EQ(m.setAuthorizedUsage(" 0a\t0B\n ff ", "1.2.3"), 0);
  EXPECT_EQ(m.authorizedUsage, (std::vector<unsigned char>{0x0A, 0x0B, 0xFF}));
  EXPECT_EQ(m.authorizedUsageId, "1.2.3");
  EXPECT_EQ(m.setAuthorizedUsage("", nullptr), 0);
  EXPECT_TRUE(m.authorizedUsage.empty());
  EXPECT_EQ(m.authorizedUsageId, "1.3.6.1.4.1.51528.1.1");

  m.setAuthorizedUsage("0102", "1.2.3");
  // Each rejected string leaves the bytes and identifier from the last good call, 0x01 0x02 and
  // 1.2.3.
  for (const char* bad : {"0G", "1", "01 2", "01:02", "-01"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(m.setAuthorizedUsage(bad, nullptr), korvTavroCpp::BadInputManifest);
    EXPECT_EQ(m.authorizedUsage, (std::vector<unsigned char>{0x01, 0x02}));
    EXPECT_EQ(m.authorizedUsageId, "1.2.3");
  }
  // A null hex string is an argument error, distinct from the BadInputManifest that bad hex gives.
  EXPECT_EQ(m.setAuthorizedUsage(nullptr, nullptr), korvTavroCpp::InvalidParameter);

  // The vector's contents are replaced, so the pre-filled 9 does not survive.
  std::vector<unsigned char> out{9};
  m.getAuthorizedUsage(out);
  EXPECT_EQ(out, m.authorizedUsage);
}

// For an unknown, empty or null language, name and description fall back to the first language in
// key order, here en.
TEST(ManifestTest, DocumentNameAndDescriptionByLanguage) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(fixtureText()), 0);
  struct Case {
    const char* language;
    const char* name;
    const char* description;
  } cases[] = {
      {"fr", "Attestation", "Un manifeste avec extensions"},
      {"en", "Certificate", "A manifest with extensions"},
      {"de", "Certificate", "A manifest with extensions"},  // the first language in key order
      {"", "Certificate", "A manifest with extensions"},
      {nullptr, "Certificate", "A manifest with extensions"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language ? c.language : "(null)");
    char buffer[64];
    int size = sizeof buffer;
    EXPECT_EQ(lm.m.getDocumentName(c.language, buffer, &size), 0);
    EXPECT_STREQ(buffer, c.name);
    size = sizeof buffer;
    EXPECT_EQ(lm.m.getDocumentDescription(c.language, buffer, &size), 0);
    EXPECT_STREQ(buffer, c.description);
  }
  EXPECT_EQ(lm.m.getDocumentName("fr", nullptr, nullptr), korvTavroCpp::InvalidParameter);

  int id = 0, version = 0;
  EXPECT_EQ(lm.m.getManifestId(&id), 0);
  EXPECT_EQ(lm.m.getManifestVersion(&version), 0);
  EXPECT_EQ(id, 0x00A1B2);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(lm.m.getManifestId(nullptr), korvTavroCpp::InvalidParameter);

  // After clear(false) there are no names, so any language gives LanguageNotAvailable with a
  // logged message. A manifest without a log returns the same code.
  lm.m.clear(false);
  int size = 10;
  EXPECT_EQ(lm.m.getDocumentName("it", nullptr, &size), korvTavroCpp::LanguageNotAvailable);
  EXPECT_TRUE(lm.logHas("Tavro.getDocumentName: Language 'it' not available"));
  EXPECT_EQ(lm.m.getDocumentDescription("it", nullptr, &size), korvTavroCpp::LanguageNotAvailable);
  EXPECT_TRUE(lm.logHas("Tavro.getDocumentDescription: Language 'it' not available"));

  Manifest withoutLog;
  EXPECT_EQ(withoutLog.getDocumentName("fr", nullptr, &size), korvTavroCpp::LanguageNotAvailable);
}

// Before any log is set, getLog fails and nulls the handle's object. Setting the same log twice
// leaves the manifest holding one reference, so the count is 2 with the test's own. An empty
// handle given to setLog receives a new log, and the previous one is released. Once the manifest
// and given are both released, out holds the only reference and still reads the last message.
TEST(ManifestTest, TheGivenLogIsSharedAndOutlivesTheManifest) {
  auto* m = new Manifest();
  korvTavroCpp::korvTavroLog out;
  out.object = new Log();
  EXPECT_EQ(m->getLog(&out), korvTavroCpp::ObjectDoesNotExist);
  EXPECT_EQ(out.object, nullptr);
  EXPECT_EQ(m->setLog(static_cast<Log*>(nullptr)), korvTavroCpp::InvalidParameter);
  EXPECT_EQ(m->setLog(static_cast<korvTavroCpp::korvTavroLog*>(nullptr)), korvTavroCpp::InvalidParameter);
  EXPECT_EQ(m->getLog(nullptr), korvTavroCpp::InvalidParameter);

  auto* first = new Log();
  EXPECT_EQ(m->setLog(first), 0);
  EXPECT_EQ(m->setLog(first), 0);
  EXPECT_EQ(first->getReferenceCount(), 2);
  korvTavroCpp::korvTavroLog given;
  EXPECT_EQ(m->setLog(&given), 0);  // an empty handle receives a new log
  EXPECT_EQ(first->getReferenceCount(), 1);
  first->decrementReferenceCount();

  EXPECT_EQ(m->loadFromString("<Other/>"), korvTavroCpp::BadInputManifest);
  EXPECT_EQ(m->getLog(&out), 0);
  EXPECT_EQ(out.object, given.object);
  m->decrementReferenceCount();
  Log::disposeObject(&given);
  ASSERT_EQ(out.object->getReferenceCount(), 1);
  EXPECT_EQ(out.object->items.back().message, "loadManifest: Missing 'Manifest' section.");
  Log::disposeObject(&out);
}

// The array's contents are replaced rather than appended to, so the added 'old' disappears and the
// languages come back as en then fr.
TEST(ManifestTest, SupportedLanguagesReplaceTheArrayAndTheExtensionListIsShared) {
  LoggedManifest lm;
  ASSERT_EQ(lm.load(fixtureText()), 0);
  korvTavroCpp::korvTavroStringArray languages;
  EXPECT_EQ(lm.m.getSupportedLanguages(&languages), 0);
  languages.object->add("old");
  EXPECT_EQ(lm.m.getSupportedLanguages(&languages), 0);
  ASSERT_EQ(languages.object->getCount(), 2);
  char text[8];
  int size = sizeof text;
  languages.object->get(0, text, &size);
  EXPECT_STREQ(text, "en");
  size = sizeof text;
  languages.object->get(1, text, &size);
  EXPECT_STREQ(text, "fr");
  EXPECT_EQ(lm.m.getSupportedLanguages(nullptr), korvTavroCpp::InvalidParameter);
  korvTavroCpp::StringArray::disposeObject(&languages);

  // Right after getExtensionList the list has two references, and it stays usable and empty once
  // the manifest is released.
  auto* m = new Manifest();
  korvTavroCpp::korvTavroExtensionList list;
  EXPECT_EQ(m->getExtensionList(&list), 0);
  EXPECT_EQ(m->getExtensionList(nullptr), korvTavroCpp::InvalidParameter);
  ASSERT_NE(list.object, nullptr);
  EXPECT_EQ(list.object->getReferenceCount(), 2);
  m->decrementReferenceCount();
  EXPECT_EQ(list.object->getCount(), 0);
  korvTavroCpp::ExtensionList::disposeObject(&list);
}

// Manifests bind their extension prefix to an address on the trust network's own host.
TEST(ManifestTest, ExtensionNamespaceLiesOnTheTrustNetworkHost) {
  // Splits the first namespace entry into host and path. The host should be the trust network host
  // and the path /extensions/, and the fixture should bind ext to exactly that address.
  const std::string uri = korvTavroCpp::ZEMBRA_EXT_LIST[0];
  const size_t hostStart = uri.find("://");
  ASSERT_NE(hostStart, std::string::npos) << uri;
  const size_t pathStart = uri.find('/', hostStart + 3);
  ASSERT_NE(pathStart, std::string::npos) << uri;
  EXPECT_EQ(uri.substr(hostStart + 3, pathStart - hostStart - 3), korvTavroCpp::kTrustNetworkHost);
  EXPECT_EQ(uri.substr(pathStart), "/extensions/");
  EXPECT_NE(fixtureText().find(std::string("xmlns:ext=\"") + uri + "\""), std::string::npos);
}
