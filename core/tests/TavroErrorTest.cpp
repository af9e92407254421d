/*
 * Checks the text lookups for error codes and enumeration values against tables written out by
 * hand. kErrors pairs each code with the name and message expected from both spellings of the
 * string and message functions. Codes outside the table must give null from all four functions,
 * including the neighbours of each range end and the int extremes. A second test walks four
 * enumeration tables by index, expecting each position's name and null just outside the range. It
 * also pins a few enumerator values so the index order and the enums stay in step.
 */
#include "core/TavroError.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace korvTavroCpp;

namespace {

// One expected entry: a numeric code and the exact name and message texts that the lookups must
// return for it.
struct ErrorRow {
  int code;
  const char* name;
  const char* message;
};

// Covers 0 to -2, -8000 to -8034, and -8999. The gaps between these ranges must return null, as
// CodesOutsideTheTableHaveNoText probes. Messages are compared character for character, so any
// change to a message text has to be made here as well.
const ErrorRow kErrors[] = {
    {0, "Success", "Tavro Error: No error."},
    {-1, "InsufficientBuffer", "Tavro Error: The given buffer is too small."},
    {-2, "ObjectDoesNotExist",
     "Tavro Error: The requested object does not exist; a 'null' should be returned if possible."},
    {-8000, "Base", "Tavro Error: Base error code for Tavro module."},
    {-8001, "InvalidHandle", "Tavro Error: The handle is invalid."},
    {-8002, "InvalidParameter", "Tavro Error: The parameter is invalid."},
    {-8003, "ExceptionInCallback", "Tavro Error: An exception was fired in the callback."},
    {-8004, "JavaException", "Tavro Error: An exception was fired in JNI."},
    {-8005, "ResourceNotFound", "Tavro Error: Resource not found."},
    {-8006, "MemoryError", "Tavro Error: An memory error has been fired."},
    {-8007, "InternalError", "Tavro Error: An internal error has been fired."},
    {-8008, "DownloadError", "Tavro Error: Error in the internal download process."},
    {-8009, "InvalidInputFormat", "Tavro Error: Invalid input format."},
    {-8010, "BadInputLotl", "Tavro Error: The LOTL is malformed."},
    {-8011, "BadInputTsl", "Tavro Error: The TSL does not conform to ETSI TS 119 612."},
    {-8012, "BadInputManifest", "Tavro Error: The manifest is malformed."},
    {-8013, "UnsupportedAfnorXpZ42_101Id",
     "Tavro Error: An unsupported Afnor XP Z42-101 identifier was found."},
    {-8014, "DecodingFailed", "Tavro Error: Decoding failed."},
    {-8015, "TavroExpired", "Tavro Error: The Tavro as expired."},
    {-8016, "InvalidCertificationChain", "Tavro Error: Invalid certification chain."},
    {-8017, "InvalidSignature", "Tavro Error: Invalid signature."},
    {-8018, "AuthorizedUsageFailed", "Tavro Error: Authorized usage failed."},
    {-8019, "SigningCertificateExpired",
     "Tavro Error: The signing certificate was expired when the Tavro was generated."},
    {-8020, "RevocationInfoValidityPeriod", "Tavro Error: Invalid revocation info validity period."},
    {-8021, "DecryptionError", "Tavro Error: An unexpected error occurred during decryption.."},
    {-8022, "LanguageNotAvailable", "Tavro Error: Language not found."},
    {-8023, "TavroNotDecoded", "Tavro Error: The Tavro was not decoded."},
    {-8024, "NotSupported", "Tavro Error: Function or request not supported."},
    {-8025, "UnableToVerifyCertificateChain", "Tavro Error: Unable to verify the certificate chain."},
    {-8026, "NeedToVerify", "Tavro Error: Need to verify the Tavro."},
    {-8027, "NoSignatureFound", "Tavro Error: No signature found."},
    {-8028, "FunctionNotImplemented", "Tavro Error: This function is not implemented."},
    {-8029, "NoCertificateFound", "Tavro Error: No certificate found."},
    {-8030, "InternalSslError", "Tavro Error: Internal SSL error."},
    {-8031, "UrlParsingError", "Tavro Error: Unable to parse the given URL."},
    {-8032, "UnsupportedDocumentIssuingCountry", "Tavro Error: Document issuing country not supported."},
    {-8033, "WrongPrefix", "Tavro Error: Incorrect issuing agency code (IAC) in code prefix."},
    {-8034, "DuplicateManifestField", "Tavro Error: TODO"},
    {-8999, "Minimum", "Tavro Error: Minimum error code for Tavro module."},
};

// A null expectation demands a null result. Otherwise ASSERT_NE returns from this helper only, so
// the failing row is reported and the calling loop goes on to the next check.
void expectText(const char* actual, const char* expected) {
  if (expected == nullptr) {
    EXPECT_EQ(actual, nullptr);
  } else {
    ASSERT_NE(actual, nullptr);
    EXPECT_STREQ(actual, expected);
  }
}

}  // namespace

