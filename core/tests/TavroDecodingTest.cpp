/*
 * Runs Tavro's verification entry points on in-memory input: raw, base64, base32 and base45 seal
 * bytes with or without an agency prefix, text with trailing filler, bad or oversized parameters,
 * and PNG or JPEG pictures holding one or several barcodes. Most tests build a fresh Tavro and
 * call offline(), so no signature or governance lookup happens and payload fields come from a
 * local manifest. They then call verifyFromBuffer or verifyFromString and read the status, the log
 * text, the getters and the caller's VerificationResult. The kit tests instead attach a KitServer
 * so that the signature is really checked. Failures are told apart by the returned code together
 * with a fragment of log text.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "core/tests/RealData.h"
#include "core/tests/SealBytes.h"
#include "image/tests/CostlyPictures.h"
#include "image/tests/SealPages.h"
#include "trust/SignatureVerification.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;
using korvTest::Bytes;
using korvTest::VdsSeal;

namespace {

using korvTest::messagesOf;

// True when the message is a substring of the whole log joined into one text, so a case may name
// only the start of a longer line, such as "base45 decode error (", whose reason follows it.
bool logged(const Tavro& seal, const std::string& message) {
  return messagesOf(seal.getLog()).find(message) != std::string::npos;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Turns off the signature and governance checks, so no certificate or list is fetched, and points
// the manifest at a local file, so decoding depends only on the bytes given. KORV_TEST_DATA_DIR is
// joined to the path by string literal concatenation at compile time.
void offline(Tavro& seal) {
  seal.setVerifiesSignature(false);
  seal.setVerifiesGovernance(false);
  seal.setManifestUrl(KORV_TEST_DATA_DIR "/manifest_payload_fields.xml");
}

// The size is cast to int because verifyFromBuffer takes an int; a nullptr result means no caller
// record is filled.
int verify(Tavro& seal, const Bytes& input, VerificationResult* result = nullptr) {
  return seal.verifyFromBuffer(input.data(), static_cast<int>(input.size()), result);
}

std::string prefixOf(const Tavro& seal) { return seal.getPrefix(); }

}  // namespace

// Each case pairs an input with the status, the base and extended format, the prefix and one log
// fragment. The extended format differs from the base one only when an ISO 15459 agency prefix
// comes before the seal.
TEST(TavroDecodingTest, MarkersWrappingsAndPrefixes) {
  VdsSeal iso;
  // With iso false the helper builds the AFNOR XP Z42-105 form of the seal, logged as a 'DC'
  // start, instead of the ISO 22376 form that starts with 0xDE.
  VdsSeal xp;
  xp.iso = false;
  const Bytes isoBytes = iso.bytes();
  struct Case {
    const char* name;
    Bytes input;
    int status;
    TavroFormat format;
    TavroFormat extended;
    std::string prefix;
    const char* message;
  };
  // In "marker at 63", "FRA" plus 60 dashes puts the marker at offset 63; it is still found and
  // all 63 characters become the prefix. With 64 dashes the marker sits at offset 64 and nothing
  // is found, so the marker search stops before offset 64. "FR" fails because the log asks for the
  // three letters 'FRA'. In the base45 XP case only the text after '#' is kept as the prefix.
  const Case cases[] = {
      {"raw ISO", isoBytes, 0, TavroFormat::VdsIso22376_2023, TavroFormat::VdsIso22376_2023, "",
       "decode header: Found '0xDE' => 105 / ISO 22376 format"},
      {"raw XP", xp.bytes(), 0, TavroFormat::VdsAfnorXpZ42_105, TavroFormat::VdsAfnorXpZ42_105, "",
       "verifyFromBuffer: Found 'DC', Start decod ASCII 101 or binary 105"},
      {"base64 up to the line feed", bytesOf(korvTest::base64Of(isoBytes) + "\nmore text"), 0,
       TavroFormat::VdsIso22376_2023, TavroFormat::VdsIso22376_2023, "",
       "verifyFromBuffer: Found '3g', Start decode base64"},
      {"base32", bytesOf(korvTest::base32Of(isoBytes)), 0, TavroFormat::VdsIso22376_2023,
       TavroFormat::VdsIso22376_2023, "", "verifyFromBuffer: Found '3YB', Start decode base32"},
      {"base45 ISO with agency prefix", bytesOf("FRA1" + korvTest::base45Of(isoBytes)), 0,
       TavroFormat::VdsIso22376_2023, TavroFormat::VdsIso22376WithIso15459Prefix, "FRA1", "Prefix 'FRA1'"},
      {"base45 XP after '#'", bytesOf("XYZ#ABC" + korvTest::base45Of(xp.bytes())), 0,
       TavroFormat::VdsAfnorXpZ42_105, TavroFormat::VdsAfnorXpZ42105WithIso15459Prefix, "ABC",
       "verifyFromBuffer: Found ':2S', Start decode base45"},
      {"marker at 63", bytesOf("FRA" + std::string(60, '-') + korvTest::asText(isoBytes)), 0,
       TavroFormat::VdsIso22376_2023, TavroFormat::VdsIso22376WithIso15459Prefix, "FRA" + std::string(60, '-'),
       "verifyFromBuffer: data size"},
      {"marker at 64", bytesOf(std::string(64, '-') + korvTest::asText(isoBytes)), InvalidInputFormat,
       TavroFormat::Undefined, TavroFormat::Undefined, std::string(64, '-').substr(0, 0),
       "verifyFromBuffer: unknown input format"},
      {"no marker", bytesOf("hello world"), InvalidInputFormat, TavroFormat::Undefined, TavroFormat::Undefined, "",
       "verifyFromBuffer: unknown input format"},
      {"prefix shorter than the agency code", bytesOf("FR" + korvTest::asText(isoBytes)), WrongPrefix,
       TavroFormat::VdsIso22376_2023, TavroFormat::VdsIso22376WithIso15459Prefix, "FR",
       "verifyFromBuffer: wrong prefix, found 'FR', needed 'FRA'"},
      {"bad base64", bytesOf("3g!!!!"), InvalidInputFormat, TavroFormat::Undefined, TavroFormat::Undefined, "",
       "verifyFromBuffer: base64 decode error"},
      {"bad base45", bytesOf("03S~~~"), InvalidInputFormat, TavroFormat::Undefined, TavroFormat::Undefined, "",
       "verifyFromBuffer: base45 decode error ("},
      {"bad header byte", Bytes{0xDE, 0x05, 0, 0}, InvalidInputFormat, TavroFormat::Undefined,
       TavroFormat::Undefined, "", "decode Z42-105/ISO 22376 header: vds version error (5)"},
  };
  // Every case gets its own Tavro so that no format, prefix or log line carries over from the case
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tavro seal;
    offline(seal);
    // All nine fields start at 5, so a failing case shows that verification rewrote the record to
    // -1 rather than leaving it untouched.
    VerificationResult result{5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(verify(seal, c.input, &result), c.status) << messagesOf(seal.getLog());
    // Zero-initialised, then overwritten by each getter in turn; the same variable serves both
    // reads.
    TavroFormat format{};
    seal.getFormat(&format);
    EXPECT_EQ(format, c.format);
    seal.getExtendedFormat(&format);
    EXPECT_EQ(format, c.extended);
    // The prefix is compared only for successful cases.
    if (c.status == 0) {
      EXPECT_EQ(prefixOf(seal), c.prefix);
    }
    EXPECT_TRUE(logged(seal, c.message)) << messagesOf(seal.getLog());
    // A verification that ends early leaves no stale value in the caller's record.
    if (c.status != 0) {
      EXPECT_EQ(result.vdsSignatureVerified, -1);
    }
  }
}

// The size check comes first: two bytes are refused before any marker is looked for, and the
// record is still set to -1 although the call ends at its parameters.
TEST(TavroDecodingTest, ShortOrNullInput) {
  Tavro seal;
  VerificationResult result{3, 3, 3, 3, 3, 3, 3, 3, 3};
  const unsigned char two[] = {0xDE, 0x03};
  EXPECT_EQ(seal.verifyFromBuffer(two, 2, &result), InvalidParameter);
  EXPECT_TRUE(logged(seal, "verifyFromBuffer: 'dataSize' parameter is less than 3"));
  EXPECT_EQ(result.governanceValid, -1);
  // A null pointer with size 10 is reported as null, while a null pointer with size 0 (next test)
  // is reported as empty input, so a zero size is checked before the pointer.
  EXPECT_EQ(seal.verifyFromBuffer(nullptr, 10, &result), InvalidParameter);
  EXPECT_TRUE(logged(seal, "verifyFromBuffer: 'data' parameter is null"));
  EXPECT_EQ(seal.verifyFromString(nullptr, &result), InvalidParameter);
  VerificationResult own;
  // The seal's own copy of the record is reset as well as the caller's.
  seal.getVerificationResult(&own);
  EXPECT_EQ(own.vdsNotExpired, -1);
}

// All cases share one Tavro, so the fixed count of two log lines checked in the loop also shows
// that each call starts a fresh log rather than adding to the last one.
TEST(TavroDecodingTest, EmptyAndOversizedInputAreRefusedByName) {
  Tavro seal;
  // One byte above the bound, as bytes and as text.
  const std::string over(static_cast<size_t>(Tavro::maxInputSize) + 1, 'x');
  const std::string overMessage =
      "verifyFromBuffer: input of 67108865 bytes is larger than the 67108864 bytes accepted.";
  const unsigned char* overBytes = reinterpret_cast<const unsigned char*>(over.data());
  const std::string empty;
  struct Case {
    const char* name;
    std::function<int(VerificationResult*)> verify;
    int status;
    std::string message;
  };
  // Empty input is named as empty whether the pointer is valid, null or a zero-length text.
  // Oversize is reported in the same words for bytes and for text, because verifyFromString
  // reports through the verifyFromBuffer log line.
  const Case cases[] = {
      {"empty bytes", [&](VerificationResult* r) { return seal.verifyFromBuffer(overBytes, 0, r); }, InvalidParameter,
       "verifyFromBuffer: input is empty."},
      {"empty bytes, no pointer", [&](VerificationResult* r) { return seal.verifyFromBuffer(nullptr, 0, r); },
       InvalidParameter, "verifyFromBuffer: input is empty."},
      {"empty text", [&](VerificationResult* r) { return seal.verifyFromString(empty.c_str(), r); }, InvalidParameter,
       "verifyFromBuffer: input is empty."},
      {"bytes above the bound",
       [&](VerificationResult* r) { return seal.verifyFromBuffer(overBytes, static_cast<int>(over.size()), r); },
       InvalidParameter, overMessage},
      {"text above the bound", [&](VerificationResult* r) { return seal.verifyFromString(over.c_str(), r); },
       InvalidParameter, overMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VerificationResult result{3, 3, 3, 3, 3, 3, 3, 3, 3};
    EXPECT_EQ(c.verify(&result), c.status);
    EXPECT_TRUE(logged(seal, c.message)) << messagesOf(seal.getLog());
    EXPECT_EQ(result.vdsSignatureVerified, -1);
    EXPECT_EQ(seal.getLog()->getCount(), 2) << "version line and the one error";
  }
}

// What a file or a copy adds behind a seal text (line ends, blanks, a NUL) changes nothing: kit
// seals of every text form verify as their bare text, with the same record and JSON.
TEST(TavroDecodingTest, TrailingLineEndsBlanksAndNulChangeNothing) {
  // Holds the status, all record values in order and the JSON built from the decoded seal; two
  // runs agree only if all three match.
  struct Outcome {
    int status = 0;
    std::vector<int> record;
    std::string json;
  };
  // Each run uses a new Tavro and a new kit server, with the Tunisian or the international kit
  // directory, so the bare and trailing runs check against the same trust material without sharing
  // state. Governance stays off while the signature is checked against the served list.
  const auto run = [](const std::string& text, bool tunisian) {
    korvTest::KitDirectory directory(tunisian ? "2ddoc/tn-ca" : "int");
    Tavro seal;
    korvTest::KitServer server;
    server.attach(seal);
    server.serveTwoDDocKit();
    seal.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
    seal.setVerifiesGovernance(false);
    VerificationResult record = korvTest::unsetRecord();
    Outcome outcome;
    outcome.status = verify(seal, bytesOf(text), &record);
    outcome.record = korvTest::values(record);
    seal.buildVdsAsJson("", outcome.json);
    return outcome;
  };
  // The binary forms come from the kit's files and are re-encoded below; only the ISO file is
  // asserted non-empty here, the others through form.text.
  const Bytes iso = kit::bytes("seal/iso-KT01.bin");
  const Bytes xp = kit::bytes("seal/105-KT01.bin");
  ASSERT_FALSE(iso.empty());
  struct Form {
    const char* what;
    std::string text;
    bool tunisian;
  };
  const Form forms[] = {
      {"2D-Doc version 2", kit::text("2ddoc/seal-v2.txt"), false},
      {"2D-Doc version 3", kit::text("2ddoc/seal-v3.txt"), false},
      {"2D-Doc version 4", kit::text("2ddoc/seal-v4.txt"), false},
      {"Tunisian 2D-Doc", kit::text("2ddoc/seal-tn.txt"), true},
      {"ISO 22376 base45", korvTest::base45Of(iso), false},
      {"XP Z42-105 base45", korvTest::base45Of(xp), false},
      {"ISO 22376 base64", korvTest::base64Of(iso), false},
      {"ISO 22376 base32", korvTest::base32Of(iso), false},
  };
  // The endings include a line feed, CR LF, a lone CR, blanks with a tab, and a single NUL built
  // with the count constructor, since a NUL in a literal would end a C string.
  const std::string endings[] = {"\n", "\r\n", "\r", "  \t ", std::string(1, '\0'), "\r\n \0\n"};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    ASSERT_FALSE(form.text.empty());
    // The bare text must first verify with a good signature; otherwise equal outcomes could just
    // be equal failures.
    const Outcome bare = run(form.text, form.tunisian);
    ASSERT_EQ(bare.status, 0);
    ASSERT_EQ(bare.record[6], 1) << "the bare seal's signature must verify";
    for (const std::string& ending : endings) {
      // The trace names an ending by its length and the code of its first character, since these
      // characters do not print: "\r\n" shows as 2 characters, first 13.
      SCOPED_TRACE("ending of " + std::to_string(ending.size()) + " characters, first " +
                   std::to_string(static_cast<int>(ending[0])));
      const Outcome trailing = run(form.text + ending, form.tunisian);
      EXPECT_EQ(trailing.status, bare.status);
      EXPECT_EQ(trailing.record, bare.record);
      EXPECT_EQ(trailing.json, bare.json);
    }
  }
}

// Binary seals keep every byte, and an input of filler alone is empty.
TEST(TavroDecodingTest, BinarySealsAreNeverTrimmedAndFillerAloneIsEmpty) {
  Tavro seal;
  offline(seal);
  Bytes vds = VdsSeal().bytes();
  // A line feed, a blank and a NUL after an ISO seal look like text filler, yet the stored seal
  // data must be as long as the input including all three.
  vds.insert(vds.end(), {'\n', ' ', 0});
  verify(seal, vds);
  EXPECT_EQ(seal.sealData.size(), static_cast<int>(vds.size()));
  // A 2D-Doc whose signature is raw bytes (no unit separator) keeps its last bytes too.
  const std::string raw = "DC02FR0000011E6D1E6D01" "01A" + std::string(63, 'x') + " ";
  // The trailing blank after the 63 'x' bytes must still be in sealData.
  verify(seal, bytesOf(raw));
  EXPECT_EQ(seal.sealData.size(), static_cast<int>(raw.size()));

  VerificationResult result{5, 5, 5, 5, 5, 5, 5, 5, 5};
  // Six characters are passed with an explicit length because the embedded NUL would otherwise end
  // the literal. Once the filler is dropped nothing is left, so the call fails as empty input with
  // InvalidParameter rather than as an unknown format.
  EXPECT_EQ(verify(seal, bytesOf(std::string("\r\n \t\0\n", 6)), &result), InvalidParameter);
  EXPECT_TRUE(logged(seal, "verifyFromBuffer: input is empty.")) << messagesOf(seal.getLog());
  EXPECT_EQ(result.vdsSignatureVerified, -1);
}

// The declared payload length is set to 200 with no signature bytes, so it points past the end of
// the data. Decoding must stop there, before the signature check logs anything.
TEST(TavroDecodingTest, PayloadLengthBeyondTheSealDataEndsBeforeAnyCheck) {
  Tavro seal;
  offline(seal);
  VdsSeal vds;
  vds.signature.clear();
  vds.declaredPayloadLength = 200;
  EXPECT_EQ(verify(seal, vds.bytes()), InvalidInputFormat);
  EXPECT_TRUE(logged(seal, "runs past the seal data")) << messagesOf(seal.getLog());
  EXPECT_FALSE(logged(seal, "Check VDS signature"));
}

// The expected values are the ones the default VdsSeal helper writes into its header.
TEST(TavroDecodingTest, HeaderValuesAndDates) {
  Tavro seal;
  offline(seal);
  ASSERT_EQ(verify(seal, VdsSeal().bytes()), 0) << messagesOf(seal.getLog());
  int value = 0;
  EXPECT_EQ(seal.getManifestId(&value), 0);
  EXPECT_EQ(value, 0xC0DE);
  EXPECT_EQ(seal.getHeaderVersion(&value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_STREQ(seal.getIssuingAgencyCode(), "FRA");
  EXPECT_STREQ(seal.getCertificateAuthorityReference(), "FR01");
  EXPECT_STREQ(seal.getCertificateIdentifier(), "ABCD");
  // This seal carries no document type, so the pointer getter returns null and the buffer form
  // returns NotSupported rather than an empty string.
  EXPECT_EQ(seal.getDocumentType(), nullptr);
  int size = 10;
  EXPECT_EQ(seal.getDocumentType(nullptr, &size), NotSupported);

  korvTavroDateTime date{};
  ASSERT_EQ(seal.getDocumentIssuingDate(&date), 0);
  EXPECT_EQ(date.object->toString(), "2023-09-12T06:06:56");
  // Kept only to compare object identity with the next getter's result.
  DateTime* first = date.object;
  ASSERT_EQ(seal.getSignatureDate(&date), 0);
  EXPECT_NE(date.object, first);  // a new object each time
  DateTime::disposeObject(&date);
  // No validity period and no signature check: no expiry date.
  EXPECT_EQ(seal.getExpirationDate(&date), ObjectDoesNotExist);
  EXPECT_EQ(date.object, nullptr);

  int count = 0;
  // getData gives back the decoded seal bytes and their count, which must equal the input byte for
  // byte.
  const unsigned char* raw = seal.getData(&count);
  const Bytes expected = VdsSeal().bytes();
  ASSERT_EQ(count, static_cast<int>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), raw));

  korvTavroField aux{};
  // With signature checking off, auxiliary data is refused with NeedToVerify instead of being
  // returned.
  EXPECT_EQ(seal.getAuxData(&aux), NeedToVerify);
}

// Before any verification each getter reports its own code: the format getter succeeds with
// Undefined, payload and aux data give TavroNotDecoded, the manifest id gives NotSupported, and
// the agency code gives ObjectDoesNotExist.
TEST(TavroDecodingTest, BeforeAnyVerification) {
  Tavro seal;
  // Set to a real format first, so the test shows that getFormat overwrites it with Undefined.
  TavroFormat format = TavroFormat::VdsIso22376_2023;
  EXPECT_EQ(seal.getFormat(&format), 0);
  EXPECT_EQ(format, TavroFormat::Undefined);
  korvTavroField field{};
  EXPECT_EQ(seal.getPayload(&field), TavroNotDecoded);
  int id = 0;
  EXPECT_EQ(seal.getManifestId(&id), NotSupported);
  // A one-character buffer is enough because the absent prefix is reported as success with size 0.
  char one[1] = {'x'};
  int size = 1;
  EXPECT_EQ(seal.getPrefix(one, &size), 0);
  EXPECT_EQ(size, 0);
  size = 10;
  EXPECT_EQ(seal.getIssuingAgencyCode(nullptr, &size), ObjectDoesNotExist);
  EXPECT_EQ(seal.getDocumentType(), nullptr);
  EXPECT_EQ(seal.getAuxData(&field), TavroNotDecoded);
  EXPECT_EQ(seal.buildVdsAsJson(nullptr, nullptr, &size), TavroNotDecoded);
  // Field decryption reports FunctionNotImplemented even with no seal decoded.
  EXPECT_EQ(seal.decryptField("x"), FunctionNotImplemented);
}

// By these getters, the default helper seal holds portraits, biometrics and finger templates but
// no images.
TEST(TavroDecodingTest, PayloadQueriesAndFinders) {
  Tavro seal;
  offline(seal);
  ASSERT_EQ(verify(seal, VdsSeal().bytes()), 0);
  bool yes = false;
  EXPECT_EQ(seal.getContainsPortraits(&yes), 0);
  EXPECT_TRUE(yes);
  seal.getContainsBiometrics(&yes);
  EXPECT_TRUE(yes);
  seal.getContainsFingerTemplates(&yes);
  EXPECT_TRUE(yes);
  seal.getContainsImages(&yes);
  EXPECT_FALSE(yes);
  // A null output pointer is refused with InvalidParameter.
  EXPECT_EQ(seal.getContainsFaceTemplates(nullptr), InvalidParameter);

  korvTavroFieldList list{};
  // The second call appends to the same list: one Portrait field per call gives 2, and the name
  // search adds one more for 3. A caller wanting a fresh result must dispose the list or use a new
  // one.
  EXPECT_EQ(seal.findFieldsByExtension(FieldExtensionType::Portrait, &list), 0);
  EXPECT_EQ(seal.findFieldsByExtension(FieldExtensionType::Portrait, &list), 0);
  ASSERT_NE(list.object, nullptr);
  EXPECT_EQ(list.object->getCount(), 2);  // found twice: the list is not emptied
  EXPECT_EQ(seal.findFieldsByExtensionName("Abbreviation", &list), 0);
  EXPECT_EQ(list.object->getCount(), 3);
  // Without an output list the call fails with InvalidHandle, not InvalidParameter as the getters
  // above do.
  EXPECT_EQ(seal.findBiometrics(BiometricDataType::Fingerprint, "ISO19794", nullptr), InvalidHandle);
  FieldList::disposeObject(&list);

  korvTavroStringArray languages{};
  EXPECT_EQ(seal.getSupportedLanguages(&languages), 0);
  ASSERT_NE(languages.object, nullptr);
  EXPECT_EQ(languages.object->getCount(), 1);
  StringArray::disposeObject(&languages);
  int size = 0;
  // A null buffer with size 0 returns InsufficientBuffer and writes the needed size, which then
  // sizes the string for the second call. The name comes from the local manifest.
  EXPECT_EQ(seal.getDocumentName("en", nullptr, &size), InsufficientBuffer);
  std::string name(static_cast<size_t>(size), '\0');
  EXPECT_EQ(seal.getDocumentName("en", name.data(), &size), 0);
  EXPECT_STREQ(name.c_str(), "Fields with extensions");
}

// A 64-character hex digest needs 65 chars with its terminating NUL. A size of 64 gets
// InsufficientBuffer and the size is set to 65; success then sets it to 64, the length without the
// NUL.
TEST(TavroDecodingTest, ComputeSha256SizeRule) {
  char digest[65];
  int size = 64;
  EXPECT_EQ(Tavro::computeSha256(reinterpret_cast<const unsigned char*>("abc"), 3, digest, &size), InsufficientBuffer);
  EXPECT_EQ(size, 65);
  EXPECT_EQ(Tavro::computeSha256(reinterpret_cast<const unsigned char*>("abc"), 3, digest, &size), 0);
  EXPECT_EQ(size, 64);
  EXPECT_STREQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  size = 65;
  EXPECT_EQ(Tavro::computeSha256(nullptr, 0, digest, &size), 0);
  // A null pointer with length 0 is hashed as empty input, while null with length 4, or a null
  // size pointer, is refused.
  EXPECT_STREQ(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  size = 65;
  EXPECT_EQ(Tavro::computeSha256(nullptr, 4, digest, &size), InvalidParameter);
  EXPECT_EQ(Tavro::computeSha256(nullptr, 0, digest, nullptr), InvalidParameter);
}

// ---- Pictures

TEST(TavroDecodingTest, Pictures) {
  // The same seal bytes are drawn into each picture, so every successful decode must give them
  // back exactly.
  const Bytes seal = VdsSeal().bytes();
  const cv::Mat one = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, seal);
  cv::Mat two;
  // Two identical Data Matrix codes side by side must still decode to the one seal's bytes.
  cv::hconcat(std::vector<cv::Mat>{one, one}, two);
  const cv::Mat none = testpictures::colourPattern(200, 120);
  struct Case {
    const char* name;
    Bytes input;
    int status;
    const char* message;
  };
  // The second argument of qrSheet matches the seal's place in each case name. Counting from zero,
  // 4 in a 3 x 3 sheet is row 1, column 1, the middle. 20 in a 6 x 6 sheet is row 3, column 2, the
  // fourth line. The seal-less sheet puts a label text where the seal would be, so nothing matches
  // a marker.
  const Case cases[] = {
      {"one data matrix", testpictures::encode(one, ".png"), 0, "verifyFromBuffer: found DataMatrix"},
      {"two data matrices", testpictures::encode(two, ".png"), 0, "verifyFromBuffer: found DataMatrix"},
      // Labels, a 2D-Doc-like label that is no seal and a payment code come first.
      {"the seal at the foot of 35 other QR codes", testpictures::encode(testpictures::sealAmongLabels(seal), ".png"),
       0, "barcodes in the picture, the seal taken from barcode"},
      // zxing-cpp alone finds 4 of the 9 codes, not the seal; 1 of the 36.
      {"the seal in the middle of a 3 x 3 sheet of QR codes",
       testpictures::encode(testpictures::qrSheet(3, 4, seal).picture, ".png"), 0,
       "barcodes in the picture, the seal taken from barcode"},
      {"the seal on the fourth line of a 6 x 6 sheet of QR codes",
       testpictures::encode(testpictures::qrSheet(6, 20, seal).picture, ".png"), 0,
       "barcodes in the picture, the seal taken from barcode"},
      {"35 QR codes without a seal",
       testpictures::encode(testpictures::sealAmongLabels(bytesOf("KORV label 36")), ".png"), InvalidInputFormat,
       "verifyFromBuffer: unknown input format"},
      {"no barcode", testpictures::encode(none, ".jpg"), InvalidInputFormat,
       "verifyFromBuffer: not barcode found in picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tavro tavro;
    offline(tavro);
    EXPECT_EQ(verify(tavro, c.input), c.status) << messagesOf(tavro.getLog());
    EXPECT_TRUE(logged(tavro, c.message)) << messagesOf(tavro.getLog());
    // Only successful cases are compared with the seal bytes.
    if (c.status == 0) {
      int count = 0;
      const unsigned char* raw = tavro.getData(&count);
      EXPECT_EQ(Bytes(raw, raw + count), seal);
    }
  }
}

// Of several seals in one picture the first in reading order is verified, whatever order
// zxing-cpp gives them in: lines from the top down, each from the left, a code a little lower than
// its neighbour still on its line. The log says how many, which, and where; the seal keeps it for
// the page.
TEST(TavroDecodingTest, SeveralSealsInOnePicture) {
  const Bytes first = VdsSeal().bytes();
  VdsSeal other;
  // A signature of 64 bytes of 0x11 is what tells the two seals apart in getData.
  other.signature = Bytes(64, 0x11);
  const Bytes second = other.bytes();
  const int module = 6;
  const cv::Mat a = testpictures::barcode(ZXing::BarcodeFormat::QRCode, first, module);
  const cv::Mat b = testpictures::barcode(ZXing::BarcodeFormat::QRCode, second, module);
  const cv::Mat label = testpictures::barcode(ZXing::BarcodeFormat::QRCode, testpictures::labelText(1), module);
  // zxing-cpp alone gives one of two Data Matrix seals side by side.
  const cv::Mat dmA = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, first, module);
  const cv::Mat dmB = testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, second, module);
  // w is the QR width in pixels, used to keep codes 30 pixels apart. quiet is the margin kept
  // around each drawn code, and positions are reported for the code itself, so each expected
  // corner adds it. For example, a code placed at (w + 30, 0) is reported at x w + 30 + quiet, y
  // quiet.
  const int w = a.cols, quiet = testpictures::quietModules * module;
  struct Case {
    const char* name;
    std::vector<std::pair<cv::Mat, cv::Point>> codes;
    const Bytes& taken;
    cv::Point at;  // where the taken code was placed
    int barcodes;
    const char* seals;  // their places in reading order
    int place;          // the taken one's
  };
  // In "the left one a little lower", b sits 40 pixels below a but on the same line, so
  // left-to-right order takes b, the second seal. In "a label first", the label at the top left is
  // barcode 1. The seals are then barcodes 2 and 3, and b, leftmost on the lower line, is place 2.
  const Case cases[] = {
      {"side by side", {{a, {0, 0}}, {b, {w + 30, 0}}}, first, {0, 0}, 2, "1, 2", 1},
      {"side by side, the other way round", {{b, {0, 0}}, {a, {w + 30, 0}}}, second, {0, 0}, 2, "1, 2", 1},
      {"the left one a little lower", {{a, {w + 30, 0}}, {b, {0, 40}}}, second, {0, 40}, 2, "1, 2", 1},
      {"one above, the other below and to its left", {{a, {w + 30, 0}}, {b, {0, w + 30}}}, first, {w + 30, 0}, 2,
       "1, 2", 1},
      {"a label first", {{label, {0, 0}}, {b, {0, w + 30}}, {a, {w + 30, w + 30}}}, second, {0, w + 30}, 3, "2, 3", 2},
      {"Data Matrix seals touching", {{dmA, {0, 0}}, {dmB, {dmA.cols, 0}}}, first, {0, 0}, 2, "1, 2", 1},
      {"Data Matrix seals touching, the other way round", {{dmB, {0, 0}}, {dmA, {dmB.cols, 0}}}, second, {0, 0}, 2,
       "1, 2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tavro tavro;
    offline(tavro);
    // placed() composes the codes at their offsets into one picture, which is then encoded as PNG.
    EXPECT_EQ(verify(tavro, testpictures::encode(testpictures::placed(c.codes), ".png")), 0)
        << messagesOf(tavro.getLog());
    int count = 0;
    const unsigned char* raw = tavro.getData(&count);
    EXPECT_EQ(Bytes(raw, raw + count), c.taken);
    const std::string warning = "verifyFromBuffer: the picture holds 2 seals among its " + std::to_string(c.barcodes) +
                                " barcodes, barcodes " + c.seals +
                                " in reading order (from the top down, each line from the left); the one verified is "
                                "the first, barcode " + std::to_string(c.place) + ", its top-left corner at x " +
                                std::to_string(c.at.x + quiet) + ", y " + std::to_string(c.at.y + quiet) + " pixels";
    EXPECT_TRUE(logged(tavro, warning)) << warning << "\n" << messagesOf(tavro.getLog());
    // With several seals only the warning line is written, not the single-seal info line.
    EXPECT_FALSE(logged(tavro, "barcodes in the picture")) << "one line for several seals";
    // pictureSeals keeps the number of seals, the taken one's place among all barcodes, and its
    // corner.
    EXPECT_EQ(tavro.pictureSeals.count, 2);
    EXPECT_EQ(tavro.pictureSeals.place, c.place);
    EXPECT_EQ(tavro.pictureSeals.left, c.at.x + quiet);
    EXPECT_EQ(tavro.pictureSeals.top, c.at.y + quiet);
  }
  // One seal among labels: nothing told of several seals, and a later verification forgets it.
  Tavro tavro;
  offline(tavro);
  ASSERT_EQ(verify(tavro, testpictures::encode(testpictures::placed({{label, {0, 0}}, {a, {w + 30, 0}}}), ".png")), 0);
  // No log line mentions "seals" when just one seal is among the barcodes.
  EXPECT_FALSE(logged(tavro, "seals")) << messagesOf(tavro.getLog());
  const std::string info = "verifyFromBuffer: 2 barcodes in the picture, the seal taken from barcode 2 in reading "
                           "order (from the top down, each line from the left), its top-left corner at x " +
                           std::to_string(w + 30 + quiet) + ", y " + std::to_string(quiet) + " pixels";
  EXPECT_TRUE(logged(tavro, info)) << info << "\n" << messagesOf(tavro.getLog());
  // The count is 1 and the place is 2, since the label on the left comes first in reading order.
  EXPECT_EQ(tavro.pictureSeals.count, 1);
  EXPECT_EQ(tavro.pictureSeals.place, 2);
  // Verifying plain bytes afterwards resets pictureSeals to zero, so no picture place from the
  // earlier verification remains.
  ASSERT_EQ(verify(tavro, first), 0);
  EXPECT_EQ(tavro.pictureSeals.count, 0);
  EXPECT_EQ(tavro.pictureSeals.place, 0);
}

TEST(TavroDecodingTest, HugeDeclaredPictureIsRefusedFast) {
  // A PNG header declaring 30000 x 30000 pixels, followed by nothing worth decoding.
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  // Width then height, each written big-endian as four bytes by shifting 24, 16, 8 and 0 bits, as
  // PNG stores them.
  for (uint32_t v : {30000u, 30000u})
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<unsigned char>(v >> shift));
  // Bit depth 8, colour type 0, and zero compression, filter and interlace bytes, then four zero
  // bytes in the chunk's checksum position.
  png.insert(png.end(), {8, 0, 0, 0, 0, 0, 0, 0, 0});
  // Only 64 zero bytes follow, with no image data, so the refusal has to come from the declared
  // 30000 x 30000 = 900,000,000 pixels.
  png.resize(png.size() + 64, 0);
  Tavro seal;
  EXPECT_EQ(verify(seal, png), InvalidInputFormat);
  EXPECT_TRUE(logged(seal, "too large")) << messagesOf(seal.getLog());
}

// A picture refused before decoding says why, naming what its header declares; bytes that are
// no picture are read as the seal's own; a picture that the barcode library fails on is one
// without a readable barcode. Each ends the verification with -8009 and the record unset.
TEST(TavroDecodingTest, PicturesThatCannotBeReadSayWhy) {
  struct Case {
    std::string name;
    Bytes input;
    std::string message;
  };
  // The expected text includes the message of the exception thrown inside the reader, a range
  // check from std::vector::at in libstdc++, carried into the log.
  std::vector<Case> cases = {
      {"a picture the barcode library throws on", testpictures::aztecDetectorThrows(),
       "verifyFromBuffer: the barcode reader failed on the picture (vector::_M_range_check"},
  };
  // Each hostile picture brings its own expected message. An empty one means the bytes are read as
  // seal data, which no marker matches.
  for (auto& c : testpictures::hostilePictures())
    cases.push_back({c.name, c.bytes, c.message.empty() ? "verifyFromBuffer: unknown input format" : c.message});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tavro seal;
    offline(seal);
    VerificationResult result = korvTest::unsetRecord();
    // Only vdsSignatureVerified is moved off the unset value, so its return to -1 is what shows
    // the record was written.
    result.vdsSignatureVerified = 5;
    EXPECT_EQ(verify(seal, c.input, &result), InvalidInputFormat);
    EXPECT_TRUE(logged(seal, c.message)) << messagesOf(seal.getLog());
    EXPECT_EQ(result.vdsSignatureVerified, -1);
  }
}

TEST(TavroDecodingTest, RealPicturesGiveTheBytesOfTheirTexts) {
  // When the real data folder cannot be opened, the test is skipped, not failed.
  const std::string dir = korvTest::realDataFolder() + "/2ddoc-pictures";
  DIR* folder = opendir(dir.c_str());
  if (folder == nullptr) GTEST_SKIP() << "real data folder absent: " << dir;
  std::vector<std::string> pictures;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    // Only names ending in ".png" and longer than that suffix are taken; the .txt file beside each
    // gives the expected bytes.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) pictures.push_back(name);
  }
  closedir(folder);
  ASSERT_FALSE(pictures.empty());
  for (const std::string& name : pictures) {
    SCOPED_TRACE(name);
    std::ifstream pictureFile(dir + "/" + name, std::ios::binary);
    const Bytes picture((std::istreambuf_iterator<char>(pictureFile)), std::istreambuf_iterator<char>());
    std::ifstream textFile(dir + "/" + name.substr(0, name.size() - 4) + ".txt", std::ios::binary);
    Bytes expected((std::istreambuf_iterator<char>(textFile)), std::istreambuf_iterator<char>());
    // Some of the texts end with the line feed of a text file, which the barcode does not carry.
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    Tavro seal;
    // Signature and governance are off but, unlike offline(), no manifest is set. What is checked
    // is the bytes that getData returns, not the status.
    seal.setVerifiesSignature(false);
    seal.setVerifiesGovernance(false);
    verify(seal, picture);
    int count = 0;
    const unsigned char* raw = seal.getData(&count);
    EXPECT_EQ(Bytes(raw, raw + count), expected);
  }
}
