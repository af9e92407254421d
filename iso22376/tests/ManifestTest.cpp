/*
 * Loads manifests through Manifest and checks what was read: the format, identifier and version
 * from the Id and Version texts, the localized name and description, the payload, auxiliary data
 * and named types, and each field's type, nillable flag and constraints. Most tests start from one
 * shared manifest text and apply small text edits. They then expect either a load returning 0 or a
 * given status with its error message last in the log. A Manifest logs to a Log supplied by
 * setLog, or else to a log of its own reached through m.log. Fields are held by shared pointers,
 * so a field taken from the manifest outlives clear.
 */
#include "iso22376/Manifest.h"

#include "iso22376/StatusCodes.h"
#include "iso22376/tests/Fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

using Iso22376::Manifest;
using Iso22376::ManifestField;

namespace {

// Read once into a function-local static, so every test starts from the same text and edits are
// made on copies.
const std::string& isoManifest() {
  static const std::string text = readFixture("manifest_iso22376_default_namespace.xml");
  return text;
}

// Takes the text by value, so loadAndParse works on a copy and the caller's string is left as it
// was.
int loadAll(Manifest& m, std::string text) { return m.loadAndParse(text); }

// Walks the log from the newest entry back and returns the latest error message, or an empty
// string when there is none.
std::string lastError(Iso22376::Log& log) {
  for (int i = log.getCount() - 1; i >= 0; --i) {
    if (log.get(i)->type == Iso22376::LogError) return log.get(i)->message;
  }
  return "";
}

bool logHas(Iso22376::Log& log, const std::string& message) {
  for (int i = 0; i < log.getCount(); ++i) {
    if (log.get(i)->message == message) return true;
  }
  return false;
}

// The manifest writes to this log through the pointer given to setLog, so tests can read back what
// it logged.
struct LoggedManifest {
  Manifest m;
  Iso22376::Log log;
  LoggedManifest() { m.setLog(&log); }
};

struct Edit {
  const char* from;
  const char* to;
};

// Replaces the first occurrence of each from text, in order. A from text that is not found fails
// the test, so a changed manifest text can't quietly turn a case into an unedited load.
std::string edited(std::string text, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    size_t at = text.find(e.from);
    EXPECT_NE(at, std::string::npos) << e.from;
    if (at != std::string::npos) text.replace(at, std::strlen(e.from), e.to);
  }
  return text;
}

}  // namespace

TEST(Manifest, FieldTableLookups) {
  std::string unknown = "Time";
  // Looking up an unknown name gives an entry of unknown type with no constraints name. The size
  // check after two such lookups shows that lookups add nothing to the 16-entry table.
  EXPECT_EQ(Manifest::getFieldDef(unknown).type, Iso22376::FieldUnknown);
  EXPECT_EQ(Manifest::getFieldDef(unknown).constraintsName, nullptr);
  EXPECT_EQ(Manifest::getFieldDef(unknown).type, Iso22376::FieldUnknown);
  EXPECT_EQ(Manifest::fieldDefMap_.size(), 16u);
  // getFieldArrayType gives the element entry for an array type. For a type that is not an array,
  // such as FieldString, it gives the FieldObject entry.
  EXPECT_EQ(Manifest::getFieldArrayType(Iso22376::FieldObjectArray).type, Iso22376::FieldObject);
  EXPECT_EQ(Manifest::getFieldArrayType(Iso22376::FieldString).type, Iso22376::FieldObject);
  EXPECT_EQ(Manifest::getFieldArrayType(Iso22376::FieldDateArray).type, Iso22376::FieldDate);
  EXPECT_TRUE(Manifest::isArrayOrObject(Iso22376::FieldObject));
  EXPECT_FALSE(Manifest::isArrayOrObject(Iso22376::FieldTime));
}