// Every row goes through both the capitalised and the lower-case entry points, so the two
// spellings must give identical texts for every code.
TEST(TavroError, EveryCodeHasItsNameAndMessage) {
  for (const auto& row : kErrors) {
    // Tags any failure with the code being checked; inside the loop, the line number alone would
    // not say which row failed.
    SCOPED_TRACE(row.code);
    expectText(GetTavroErrorString(row.code), row.name);
    expectText(getTavroErrorString(row.code), row.name);
    expectText(GetTavroErrorMessage(row.code), row.message);
    expectText(getTavroErrorMessage(row.code), row.message);
  }
  // Ties two enumerators to their numbers, so renumbering the enum fails here even if the lookup
  // tables were renumbered along with it.
  EXPECT_EQ(TavroError::DecodingFailed, -8014);
  EXPECT_EQ(TavroError::Minimum, -8999);
}

TEST(TavroError, CodesOutsideTheTableHaveNoText) {
  // Probes just past each end of the table's ranges: 1 and -3 around 0..-2, -7999 and -8035 around
  // -8000..-8034, and -8998 and -9000 around -8999, plus both int extremes.
  for (int code : {1, -3, -7999, -8035, -8998, -9000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(GetTavroErrorString(code), nullptr);
    EXPECT_EQ(GetTavroErrorMessage(code), nullptr);
    EXPECT_EQ(getTavroErrorString(code), nullptr);
    EXPECT_EQ(getTavroErrorMessage(code), nullptr);
  }
}

TEST(TavroError, EnumerationNameTables) {
  struct Case {
    const char* table;
    // Every table is looked up by a plain int, so negative and oversized values can be passed
    // straight in.
    const char* (*lookUp)(int);
    std::vector<std::string> names;  // the name of value i is names[i]
  };
  const Case cases[] = {
      {"TavroFormat", GetTavroFormatString,
       {"Undefined", "VdsAfnorXpZ42_101", "VdsAfnorXpZ42_105", "VdsIso22376_2023",
        "VdsIso22376WithIso15459Prefix", "VdsAfnorXpZ42105WithIso15459Prefix"}},
      {"BiometricDataType", GetBiometricDataTypeString,
       {"Undefined", "NoInformationGiven", "MultipleBiometricsUsed", "FacialFeatures", "Voice",
        "Fingerprint", "Iris", "Retina", "HandGeometry", "SignatureDynamics", "KeystrokeDynamics",
        "LipMovement", "ThermalFaceImage", "ThermalHandImage", "Gait", "BodyOdor", "Dna", "EarShape",
        "FingerGeometry", "PalmPrint", "VeinPattern", "FootPrint"}},
      {"LogItemType", GetLogItemTypeString, {"Undefined", "Information", "Warning", "Error", "Debug"}},
      {"FieldType", GetFieldTypeString,
       {"Unknown", "Integer", "Boolean", "Float", "String", "Binary", "Date", "Timestamp", "Time",
        "Object", "IntegerArray", "BooleanArray", "FloatArray", "StringArray", "BinaryArray",
        "DateArray", "TimestampArray", "ObjectArray"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // The valid range is derived from the list length. For TavroFormat the count is 6, so 0..5
    // must give names, while -1, 6, 7 and the int extremes must give null.
    const int count = static_cast<int>(c.names.size());
    for (int value = 0; value < count; ++value) {
      SCOPED_TRACE(value);
      expectText(c.lookUp(value), c.names[value].c_str());
    }
    for (int value : {-1, count, count + 1, INT_MIN, INT_MAX}) {
      SCOPED_TRACE(value);
      EXPECT_EQ(c.lookUp(value), nullptr);
    }
  }
  // The enumerators carry the values their names are looked up by.
  EXPECT_EQ(static_cast<int>(TavroFormat::VdsAfnorXpZ42105WithIso15459Prefix), 5);
  // FootPrint is the 22nd name in its list, index 21: the last in-range value that the loop above
  // checks.
  EXPECT_EQ(static_cast<int>(BiometricDataType::FootPrint), 21);
  EXPECT_EQ(static_cast<int>(LogItemType::Debug), 4);
  EXPECT_EQ(static_cast<int>(FieldType::Time), 8);
  EXPECT_EQ(static_cast<int>(FieldType::ObjectArray), 17);
}
