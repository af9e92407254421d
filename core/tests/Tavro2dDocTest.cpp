/*
 * Tests decoding of 2D-Doc seal texts through Tavro with signature and trust-list checks off,
 * checking header fields, payload fields, document names and status codes. makeSeal builds a seal
 * text with fixed certificate and date fields. The Seal fixture owns one Tavro and wraps
 * verifyFromString, field lookup, the last logged error and the document name. Each table-driven
 * case builds a fresh Seal, so no decoder state carries from one case to the next. Fields are
 * compared as strings with a type letter prefix such as "S:", "I:", "D:", "T:", "H:" or "F:".
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Tavro.h"
#include "core/TwoDDocDecoding.h"
#include "core/tests/FieldHandles.h"
#include "core/tests/RealData.h"
#include "core/tests/TwoDDocFieldText.h"
#include "iso22376/Base32.h"

using korvTavroCpp::Tavro;
using korvTavroCpp::VerificationResult;

namespace {

// Group separator: the tests put it after a variable-length value so the next identifier can
// start.
const std::string GS = "\x1D";
// Unit separator: it ends the payload, and the base32 signature follows it.
const std::string US = "\x1F";

// A seal text: "DC", the header of the version (perimeter from 3, country from 4), the payload,
// then the unit separator and a base32 signature.
std::string makeSeal(int version, const std::string& type, const std::string& payload,
                     const std::string& country = "FR", const std::string& signature = std::string(64, 'S')) {
  // Holds two digits and the terminator; %02d turns version 2 into "02".
  char v[3];
  std::snprintf(v, sizeof v, "%02d", version);
  // Fixed fields of 2+2+4+4+4+4+2 = 22 characters for version 2, which is the payload offset
  // Headers expects. Headers also expects "1E6D" and "1E6A" to read as 2021-04-29 and 2021-04-26.
  std::string seal = std::string("DC") + v + "FR00" + "0001" + "1E6D" + "1E6A" + type;
  // Scope "01" is added only for versions 3 and 4, and the country only for 4, giving offsets 24
  // and 26; any other version, such as 7, gets the version 2 layout.
  if (version == 3 || version == 4) seal += "01";
  if (version == 4) seal += country;
  // The buffer is twice the signature size plus 16, which is more than base32 needs. For the
  // default 64 bytes that is 144 slots against about 104 characters, and the string is then cut to
  // the length the encoder returns.
  std::string encoded(signature.size() * 2 + 16, '\0');
  encoded.resize(base32_encode(signature.data(), signature.size(), &encoded[0], encoded.size()));
  return seal + payload + US + encoded;
}

// A seal object that decodes without checking signatures or trust lists.
struct Seal {
  // Released once through the reference count in the destructor, so a Seal must not be copied.
  Tavro* tavro = new Tavro();
  // Filled by verify; tests read vdsSignatureVerified from it afterwards.
  VerificationResult result;
  Seal() {
    // With both checks off, the dummy 'S' signature and the unlisted certificate do not stop
    // decoding; tests that need signature handling turn it back on per case.
    tavro->setVerifiesSignature(false);
    tavro->setVerifiesGovernance(false);
  }
  ~Seal() { tavro->decrementReferenceCount(); }
  // Returns the decoder status: 0 on success, or negative codes such as -8009 for a bad header.
  int verify(const std::string& text) { return tavro->verifyFromString(text.c_str(), &result); }
  std::string field(const char* id) const { return fieldText(tavro->payload->get(id)); }
  int fieldCount() const { return tavro->payload->getCount(); }
  std::string lastError() const {
    // Walks the log from the end, so the most recent error message is returned, or "" if none was
    // logged.
    for (int i = tavro->log->getCount() - 1; i >= 0; --i) {
      if (tavro->log->get(i)->type == Iso22376::LogError) return tavro->log->get(i)->message;
    }
    return "";
  }
  std::string documentName(const char* language) {
    char name[256];
    // In/out size: the buffer capacity goes in. A nonzero status yields "(error)", so the
    // comparison fails visibly instead of reading an unfilled buffer.
    int size = sizeof name;
    return tavro->getDocumentName(language, name, &size) == 0 ? name : "(error)";
  }
};

using Fields = std::vector<std::pair<const char*, std::string>>;

void expectFields(const Seal& seal, const Fields& fields) {
  // Streams the identifier into the failure message to show which field differs.
  for (const auto& f : fields) EXPECT_EQ(seal.field(f.first), f.second) << f.first;
}

}  // namespace

// Each case checks the common fixed fields plus version, type, scope, country and payload offset.
TEST(Tavro2dDoc, Headers) {
  struct Case {
    const char* name;
    std::string text;
    int version;
    const char* type;
    const char* scope;
    const char* country;
    int payloadOffset;
  };
  const Case cases[] = {
      {"version 2", makeSeal(2, "01", "01A"), 2, "01", "", "FR", 22},
      {"version 3", makeSeal(3, "04", "01A"), 3, "04", "01", "FR", 24},
      {"version 4", makeSeal(4, "B2", "01A"), 4, "B2", "01", "FR", 26},
      {"version 4 from Tunisia", makeSeal(4, "04", "3031014100", "TN"), 4, "04", "01", "TN", 26},
      {"another version reads like version 2", makeSeal(7, "01", "01A"), 7, "01", "", "FR", 22},
      {"prefix in front of the seal", "ABCD" + makeSeal(2, "01", "01A"), 2, "01", "", "FR", 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seal seal;
    // ASSERT returns from the whole test, so cases after a failing one are not run.
    ASSERT_EQ(seal.verify(c.text), 0) << seal.lastError();
    const korvTavroCpp::Header& h = seal.tavro->header;
    EXPECT_EQ(seal.tavro->format, korvTavroCpp::TavroFormat::VdsAfnorXpZ42_101);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.certificateAuthorityReference, "FR00");
    EXPECT_EQ(h.certificateIdentifier, "0001");
    EXPECT_EQ(h.documentIssuingDate.toString(), korvTavroCpp::DateTime(2021, 4, 29).toString());
    EXPECT_EQ(h.signatureDate.toString(), korvTavroCpp::DateTime(2021, 4, 26).toString());
    EXPECT_EQ(h.documentType, c.type);
    EXPECT_EQ(h.documentScope, c.scope);
    EXPECT_EQ(h.documentIssuingCountry, c.country);
    EXPECT_EQ(h.payloadOffset, c.payloadOffset);
    // Both are expected to be 22 even with "ABCD" in front, so offsets count from the "DC" marker,
    // not from the start of the text.
    EXPECT_EQ(h.headerLength, c.payloadOffset);
  }
}

TEST(Tavro2dDoc, HeaderFailures) {
  struct Case {
    const char* name;
    std::string text;
    int status;
  };
  // -8009 covers a short or malformed header, and -8032 an issuing country the decoder does not
  // support.
  const Case cases[] = {
      {"header cut short", "DC03FR000001", -8009},
      {"version not a number", "DCx2FR0000011E6D1E6D01", -8009},
      {"issuing date not hexadecimal", "DC02FR000001ZZZZ1E6D01", -8009},
      {"unsupported country", makeSeal(4, "01", "01A", "BE"), -8032},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seal seal;
    EXPECT_EQ(seal.verify(c.text), c.status);
  }
  // A separate Seal checks the exact logged message. It also checks that vdsSignatureVerified
  // stays -1 once decoding fails on the country.
  Seal seal;
  EXPECT_EQ(seal.verify(makeSeal(4, "01", "01A", "BE")), -8032);
  EXPECT_EQ(seal.lastError(), "Tavro::decodePayload2dDoc: Unsupported document issuing country 'BE' ");
  EXPECT_EQ(seal.result.vdsSignatureVerified, -1);
}

TEST(Tavro2dDoc, IssuingDateFFFF) {
  Seal seal;
  std::string text = makeSeal(2, "01", "01A");
  // Offset 12 is "DC" + "02" + "FR00" + "0001", so the four characters replaced are the issuing
  // date.
  text.replace(12, 4, "FFFF");
  ASSERT_EQ(seal.verify(text), 0);
  Held<korvTavroCpp::DateTime> date;
  // Decoding still succeeds, but the getter reports -2 for this date.
  EXPECT_EQ(seal.tavro->getDocumentIssuingDate(date), -2);
}

// Seals of every data type and of several document types, decoded field by field.
TEST(Tavro2dDoc, FrenchSeals) {
  struct Case {
    const char* name;
    std::string text;
    int status;
    const char* documentName;
    Fields fields;
  };
  // In the invoice, "24" takes a fixed five digits "75001", so "1D" follows with no separator. The
  // variable-length "1234567,89" needs GS before "1C".
  const Case cases[] = {
      {"invoice, version 2", makeSeal(2, "01", "10MME/DUPONT/ANNE" + GS + "24750011D1234567,89" + GS + "1C31122023"),
       0, "Facture", {{"10", "S:MME/DUPONT/ANNE"}, {"24", "I:75001"}, {"1D", "F:1234567,89"}, {"1C", "D:2023-12-31"}}},
      {"tax notice, version 3, 12 digits and dates", makeSeal(3, "04", "41123456789012" + GS + "43" "3" + GS +
                                                                            "4B20231231" "8D03022024140559"),
       0, "Avis d’impôt sur les revenus",
       {{"41", "I:123456789012"}, {"43", "I:3"}, {"4B", "D:2023-12-31"}, {"8D", "T:2024-02-03 14:05:59"}}},
      {"payslip, version 4, times and value tables",
       makeSeal(4, "06", "5T1" "AE0805" "07235959" "70310120231405" "B6X" "6C" "CH"), 0, "Bulletin de salaire",
       {{"5T", "S:CDI"}, {"AE", "H:08:05:00"}, {"07", "H:23:59:59"}, {"70", "T:2023-01-31 14:05:00"},
        {"B6", "S:Autre"}, {"6C", "S:Suisse"}}},
      {"identity, hexadecimal and base32", makeSeal(4, "05", "BF7DF" "0CNB2WS43TNFSXELLKOVZXI2LDMUXGM4Q" + GS +
                                                                 "6FP FRA  X" + GS),
       0, "Relevé d’Identité SEPAmail",
       {{"BF", "I:2015"}, {"0C", "S:huissier-justice.fr"}, {"6F", "S:P<FRA<<X"}}},
      {"countries that shared a row", makeSeal(3, "00", "26DE" "2DAX" "34NZ" "5JAI" "67CH"), 0,
       "Justificatif de domicile",
       {{"26", "S:Allemagne"}, {"2D", "S:Åland"}, {"34", "S:Nouvelle-Zélande"}, {"5J", "S:Anguilla"},
        {"67", "S:Suisse"}}},
      {"value table code missing", makeSeal(2, "01", "01A" + GS + "BD9"), -8014, "Facture", {{"01", "S:A"}}},
      {"unknown identifier", makeSeal(2, "01", "01A" + GS + "7k"), -8013, "Facture", {{"01", "S:A"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seal seal;
    // EXPECT rather than ASSERT: on error statuses -8014 and -8013, the name and the fields
    // decoded before the failure are still checked.
    EXPECT_EQ(seal.verify(c.text), c.status) << seal.lastError();
    EXPECT_EQ(seal.documentName("fr"), c.documentName);
    expectFields(seal, c.fields);
  }
}

// Without a unit separator the last 64 bytes are the signature: the payload ends before them,
// after a last value of fixed or of variable length, also with the signature check off.
TEST(Tavro2dDoc, TextWithoutUnitSeparator) {
  // A version 2 header of 22 characters, with no scope.
  const std::string header = "DC02FR0000011E6D1E6D01";
  const std::string signature(64, 'S');
  struct Case {
    const char* name;
    std::string text;
    Fields fields;
  };
  // In the last case the 23 characters after the header are fewer than 64, so no payload is
  // decoded and the status is still 0.
  const Case cases[] = {
      {"fixed-length last value", header + "01ABC" + GS + "24750011C31122023" + signature,
       {{"01", "S:ABC"}, {"24", "I:75001"}, {"1C", "D:2023-12-31"}}},
      {"variable-length last value", header + "1C31122023" "2475001" "01ABC" + signature,
       {{"1C", "D:2023-12-31"}, {"24", "I:75001"}, {"01", "S:ABC"}}},
      {"too short to carry a signature: no payload", header + "01ABC" + GS + "24750011C31122023", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seal seal;
    ASSERT_EQ(seal.verify(c.text), 0) << seal.lastError();
    expectFields(seal, c.fields);
    // The count check proves that no bytes of the signature were decoded as extra fields.
    EXPECT_EQ(seal.fieldCount(), static_cast<int>(c.fields.size()));
  }
}

TEST(Tavro2dDoc, TunisianSeals) {
  struct Case {
    const char* name;
    std::string payload;
    int status;
    Fields fields;
  };
  // The first case gives elements in hexadecimal form and the second in plain text. "4QX" fits
  // neither, so it returns -8014 with no fields.
  const Case cases[] = {
      {"hexadecimal elements", "303003414243" "3044083331313232303233" "4F550431453644" "31470152", 0,
       {{"00", "S:ABC"}, {"0D", "D:2023-12-31"}, {"OU", "D:2021-04-29"}, {"1G", "S:R"}}},
      {"French form read with the Tunisian identifiers", "00ABC" + GS + "0D31122023" + GS + "7KX", 0,
       {{"00", "S:ABC"}, {"0D", "D:2023-12-31"}, {"7K", "S:X"}}},
      {"neither form", "4QX", -8014, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seal seal;
    EXPECT_EQ(seal.verify(makeSeal(4, "04", c.payload, "TN")), c.status) << seal.lastError();
    expectFields(seal, c.fields);
    // The Arabic name of type "04" is expected in every case, including the one that fails.
    EXPECT_EQ(seal.documentName("ar"), "شهادة بكالوريا");
  }
  Seal seal;
  ASSERT_EQ(seal.verify(makeSeal(4, "04", "303003414243", "TN")), 0);
  Held<korvTavroCpp::StringArray> languages;
  ASSERT_EQ(seal.tavro->getSupportedLanguages(languages), 0);
  // A Tunisian seal offers two languages, and French gives a different name from Arabic.
  EXPECT_EQ(languages.get()->getCount(), 2);
  EXPECT_EQ(seal.documentName("fr"), "Diplôme du baccalauréat");
}

TEST(Tavro2dDoc, SignatureLocatedWithVerificationOn) {
  struct Case {
    const char* name;
    std::string text;
    int vdsSignatureVerified;
  };
  const std::string header = "DC02FR0000011E6D1E6D01";
  // French seals expect 0 and the Tunisian seal without a unit separator expects -1, all with
  // status 0.
  const Case cases[] = {
      // The signature check itself decides the value; it reports nothing here without a TSL.
      {"signature too short for the seal", header + "01A", 0},
      {"signature that does not decode", header + "01A" + US + "1111", 0},
      {"empty signature", header + "01A" + US, 0},
      {"Tunisian seal without separator", "DC04FR0000011E6D1E6D0401TN303003414243", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seal seal;
    // Turned on after construction so it overrides the fixture default for this call only.
    seal.tavro->setVerifiesSignature(true);
    EXPECT_EQ(seal.verify(c.text), 0) << seal.lastError();
    EXPECT_EQ(seal.result.vdsSignatureVerified, c.vdsSignatureVerified);
  }
}

// Published seals: each decodes from its text, header and every field.
TEST(Tavro2dDoc, RealSeals) {
  const std::string folder = korvTest::realDataFolder();
  // An empty folder means the published seals are absent, so the test is skipped rather than
  // failed.
  if (folder.empty()) GTEST_SKIP() << "real seals not present (shared/realdata beside the project)";
  struct Case {
    const char* file;
    // Space-separated; a version 2 seal has an empty scope, which leaves two spaces, as in "01
    // FR".
    const char* header;  // version, CA, certificate, issuing date, signature date, type, scope, country
    Fields fields;
  };
  const Case cases[] = {
      {"2ddoc-text/specimen-v3-a.txt", "3 FR00 0001 2012-09-14 2015-11-12 B0 01 FR",
       {{"B1", "S:NATACHA"}, {"B2", "S:SPECIMEN"}, {"B6", "S:Féminin"}, {"B7", "D:1973-07-12"},
        {"B9", "S:France"}, {"BD", "S:Master"}, {"BG", "S:Master"}, {"BH", "S:SCIENCES TECHNOLOGIES SANTE"},
        {"BI", "S:INFORMATIQUE"}, {"BJ", "S:INFORMATIQUE DU LOGICIEL"}, {"B8", "S:TOULON"},
        {"BB", "S:0600010040B"}, {"BC", "S:9840328"}, {"BF", "I:2015"}}},
      {"2ddoc-text/specimen-v3-b.txt", "3 FR00 0001 none 2016-11-10 A3 01 FR",
       {{"AJ", "S:EVTC123456789"}, {"AK", "S:0000001"}, {"A1", "S:AA-555-AA"}}},
      {"2ddoc-text/vaccination-certificate.txt", "4 FR00 0001 2021-04-29 2021-04-29 L1 01 FR",
       {{"L0", "S:DUPONT"}, {"L1", "S:PAUL"}, {"L2", "D:1951-01-01"}, {"L3", "S:COVID-19"}, {"L4", "S:J07BX03"},
        {"L5", "S:PFIZER/BIONTECH - COMIRNATY"}, {"L6", "S:PFIZER/BIONTECH - COMIRNATY"}, {"L7", "I:2"},
        {"L8", "I:2"}, {"L9", "D:2021-04-30"}, {"LA", "S:TE"}}},
      {"2ddoc-text/vaccine-invalid-cycle.txt", "4 FR03 AV01 2021-04-26 2021-04-26 L1 01 FR",
       {{"L0", "S:THEOULE SUR MER"}, {"L1", "S:JEAN PIERRE"}, {"L2", "D:1962-05-31"}, {"L3", "S:COVID-19"},
        {"L4", "S:J07BX03"}, {"L5", "S:COMIRNATY PFIZER/BIONTECH"}, {"L6", "S:COMIRNATY PFIZER/BIONTECH"},
        {"L7", "I:1"}, {"L8", "I:2"}, {"L9", "D:2021-03-01"}, {"LA", "S:CO"}}},
      {"2ddoc-text/vaccine-invalid-test.txt", "4 FR03 AHP1 2021-04-12 2021-04-12 B2 01 FR",
       {{"F0", "S:"}, {"F1", "S:SPECIMEN NOM"}, {"F2", "D:2000-01-01"}, {"F3", "S:Masculin"}, {"F4", "S:3333"},
        {"F5", "S:Prélèvement non conforme"}, {"F6", "T:2021-04-12 08:00:00"}}},
      {"2ddoc-text/vaccine-valid.txt", "4 FR03 AV01 2021-04-26 2021-04-26 L1 01 FR",
       {{"L0", "S:AZAY LE RIDEAU"}, {"L1", "S:JEAN-PIERRE"}, {"L2", "D:1952-08-04"}, {"L3", "S:COVID-19"},
        {"L4", "S:J07BX03"}, {"L5", "S:COMIRNATY PFIZER/BIONTECH"}, {"L6", "S:COMIRNATY PFIZER/BIONTECH"},
        {"L7", "I:2"}, {"L8", "I:2"}, {"L9", "D:2021-03-31"}, {"LA", "S:TE"}}},
      {"2ddoc-pictures/barcode_c40_mrz_v3.txt", "3 FR00 0001 2006-06-07 2015-07-27 08 01 FR",
       {{"6F", "S:P<FRASPECIMEN<<NATACHA<<<<<<<<<<<<<<<<<<<<<<07CD123044FRA7307122F1603062<<<<<<<<<<<<<<04"}}},
      {"2ddoc-pictures/barcode_c40_v2.txt", "2 FR00 0001 2012-11-15 2012-11-12 01  FR",
       {{"26", "S:France"}, {"24", "I:75000"}, {"10", "S:MME/SPECIMEN/NATACHA"},
        {"22", "S:145 AVENUE DES SPECIMENS"}}},
      {"2ddoc-pictures/barcode_c40_v3.txt", "3 FR00 0001 2012-10-15 2015-07-27 00 01 FR",
       {{"26", "S:France"}, {"24", "I:57000"}, {"10", "S:MLLE/SAMPLE/ANGELA"}, {"20", "S:"},
        {"21", "S:BAT 2 ETG 3"}, {"22", "S:7 PLACE DES SPECIMENS"}, {"23", "S:"}, {"25", "S:METZ"}}},
      {"2ddoc-pictures/barcode_c40_v4.txt", "4 FR00 0001 2017-11-20 2018-02-06 12 01 FR",
       {{"90", "S:MAITRE/SPECIMEN/NATACHA"}, {"92", "S:RAISON SOCIALE DE TEST"},
        {"94", "S:SAISIE CONSERVATOIRE DE CREANCES"}, {"96", "D:2017-11-21"}, {"91", "S:MME/BERTHIER/CORINNE"},
        {"93", "S:RAISON SOCIALE DU TIERS CONCERNE"}, {"95", "S:1896547853AB"},
        {"0C", "S:huissier-justice.fr/1896547853AB"}}},
  };
  auto dateText = [](const korvTavroCpp::DateTime& d) {
    // An invalid date prints as "none", as expected for the issuing date of specimen-v3-b.
    if (!d.isDateValid()) return std::string("none");
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", d.year, d.month, d.day);
    return std::string(out);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Binary mode keeps separator bytes and line endings exactly as stored.
    std::ifstream in(folder + "/" + c.file, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << c.file;
    std::stringstream text;
    text << in.rdbuf();
    Seal seal;
    ASSERT_EQ(seal.verify(text.str()), 0) << seal.lastError();
    const korvTavroCpp::Header& h = seal.tavro->header;
    std::string header = std::to_string(h.version) + " " + h.certificateAuthorityReference + " " +
                         h.certificateIdentifier + " " + dateText(h.documentIssuingDate) + " " +
                         dateText(h.signatureDate) + " " + h.documentType + " " + h.documentScope + " " +
                         h.documentIssuingCountry;
    EXPECT_EQ(header, c.header);
    // Each case must list every field in the seal, not a subset.
    EXPECT_EQ(seal.fieldCount(), static_cast<int>(c.fields.size()));
    expectFields(seal, c.fields);
    // Every field has its label and the document its name.
    for (const auto& f : c.fields) {
      // Each identifier must have a row in the French table whose label key translates to a
      // non-empty French label.
      const Tavro2ddoc::DataIdentifier* row = Tavro2ddoc_FR::findDataIdentidentier(f.first);
      ASSERT_NE(row, nullptr);
      const char* label = Tavro2ddoc_FR::traduction("fr", row->labelKey);
      ASSERT_NE(label, nullptr) << f.first;
      EXPECT_GT(std::strlen(label), 0u);
    }
    // Checks that a real name was found rather than the bare type code.
    EXPECT_NE(seal.documentName("fr"), h.documentType);
  }
  // Label keys are "id_" followed by the identifier.
  EXPECT_STREQ(Tavro2ddoc_FR::traduction("fr", "id_L0"), "Nom patronymique.");
  EXPECT_STREQ(Tavro2ddoc_FR::traduction("fr", "id_6F"), "Machine Readable Zone (Zone de Lecture Automatique, ZLA).");
}