TEST(Manifest, LoadsIso22376ManifestWithDefaultNamespace) {
  LoggedManifest lm;
  Manifest& m = lm.m;
  Iso22376::Log& log = lm.log;
  // lastError is streamed only when the assertion fails, so a failed load shows its reason.
  ASSERT_EQ(loadAll(m, isoManifest()), 0) << lastError(log);
  EXPECT_EQ(m.format, Manifest::FormatIso22376);
  EXPECT_EQ(m.id, 0xA1B2);
  EXPECT_EQ(m.version, 1);
  EXPECT_EQ(m.attributes["Profile"], "test");
  EXPECT_TRUE(logHas(log, "loadManifest: Manifest format found is ISO 22385"));
  EXPECT_FALSE(log.containErrors());

  // Names are looked up by language. A null or unknown language falls back to the first language
  // in key order, here "en", while languages keeps document order, "fr" then "en".
  EXPECT_STREQ(m.getName("fr"), "Attestation");
  EXPECT_STREQ(m.getName(nullptr), "Certificate");  // first language in key order
  EXPECT_STREQ(m.getName("de"), "Certificate");
  EXPECT_STREQ(m.getDescription(""), "A manifest with every field type");
  EXPECT_EQ(m.languages, (std::vector<std::string>{"fr", "en"}));

  ASSERT_EQ(m.payload.size(), 11u);
  ASSERT_EQ(m.auxData.size(), 1u);
  ASSERT_NE(m.getType("Address"), nullptr);
  EXPECT_EQ(m.getType("Address")->size(), 2u);
  EXPECT_EQ(m.getType("Nothing"), nullptr);

  struct Case {
    const char* name;
    Iso22376::FieldType type;
    bool nillable;
    std::map<Iso22376::ManifestConstraint, std::string> constraints;
  };
  using namespace Iso22376;
  // One row per payload field, in document order. The loop checks that each field's index is its
  // position. An empty element such as MinLength or MinSize must be stored as an empty text, not
  // left out.
  const Case cases[] = {
      {"count", FieldInteger, false, {{ConstraintMin, "-5"}, {ConstraintMax, "100"}}},
      {"flag", FieldBoolean, true, {}},
      {"ratio", FieldFloat, false, {{ConstraintMin, "0.5"}, {ConstraintMax, "2.5"}}},
      {"label", FieldString, false,
       {{ConstraintMinLength, "1"}, {ConstraintMaxLength, "20"}, {ConstraintPattern, "[A-Z]+"},
        {ConstraintEncoding, "C40"}}},
      {"photo", FieldBinary, false, {{ConstraintMinLength, ""}, {ConstraintMaxLength, "1024"}}},
      {"birth", FieldDate, false, {{ConstraintFrom, "1900-01-01"}}},
      {"issued", FieldDate, false,
       {{ConstraintFrom, "2000-01-01"}, {ConstraintNotBefore, "2001-01-01"}, {ConstraintNotAfter, "2099-12-31"}}},
      {"stamp", FieldTimestamp, false, {}},
      {"home", FieldObject, false, {}},
      {"scores", FieldIntegerArray, true,
       {{ConstraintMinSize, "1"}, {ConstraintMaxSize, "4"}, {ConstraintMin, "0"}, {ConstraintMax, "9"}}},
      {"previous", FieldObjectArray, false, {{ConstraintMinSize, ""}, {ConstraintMaxSize, "3"}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto field = m.getPayloadField(c.name);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->index, static_cast<int>(i));
    EXPECT_EQ(field->type, c.type);
    EXPECT_EQ(field->nillable, c.nillable);
    EXPECT_EQ(field->constraints, c.constraints);
  }
  EXPECT_EQ(m.getPayloadField("home")->objectType, "Address");
  EXPECT_EQ(m.getPayloadField("previous")->objectType, "Address");
  // "note" is declared in the auxiliary data, which getPayloadField does not search.
  EXPECT_EQ(m.getPayloadField("note"), nullptr);  // auxiliary data only

  // clear sets format and id back to zero and empties the payload, type, name and language
  // containers.
  m.clear();
  EXPECT_EQ(m.format, 0);
  EXPECT_EQ(m.id, 0);
  EXPECT_TRUE(m.payload.empty() && m.types.empty() && m.names.empty() && m.languages.empty());
}

// No setLog here, so the manifest makes its own log, reachable through m.log after the load.
TEST(Manifest, LoadsXpZ42105ManifestWithPrefixAndOwnLog) {
  Manifest m;
  ASSERT_EQ(loadAll(m, readFixture("manifest_xpz42105_prefixed.xml")), 0);
  EXPECT_EQ(m.format, Manifest::FormatXpZ42_105);
  EXPECT_EQ(m.id, 0x102);
  EXPECT_EQ(m.version, 3);
  ASSERT_NE(m.log, nullptr);
  EXPECT_TRUE(logHas(*m.log, "loadManifest: Manifest format found is XP Z42-105"));
  EXPECT_EQ(m.payload.size(), 1u);
}

TEST(Manifest, IdAndVersionForms) {
  struct Case {
    const char* id;
    const char* version;
    int format;
    int identifier;
    int version_;
  };
  // A 4-character Id gives format 1. Id and Version are read as hexadecimal and packed into the
  // identifier as id times 256 plus version, so "0001"/"02" gives 0x102 and "0x12"/"0x03" gives
  // 0x1203, with version left 0. A Version above 0xFF ("100", "1FF") fails. A 6-character Id,
  // blanks included, gives format 2 with the two kept apart, so " 0001 "/"A" gives 1 and 10. Reads
  // take the leading hex digits ("00A1BG" gives 0xA1B, "2.1" gives 2). A sign or a leading
  // non-digit fails.
  const Case cases[] = {
      {"0001", "02", 1, 0x102, 0},
      {"00A1B2", "1", 2, 0xA1B2, 1},
      {" 0001 ", "A", 2, 1, 10},  // measured with its blanks
      {"0x12", "0x03", 1, 0x1203, 0},
      {"0A1B2", "1", 0, 0, 0},
      {"0001", "zz", 0, 0, 0},
      {"0001", "100", 0, 0, 0},  // would spill into the identifier
      {"00A1BG", "1", 2, 0xA1B, 1},  // the leading digits
      {"0001", "1.0", 1, 0x101, 0},
      {"00A1B2", "2.1", 2, 0xA1B2, 2},
      {"00A1B2", "1 (draft)", 2, 0xA1B2, 1},
      {"0001", "1FF", 0, 0, 0},
      {"0001", "+1", 0, 0, 0},
      {"00A1B2", "-1", 0, 0, 0},
      {"-0A1B2", "1", 0, 0, 0},
      {"G0A1B2", "1", 0, 0, 0},
      {"00A1B2", "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.version);
    Manifest m;
    EXPECT_EQ(m.setId(c.id, c.version), c.format);
    EXPECT_EQ(m.format, c.format);
    // On failure only the format, 0, is checked, since id and version are not expected to hold
    // anything.
    if (c.format != 0) {
      EXPECT_EQ(m.id, c.identifier);
      EXPECT_EQ(m.version, c.version_);
    }
  }
  // A Revision reads the same way.
  Manifest m;
  // setVersion reads the leading digits as setId does. A sign or a leading non-digit returns false
  // and leaves version unchanged.
  EXPECT_TRUE(m.setVersion("3.1"));
  EXPECT_EQ(m.version, 3);
  EXPECT_FALSE(m.setVersion("-3"));
  EXPECT_FALSE(m.setVersion("r3"));
  EXPECT_EQ(m.version, 3);
}

TEST(Manifest, MalformedManifestsFailWithTheirMessage) {
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    int status;
    const char* message;
  };
  // Each row edits the manifest text to break one rule and gives the expected status and final
  // error message. Most return -8012; a repeated payload field name returns -8034. A 4-character
  // Id requires a Revision section. A field inside a type that names that same type is refused as
  // unknown. Commenting out every payload field leaves the Payload section empty.
  const Case cases[] = {
      {"root", {{"<Manifest ", "<Other "}, {"</Manifest>", "</Other>"}}, -8012,
       "loadManifest: Missing 'Manifest' section."},
      {"Id of 5", {{"<Id>00A1B2<", "<Id>0A1B2<"}}, -8012,
       "loadManifest: Wrong manifest format for 'Id/Version' (0A1B2/1)."},
      {"no Id", {{"<Id>00A1B2</Id>", ""}}, -8012, "loadManifest: Missing 'Manifest.Id' section."},
      {"no Version", {{"<Version>1</Version>", ""}}, -8012, "loadManifest: Missing 'Manifest.Version' section."},
      {"kind 1 without Revision", {{"<Id>00A1B2<", "<Id>00A1<"}}, -8012,
       "loadManifest: Missing 'Manifest.Revision' section."},
      {"bad Revision", {{"<Id>00A1B2<", "<Id>00A1<"}, {"<Version>1</Version>", "<Version>1</Version><Revision>x1</Revision>"}},
       -8012, "loadManifest: Wrong value for 'Manifest.Revision' (x1)."},
      {"no Name", {{"<Name>", "<Nom>"}, {"</Name>", "</Nom>"}}, -8012, "loadManifest: Missing 'Manifest.Name' section."},
      {"Name without lang", {{" xml:lang=\"fr\"", ""}}, -8012, "loadManifest: Malformed 'Manifest.Name' section."},
      {"empty Name", {{"<Value xml:lang=\"fr\">Attestation</Value>", ""}, {"<Value xml:lang=\"en\">Certificate</Value>", ""}},
       -8012, "loadManifest: 'Manifest.Name' section is empty."},
      {"no Description", {{"<Description>", "<D>"}, {"</Description>", "</D>"}}, -8012,
       "loadManifest: Missing 'Manifest.Description' section."},
      {"empty Description", {{"<Value xml:lang=\"en\">A manifest with every field type</Value>", ""}}, -8012,
       "loadManifest: Missing or malformed 'Manifest.Description' section."},
      {"no Schema", {{"<Schema>", "<S>"}, {"</Schema>", "</S>"}}, -8012, "loadManifest: Missing 'Manifest.Schema' section."},
      {"Type without name", {{"<Type name=\"Address\">", "<Type>"}}, -8012,
       "loadManifest: Missing name attribute in 'Manifest.Schema.Types.Type' section."},
      {"type names itself", {{"<Integer name=\"zip\"/>", "<Object name=\"self\" type=\"Address\"/>"}}, -8012,
       "processConstraints: Object field type attribut 'Address' is unknown for field 'self'."},
      {"repeated type", {{"</Types>", "<Type name=\"Address\"><Fields><Object name=\"a\" type=\"Address\"/></Fields></Type></Types>"}},
       -8012, "loadManifest: Type 'Address' is defined more than once in 'Manifest.Schema.Types' section."},
      {"no Payload", {{"<Payload>", "<P>"}, {"</Payload>", "</P>"}}, -8012,
       "loadManifest: Missing 'Manifest.Schema.Payload' section."},
      {"Payload without Fields", {{"<Payload>\n      <Fields>", "<Payload><F>"}, {"</Fields>\n    </Payload>", "</F></Payload>"}},
       -8012, "loadManifestField: Missing section 'Fields'."},
      {"empty Payload", {{"<Integer name=\"count\">", "<!--"}, {"</ObjectArray>", "-->"}}, -8012,
       "loadManifest: Section 'Manifest.Schema.Payload' is empty."},
      {"unknown type", {{"<Timestamp name=\"stamp\"/>", "<Time name=\"stamp\"/>"}}, -8012,
       "loadManifestField: field 'stamp' type 'Time' is unknown."},
      {"field without name", {{"<Timestamp name=\"stamp\"/>", "<Timestamp/>"}}, -8012,
       "loadManifestField: field 'Timestamp' as no name attribute !"},
      {"duplicate field", {{"<Boolean name=\"flag\">", "<Boolean name=\"count\">"}}, -8034,
       "loadManifestField: field 'count' alreadby exists !"},
      {"Object without type", {{"<Object name=\"home\" type=\"Address\"/>", "<Object name=\"home\"><ObjectConstraints/></Object>"}},
       -8012, "processConstraints: 'type' attribute is mandatory for object field 'home'"},
      {"ObjectArray of unknown type", {{"<ObjectArray name=\"previous\" type=\"Address\">", "<ObjectArray name=\"previous\" type=\"Nope\">"}},
       -8012, "processConstraints: Object field type attribut 'Nope' is unknown for field 'previous'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedManifest lm;
    Manifest& m = lm.m;
    Iso22376::Log& log = lm.log;
    EXPECT_EQ(loadAll(m, edited(isoManifest(), c.edits)), c.status);
    EXPECT_EQ(lastError(log), c.message);
    // The last log entry carries the same status code that the load returned.
    EXPECT_EQ(log.get(log.getCount() - 1)->code, c.status);
  }
}

TEST(Manifest, AcceptedVariants) {
  struct Case {
    const char* what;
    std::vector<Edit> edits;
  };
  // These loads must succeed: an AuxData section with no field, a payload field named like a field
  // of a type, and no Types section once no object field refers to a type.
  const Case cases[] = {
      {"empty AuxData", {{"<String name=\"note\"/>", ""}}},
      {"name shared by payload and type", {{"<Boolean name=\"flag\">", "<Boolean name=\"zip\">"}}},
      {"no Types", {{"<Types>", "<!--"}, {"</Types>", "-->"}, {"<Object name=\"home\" type=\"Address\"/>", ""},
                    {"<ObjectArray name=\"previous\" type=\"Address\"><ArrayConstraints><MaxSize>3</MaxSize></ArrayConstraints></ObjectArray>", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoggedManifest lm;
    Manifest& m = lm.m;
    Iso22376::Log& log = lm.log;
    EXPECT_EQ(loadAll(m, edited(isoManifest(), c.edits)), 0) << lastError(log);
  }
}

TEST(Manifest, RepeatedNameLanguageKeepsSecondTextAndListsBoth) {
  LoggedManifest lm;
  Manifest& m = lm.m;
  // Turning the English name into a second French one: the later text wins in names, while
  // languages lists "fr" twice.
  std::string text = edited(isoManifest(), {{"xml:lang=\"en\">Certificate", "xml:lang=\"fr\">Certificat"}});
  ASSERT_EQ(loadAll(m, text), 0);
  EXPECT_STREQ(m.getName("fr"), "Certificat");
  EXPECT_EQ(m.languages, (std::vector<std::string>{"fr", "fr"}));
}

TEST(Manifest, DateFromDefaultsAndEmptyFrom) {
  LoggedManifest lm;
  Manifest& m = lm.m;
  // An empty From element is stored as an empty text, and the other date field keeps its own From
  // as written.
  std::string text = edited(isoManifest(), {{"<From>2000-01-01</From>", "<From/>"}});
  ASSERT_EQ(loadAll(m, text), 0);
  EXPECT_EQ(m.getPayloadField("issued")->constraints[Iso22376::ConstraintFrom], "");
  EXPECT_STREQ(m.getPayloadField("birth")->getConstraintAsString(Iso22376::ConstraintFrom), "1900-01-01");
}

TEST(Manifest, LoadOfTextThatIsNotXml) {
  Manifest m;
  std::string text = "<Manifest>";
  // "<Manifest>" is not well-formed XML; stderr is captured to keep any parser output out of the
  // test log.
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.load(text), -8012);
  testing::internal::GetCapturedStderr();
  // A null buffer fails with the same status. parseInformation after the failed loads also fails,
  // and the error logged last is the XML parsing message.
  EXPECT_EQ(m.load(nullptr, 4), -8012);
  EXPECT_EQ(m.parseInformation(), -8012);
  EXPECT_EQ(lastError(*m.log), "loadManifest: XML parsing error.");
}

TEST(Manifest, FieldsKeepTheirDictionaryAfterClear) {
  Manifest m;
  ASSERT_EQ(loadAll(m, isoManifest()), 0);
  auto dict = std::make_shared<Iso22376::LocalizedDictionary>();
  (*dict)["A"]["en"] = "Alpha";
  // The field is held through its own shared pointer, so it survives clear and the reload that
  // builds new fields, and it still owns the dictionary.
  std::shared_ptr<ManifestField> field = m.getPayloadField("label");
  field->setLocalizedDict(dict);
  dict.reset();
  m.clear();
  ASSERT_EQ(loadAll(m, isoManifest()), 0);
  EXPECT_EQ(field->getLocalizedDict()->at("A").at("en"), "Alpha");
}
