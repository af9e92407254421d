// The signature side of 2D-Doc seals: published seals, and the kit's French and Tunisian seals
// checked end to end through the seal object (national TSL and certificate folder served by
// the resource callback).
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Tavro.h"
#include "core/TwoDDocDecoding.h"
#include "core/tests/RealData.h"
#include "core/tests/TwoDDocFieldText.h"
#include "image/tests/TestPictures.h"
#include "trust/Certificate.h"
#include "trust/CertificationChain.h"
#include "trust/SignatureVerification.h"
#include "trust/tests/KitListener.h"
#include "trust/tests/SealKit.h"

using korvTavroCpp::Tavro;
using korvTavroCpp::VerificationResult;

namespace {

const char kUnitSeparator = '\x1F';
const std::vector<int> kUnset = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<unsigned char> sha256(const std::string& data) {
  std::vector<unsigned char> digest(32);
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), digest.data(), &n, EVP_sha256(), nullptr);
  return digest;
}

// A seal object that checks signatures, with the kit served through its resource callback: the
// national 2D-Doc TSL address gives the kit's national TSL, the Tunisian certificate folder the
// kit's folder, every kit address its kit file.
struct KitSeal {
  Tavro* tavro = new Tavro();
  korvTest::KitServer server;
  VerificationResult record = korvTest::unsetRecord();

  explicit KitSeal(bool governance) {
    tavro->setVerifiesSignature(true);
    tavro->setVerifiesGovernance(governance);
    server.attach(*tavro);
    server.serveTwoDDocKit();
  }
  ~KitSeal() { tavro->decrementReferenceCount(); }
  KitSeal(const KitSeal&) = delete;
  KitSeal& operator=(const KitSeal&) = delete;

  int verify(const std::string& text) { return tavro->verifyFromString(text.c_str(), &record); }
  int verify(const std::vector<unsigned char>& bytes) {
    return tavro->verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record);
  }
  std::string field(const char* id) const { return fieldText(tavro->payload->get(id)); }
  std::string log() { return korvTest::logText(*tavro); }
};

// The text with one character of its signed part (before the unit separator) replaced.
std::string changedAt(std::string text, size_t position, char replacement) {
  EXPECT_LT(position, text.find(kUnitSeparator));
  EXPECT_NE(text[position], replacement);
  text[position] = replacement;
  return text;
}

// The C40 codewords of a text of basic-set characters (space, digits, capitals), shift 1
// controls and shift 2 punctuation. A last lone value goes out in ASCII after an unlatch, a
// last pair is completed with a shift value; the segment always ends with the unlatch (254).
std::vector<unsigned char> c40Codewords(const std::string& text) {
  static const std::string punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
  std::vector<int> values;
  for (const char ch : text) {
    if (ch == ' ') {
      values.push_back(3);
    } else if (ch >= '0' && ch <= '9') {
      values.push_back(ch - '0' + 4);
    } else if (ch >= 'A' && ch <= 'Z') {
      values.push_back(ch - 'A' + 14);
    } else if (static_cast<unsigned char>(ch) < 32) {
      values.push_back(0);
      values.push_back(ch);
    } else {
      const size_t at = punctuation.find(ch);
      EXPECT_NE(at, std::string::npos) << "no C40 value for " << ch;
      values.push_back(1);
      values.push_back(static_cast<int>(at));
    }
  }
  int asciiTail = -1;
  if (values.size() % 3 == 1) {
    EXPECT_GE(values.back(), 3) << "a lone last value must be a basic-set character";
    asciiTail = static_cast<unsigned char>(text.back()) + 1;
    values.pop_back();
  } else if (values.size() % 3 == 2) {
    values.push_back(0);
  }
  std::vector<unsigned char> out;
  for (size_t i = 0; i < values.size(); i += 3) {
    const int v = 1600 * values[i] + 40 * values[i + 1] + values[i + 2] + 1;
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v & 0xFF));
  }
  out.push_back(254);
  if (asciiTail >= 0) out.push_back(static_cast<unsigned char>(asciiTail));
  return out;
}

// The DataMatrix codewords of a 2D-Doc: 0xE6, the C40 text, 0xE7, then the Base 256 part (its
// length, then the signature) randomised with the 255-state algorithm at its symbol positions.
std::vector<unsigned char> dataMatrixBytes(const std::string& text, const std::vector<unsigned char>& signature) {
  std::vector<unsigned char> bytes = {0xE6};
  const std::vector<unsigned char> c40 = c40Codewords(text);
  bytes.insert(bytes.end(), c40.begin(), c40.end());
  bytes.push_back(0xE7);
  std::vector<unsigned char> part = {static_cast<unsigned char>(signature.size())};
  part.insert(part.end(), signature.begin(), signature.end());
  for (const unsigned char value : part) {
    const long long k = static_cast<long long>(bytes.size()) + 1;  // 1-based symbol position
    bytes.push_back(static_cast<unsigned char>((value + (149 * k) % 255 + 1) & 0xFF));
  }
  return bytes;
}

// A version 4 French seal text of the kit's provider FRKT for the certificate identifier.
std::string frenchSealText(const std::string& certificateId) {
  return "DC04FRKT" + certificateId +
         "23AA23ACL101FR"
         "L0MARTIN\x1D"
         "L1ALICE-MARIE\x1D"
         "L201011951";
}

// SHA-256 of a kit file's bytes, as the pin gives it.
std::string kitSha256(const std::string& name) {
  std::vector<unsigned char> bytes = kit::bytes(name);
  return korvTavroCpp::computeSha256(bytes);
}

}  // namespace

// Seals signed with the published FR00/0001 test key: the check is skipped, nothing is
// fetched and every value stays -1, whatever the seal's form.
TEST(Tavro2dDocSignature, PublishedTestKeySealsAreNeverVerified) {
  const std::string folder = korvTest::realDataFolder();
  if (folder.empty()) GTEST_SKIP() << "real seals not present (shared/realdata beside the project)";
  const char* const files[] = {"2ddoc-text/specimen-v3-a.txt",        "2ddoc-text/specimen-v3-b.txt",
                               "2ddoc-text/vaccination-certificate.txt", "2ddoc-pictures/barcode_c40_v2.txt",
                               "2ddoc-pictures/barcode_c40_v3.txt",   "2ddoc-pictures/barcode_c40_v4.txt",
                               "2ddoc-pictures/barcode_c40_mrz_v3.txt"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string text = readFile(folder + "/" + file);
    ASSERT_FALSE(text.empty());
    for (const bool governance : {false, true}) {
      SCOPED_TRACE(governance ? "governance on" : "governance off");
      KitSeal seal(governance);
      EXPECT_EQ(seal.verify(text), 0) << seal.log();
      EXPECT_EQ(seal.tavro->header.certificateAuthorityReference, "FR00");
      EXPECT_EQ(korvTest::values(seal.record), kUnset) << seal.log();
      EXPECT_TRUE(korvTest::logHas(*seal.tavro, 0, "SignatureVerification.verify: skip because 2d-doc FR00 certificate AC"))
          << seal.log();
      EXPECT_TRUE(seal.server.requested.empty());
    }
  }
}

// Published FR03 seals: located, digested and checked as the verification does, their
// signatures verify with the AV01 or AHP1 certificate of their header and fail once one
// character of the signed text changes.
TEST(Tavro2dDocSignature, PublishedFr03SealsVerifyWithTheirCertificates) {
  const std::string folder = korvTest::realDataFolder();
  if (folder.empty()) GTEST_SKIP() << "real seals not present (shared/realdata beside the project)";
  struct Case {
    const char* file;
    const char* certificate;
  };
  const Case cases[] = {{"vaccine-valid.txt", "FR03_AV01.der"},
                        {"vaccine-invalid-cycle.txt", "FR03_AV01.der"},
                        {"vaccine-invalid-test.txt", "FR03_AHP1.der"}};
  std::vector<unsigned char> caBytes;
  {
    const std::string der = readFile(folder + "/2ddoc-text/FR03.der");
    caBytes.assign(der.begin(), der.end());
  }
  korvTavroCpp::Certificate ca;
  ASSERT_TRUE(ca.load(caBytes));

  // The signature check's result for a seal text: 0 verified.
  auto check = [](const std::string& text, korvTavroCpp::Certificate& certificate, int& size) {
    Tavro* tavro = new Tavro();
    tavro->setVerifiesSignature(false);
    VerificationResult record;
    int verified = 100;
    if (tavro->verifyFromString(text.c_str(), &record) == 0) {
      const Tavro2ddoc::SignatureParts parts =
          Tavro2ddoc::locateSignature(tavro->header.documentIssuingCountry, tavro->sealData,
                                      tavro->header.payloadOffset, tavro->secondPart, nullptr);
      if (parts.outcome == Tavro2ddoc::SignatureParts::Located) {
        size = static_cast<int>(parts.signature.size());
        std::vector<unsigned char> digest;
        korvTavroCpp::SignatureVerification::computeMessageDigest(
            parts.signedData.data(), static_cast<int>(parts.signedData.size()), size, digest, 0);
        verified = certificate.verifySignature(digest, parts.signature.data(), size, size, false);
      }
    }
    tavro->decrementReferenceCount();
    return verified;
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = readFile(folder + "/2ddoc-text/" + c.file);
    ASSERT_FALSE(text.empty());
    const std::string der = readFile(folder + "/2ddoc-text/" + c.certificate);
    std::vector<unsigned char> bytes(der.begin(), der.end());
    korvTavroCpp::Certificate certificate;
    ASSERT_TRUE(certificate.load(bytes));
    EXPECT_EQ(certificate.getIssuerCN(), ca.getSubjectCN());
    EXPECT_TRUE(certificate.verify(&ca));

    // The header names the certificate, and the seal was signed inside its validity.
    Tavro* tavro = new Tavro();
    tavro->setVerifiesSignature(false);
    VerificationResult record;
    ASSERT_EQ(tavro->verifyFromString(text.c_str(), &record), 0);
    EXPECT_EQ(tavro->header.certificateAuthorityReference, "FR03");
    EXPECT_EQ(std::string("FR03_") + tavro->header.certificateIdentifier + ".der", c.certificate);
    EXPECT_EQ(certificate.checkTimes(tavro->header.signatureDate, nullptr), 0);
    tavro->decrementReferenceCount();

    int size = 0;
    EXPECT_EQ(check(text, certificate, size), 0);
    EXPECT_EQ(size, 64);
    EXPECT_EQ(size, certificate.computeSignatureSize());
    // One character of the header's issuing date, then the last but one of the payload: the
    // seal still decodes, and its signature no longer verifies.
    for (const size_t at : {static_cast<size_t>(13), text.find(kUnitSeparator) - 2}) {
      SCOPED_TRACE(at);
      const char was = text[at];
      const bool hexDigit = (was >= '0' && was <= '9') || (was >= 'A' && was <= 'F');
      const char now = hexDigit ? (was == '1' ? '2' : '1') : (was == 'X' ? 'Y' : 'X');
      EXPECT_EQ(check(changedAt(text, at, now), certificate, size), 1);
    }
  }
}

// The kit's French seals of versions 2, 3 and 4 through the whole French path: national TSL
// (signed under an authority the CA directory does not hold), CA by trade name, signer
// certificate from the information address, chain, validity and signature.
TEST(Tavro2dDocSignature, FrenchKitSealsEndToEnd) {
  korvTest::KitDirectory directory;
  const std::string usage = "SignatureVerification.verify: use hashing algorithm";
  struct Case {
    const char* name;
    const char* file;
    bool governance;
    std::vector<std::pair<size_t, char>> changes;  // signed characters changed
    std::vector<int> record;
    std::vector<std::pair<const char*, const char*>> fields;
  };
  const Case cases[] = {
      {"version 2", "seal-v2.txt", true, {}, {1, 1, -1, 1, -1, 1, 1, -1, -1},
       {{"10", "S:MME/ALICE/MARTIN"}, {"22", "S:1 RUE DES ESSAIS"}, {"24", "I:75001"}, {"26", "S:France"}}},
      {"version 3", "seal-v3.txt", true, {}, {1, 1, -1, 1, -1, 1, 1, -1, -1},
       {{"B1", "S:ALICE"}, {"B2", "S:MARTIN"}, {"B7", "D:1973-07-12"}}},
      {"version 4", "seal-v4.txt", true, {}, {1, 1, -1, 1, -1, 1, 1, -1, -1},
       {{"L0", "S:MARTIN"}, {"L1", "S:ALICE"}, {"L2", "D:1951-01-01"}, {"L3", "S:COVID-19"}}},
      {"version 4, governance off", "seal-v4.txt", false, {}, {1, -1, -1, -1, -1, 1, 1, -1, -1},
       {{"L0", "S:MARTIN"}}},
      {"version 4, one payload character changed", "seal-v4.txt", true, {{28, 'N'}},
       {1, 1, -1, 1, -1, 1, 0, -1, -1}, {{"L0", "S:NARTIN"}}},
      {"version 2, one payload character changed", "seal-v2.txt", false, {{28, 'E'}},
       {1, -1, -1, -1, -1, 1, 0, -1, -1}, {{"10", "S:MME/ELICE/MARTIN"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = kit::text(std::string("2ddoc/") + c.file);
    ASSERT_FALSE(text.empty());
    for (const auto& change : c.changes) text = changedAt(text, change.first, change.second);
    KitSeal seal(c.governance);
    seal.tavro->setTslUrl("http://elsewhere.invalid/tsl.xml");
    EXPECT_EQ(seal.verify(text), 0) << seal.log();
    EXPECT_EQ(korvTest::values(seal.record), c.record) << seal.log();
    for (const auto& f : c.fields) EXPECT_EQ(seal.field(f.first), f.second) << f.first;
    EXPECT_TRUE(seal.server.wasRequested(korvTavroCpp::french2dDocTslUrl));
    EXPECT_FALSE(seal.server.wasRequested("http://elsewhere.invalid/tsl.xml"));
    EXPECT_TRUE(seal.server.wasRequested(kit::baseUrl() + "/2ddoc/?name=FK01"));
    EXPECT_EQ(seal.tavro->tslUrl(), korvTavroCpp::french2dDocTslUrl);
    EXPECT_TRUE(korvTest::logHas(*seal.tavro, 0, usage + " SHA256")) << seal.log();
    EXPECT_EQ(seal.tavro->certificateInformation->subjectCommonName, "FK01");
    EXPECT_EQ(seal.tavro->certificateInformation->issuerCommonName, "KORV 2D-Doc CA FRKT");
    // The national list's signer chains to a root outside the CA directory: accepted, with a warning.
    EXPECT_EQ(korvTest::logHas(*seal.tavro, 0, "verifyXmlSignature: the signer's chain may end at any verified root."),
              c.governance)
        << seal.log();
    if (!c.changes.empty()) {
      EXPECT_TRUE(korvTest::logHas(*seal.tavro, korvTavroCpp::InvalidSignature,
                                   "SignatureVerification.verify: signature verification error"))
          << seal.log();
    }
  }
}

// A signer whose chain does not hold the CA certificate the national TSL gives is not trusted,
// and its signature is not checked.
TEST(Tavro2dDocSignature, FrenchSignerOutsideTheListedCa) {
  korvTest::KitDirectory directory;
  KitSeal seal(true);
  EXPECT_EQ(seal.verify(kit::text("2ddoc/seal-v4-outside-ca.txt")), 0) << seal.log();
  EXPECT_EQ(korvTest::values(seal.record), (std::vector<int>{0, 1, -1, 1, -1, -1, -1, -1, -1})) << seal.log();
  EXPECT_TRUE(korvTest::logHas(*seal.tavro, korvTavroCpp::InvalidCertificationChain,
                               "does not hold the trust list's CA certificate"))
      << seal.log();
  EXPECT_EQ(seal.field("L0"), "S:MARTIN");
}

// The kit's Tunisian seal: hexadecimal elements, base64 DER signature, certificates from the
// Tunisian folder, the CA trusted as its https address serves it, or by the pin when one is set.
TEST(Tavro2dDocSignature, TunisianKitSealEndToEnd) {
  const std::string caSha = kitSha256("2ddoc/tn-ca.der");
  std::string caShaUpper = caSha;
  for (char& ch : caShaUpper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const char* const unpinned = "verifyTunisian2dDoc: the Tunisian CA is trusted as served by its https address, without a pin.";
  struct Case {
    const char* name;
    std::string pin;
    size_t changeAt;  // 0: unchanged
    std::vector<int> record;
    const char* field00;
  };
  const Case cases[] = {
      {"no pin", "", 0, {1, -1, -1, -1, -1, 1, 1, -1, -1}, "S:ABC"},
      {"pinned", caSha, 0, {1, -1, -1, -1, -1, 1, 1, -1, -1}, "S:ABC"},
      {"pinned in upper case", caShaUpper, 0, {1, -1, -1, -1, -1, 1, 1, -1, -1}, "S:ABC"},
      // "303003414243": the last digit of the hexadecimal 'C' (43 -> 44) gives "ABD".
      {"one character changed", caSha, 37, {1, -1, -1, -1, -1, 1, 0, -1, -1}, "S:ABD"},
      {"CA not the pinned one", kitSha256("int.der"), 0,
       {0, -1, -1, -1, -1, -1, -1, -1, -1}, "S:ABC"},
  };
  const std::string original = kit::text("2ddoc/seal-tn.txt");
  ASSERT_FALSE(original.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::KitDirectory directory;
    korvTavroCpp::CaDirectory settings = korvTavroCpp::caDirectory();
    settings.tunisianCaSha256 = c.pin;
    korvTavroCpp::setCaDirectoryOverride(settings);
    const std::string text = c.changeAt == 0 ? original : changedAt(original, c.changeAt, '4');
    KitSeal seal(false);
    EXPECT_EQ(seal.verify(text), 0) << seal.log();
    EXPECT_EQ(seal.tavro->header.documentIssuingCountry, "TN");
    EXPECT_EQ(korvTest::values(seal.record), c.record) << seal.log();
    EXPECT_EQ(seal.field("00"), c.field00);
    EXPECT_EQ(seal.field("0D"), "D:2023-12-31");
    EXPECT_EQ(korvTest::logHas(*seal.tavro, 0, unpinned), c.pin.empty()) << seal.log();
    EXPECT_EQ(korvTest::logHas(*seal.tavro, korvTavroCpp::InvalidCertificationChain, "does not match the pin"),
              c.record[0] == 0)
        << seal.log();
    EXPECT_TRUE(seal.server.wasRequested(korvTavroCpp::tunisianCertificateFolder() + "TN01.pem"));
    EXPECT_EQ(seal.server.wasRequested(korvTavroCpp::tunisianCertificateFolder() + "TK01.pem"), c.record[0] == 1);
  }
}

// A 2D-Doc as DataMatrix codewords: C40 text, then the signature as a Base 256 part. The
// signature covers the whole text.
TEST(Tavro2dDocSignature, DataMatrixC40AndBase256Form) {
  korvTest::KitDirectory directory;
  const std::string text = frenchSealText("FK01");
  const std::vector<unsigned char> signature = korvTest::signDigest("2ddoc/FK01", sha256(text), 32);
  ASSERT_EQ(signature.size(), 64u);
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> record;
    const char* l1;
  };
  std::string changed = text;
  changed[29] = 'B';  // MARTIN -> MBRTIN
  const Case cases[] = {
      {"signed text", text, {1, 1, -1, 1, -1, 1, 1, -1, -1}, "S:ALICE-MARIE"},
      {"one character changed", changed, {1, 1, -1, 1, -1, 1, 0, -1, -1}, "S:ALICE-MARIE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitSeal seal(true);
    const std::vector<unsigned char> bytes = dataMatrixBytes(c.text, signature);
    EXPECT_EQ(seal.verify(bytes), 0) << seal.log();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(seal.tavro->sealData.data(0)),
                          static_cast<size_t>(seal.tavro->sealData.size())),
              c.text);
    EXPECT_EQ(seal.tavro->secondPart.size(), 64);
    EXPECT_TRUE(korvTest::logHas(*seal.tavro, 0, "Tavro.verify2DDoc: signature size is 64 bytes")) << seal.log();
    EXPECT_EQ(korvTest::values(seal.record), c.record) << seal.log();
    EXPECT_EQ(seal.field("L1"), c.l1);
    EXPECT_EQ(seal.field("L2"), "D:1951-01-01");
  }
  // The text is 62 C40 values; these tails end the segment with a completed pair, with full
  // triplets and with a lone value in ASCII.
  for (const std::string& tail : {std::string(""), std::string("L3XY"), std::string("L3XYZ")}) {
    SCOPED_TRACE("tail '" + tail + "'");
    const std::string longer = text + tail;
    const std::vector<unsigned char> sig = korvTest::signDigest("2ddoc/FK01", sha256(longer), 32);
    KitSeal seal(false);
    EXPECT_EQ(seal.verify(dataMatrixBytes(longer, sig)), 0) << seal.log();
    EXPECT_EQ(seal.record.vdsSignatureVerified, 1) << seal.log();
  }
}

// A French seal whose signature is its last 64 bytes, with no unit separator: every check is Ok
// and the payload ends where the signed bytes end, after a last value of variable or of fixed
// length, from the text and from a DataMatrix picture, with the signature check and without it.
// A signature may hold the byte 0x1F, which is then no separator.
TEST(Tavro2dDocSignature, LastSixtyFourBytesAreTheSignatureNotThePayload) {
  korvTest::KitDirectory directory;
  const std::string header = "DC04FRKTFK0123AA23ACL101FR";
  struct Case {
    const char* name;
    std::string text;  // the signed text
    bool separatorByte;  // the signature holds a 0x1F byte
    std::vector<std::pair<const char*, const char*>> fields;
  };
  const Case cases[] = {
      {"variable-length last value", header + "L0MARTIN\x1DL1ALICE", false, {{"L0", "S:MARTIN"}, {"L1", "S:ALICE"}}},
      {"fixed-length last value", header + "L0MARTIN\x1D" "1C31122023", false,
       {{"L0", "S:MARTIN"}, {"1C", "D:2023-12-31"}}},
      {"a 0x1F byte in the signature", header + "L0MARTIN\x1DL1ALICE", true, {{"L0", "S:MARTIN"}, {"L1", "S:ALICE"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ECDSA signatures differ each time: signed again until the signature is of the case's kind.
    std::vector<unsigned char> signature;
    for (int attempt = 0; attempt < 1000; ++attempt) {
      signature = korvTest::signDigest("2ddoc/FK01", sha256(c.text), 32);
      if ((std::count(signature.begin(), signature.end(), 0x1F) > 0) == c.separatorByte) break;
    }
    ASSERT_EQ(signature.size(), 64u);
    ASSERT_EQ(std::count(signature.begin(), signature.end(), 0x1F) > 0, c.separatorByte);
    std::vector<unsigned char> bytes(c.text.begin(), c.text.end());
    bytes.insert(bytes.end(), signature.begin(), signature.end());
    const std::vector<unsigned char> picture =
        testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, bytes), ".png");
    for (const bool fromPicture : {false, true}) {
      for (const bool checked : {true, false}) {
        SCOPED_TRACE(std::string(fromPicture ? "picture" : "text") + (checked ? "" : ", signature not checked"));
        KitSeal seal(true);
        seal.tavro->setVerifiesSignature(checked);
        EXPECT_EQ(seal.verify(fromPicture ? picture : bytes), 0) << seal.log();
        EXPECT_EQ(seal.tavro->sealData.size(), static_cast<int>(bytes.size()));
        if (checked) {
          EXPECT_EQ(korvTest::values(seal.record), (std::vector<int>{1, 1, -1, 1, -1, 1, 1, -1, -1})) << seal.log();
        }
        EXPECT_EQ(seal.tavro->payload->getCount(), static_cast<int>(c.fields.size()));
        for (const auto& f : c.fields) EXPECT_EQ(seal.field(f.first), f.second) << f.first;
      }
    }
  }
}

// A raw signature may hold a 0x1F and end in a byte that a file or a copy adds behind a text (a
// blank, a line end, a tab, a NUL): the seal keeps that byte, from a file, a text and a picture,
// with the signature check and without it; a line end appended behind it fails the check. A seal
// whose signature text follows its US still verifies with a line end behind it.
TEST(Tavro2dDocSignature, RawSignatureEndingInAFillerByteIsReadWhole) {
  korvTest::KitDirectory directory;
  const std::string kitSeal = kit::text("2ddoc/seal-v4.txt");
  const size_t separator = kitSeal.find(kUnitSeparator);
  ASSERT_NE(separator, std::string::npos);
  const std::string text = kitSeal.substr(0, separator);
  const std::vector<int> allOk = {1, 1, -1, 1, -1, 1, 1, -1, -1};
  auto expectSigned = [&](KitSeal& seal, bool checked) {
    if (checked) {
      EXPECT_EQ(korvTest::values(seal.record), allOk) << seal.log();
    }
    for (const int value : korvTest::values(seal.record)) EXPECT_NE(value, 0) << seal.log();
    EXPECT_EQ(seal.tavro->payload->getCount(), 4);
    EXPECT_EQ(seal.field("L1"), "S:ALICE");
    EXPECT_EQ(seal.field("L3"), "S:COVID-19");
  };

  // ECDSA signatures differ each time: signed again until each filler byte ends one that holds a
  // 0x1F and no NUL before its last byte (so that a C string carries the whole of it).
  const std::string fillers(" \n\r\t\0", 5);
  std::map<char, std::vector<unsigned char>> signatures;
  const std::vector<unsigned char> digest = sha256(text);
  for (int attempt = 0; attempt < 100000 && signatures.size() < fillers.size(); ++attempt) {
    std::vector<unsigned char> signature = korvTest::signDigest("2ddoc/FK01", digest, 32);
    ASSERT_EQ(signature.size(), 64u);
    const auto last = signature.end() - 1;
    if (fillers.find(static_cast<char>(*last)) != std::string::npos &&
        std::find(signature.begin(), last, 0x1F) != last && std::find(signature.begin(), last, 0) == last) {
      signatures.emplace(static_cast<char>(*last), signature);
    }
  }
  for (const char filler : fillers) {
    SCOPED_TRACE("signature ending in byte " + std::to_string(static_cast<int>(filler)));
    ASSERT_EQ(signatures.count(filler), 1u);
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.insert(bytes.end(), signatures[filler].begin(), signatures[filler].end());
    const std::vector<unsigned char> picture =
        testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, bytes), ".png");
    enum Form { File, Text, Picture };
    for (const Form form : {File, Text, Picture}) {
      // A C string ends at its NUL: a seal ending in one is given as bytes only.
      if (form == Text && filler == '\0') continue;
      for (const bool checked : {true, false}) {
        SCOPED_TRACE(std::string(form == File ? "file" : form == Text ? "text" : "picture") +
                     (checked ? "" : ", signature not checked"));
        KitSeal seal(true);
        seal.tavro->setVerifiesSignature(checked);
        const int status = form == File   ? seal.verify(bytes)
                           : form == Text ? seal.verify(std::string(bytes.begin(), bytes.end()))
                                          : seal.verify(picture);
        EXPECT_EQ(status, 0) << seal.log();
        EXPECT_EQ(seal.tavro->sealData.size(), static_cast<int>(bytes.size()));
        expectSigned(seal, checked);
      }
    }
    // Bytes appended behind a raw signature are not told from it: the text must be given as signed.
    KitSeal appended(true);
    std::vector<unsigned char> withLineEnd = bytes;
    withLineEnd.push_back('\n');
    EXPECT_EQ(appended.verify(withLineEnd), 0) << appended.log();
    EXPECT_EQ(appended.record.vdsSignatureVerified, 0) << appended.log();
  }
  for (const char* lineEnd : {"\n", "\r\n", " \t\n"}) {
    SCOPED_TRACE("signature text with a line end behind it");
    KitSeal seal(true);
    EXPECT_EQ(seal.verify(kitSeal + lineEnd), 0) << seal.log();
    EXPECT_EQ(seal.tavro->sealData.size(), static_cast<int>(kitSeal.size()));
    expectSigned(seal, true);
  }
}

namespace {

// Serves kit files at the national TSL's address in turn, one per request (the last one again
// after the end), recording whether each request asked to bypass the caches; the kit serves the
// rest.
struct NationalListSequence {
  korvTest::KitServer kit;
  std::vector<std::string> files;
  std::vector<bool> refreshes;

  static int serve(void* user, korvTavroCpp::korvTavroResourceCallbackArgs* handle) {
    auto* self = static_cast<NationalListSequence*>(user);
    korvTavroCpp::ResourceCallbackArgs& args = *handle->object;
    if (args.uri != korvTavroCpp::french2dDocTslUrl) return korvTest::KitServer::serve(&self->kit, handle);
    bool refresh = false;
    args.getRequiresUpdate(&refresh);
    self->refreshes.push_back(refresh);
    const std::vector<unsigned char> bytes =
        kit::bytes(self->files[std::min(self->refreshes.size(), self->files.size()) - 1]);
    return args.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
  }
};

}  // namespace

// The national 2D-Doc TSL is as fresh as the other lists: past its next update it is fetched once
// more past every cache, and still past (or closed) it names nothing that is used. With
// governance off it is used as it is, without a second fetch.
TEST(Tavro2dDocSignature, NationalListFreshness) {
  korvTest::KitDirectory directory;
  const std::vector<int> accepted = {1, 1, -1, 1, -1, 1, 1, -1, -1};
  const std::vector<int> refused = {-1, 0, -1, 0, -1, -1, -1, -1, -1};
  const std::vector<int> unchecked = {1, -1, -1, -1, -1, 1, 1, -1, -1};
  const std::string failed = std::string("verify: '") + korvTavroCpp::french2dDocTslUrl +
                             "' failed its governance check; nothing it names is used.";
  struct Case {
    const char* name;
    std::vector<std::string> files;  // served in turn at the national TSL's address
    bool governance;
    std::vector<bool> refreshes;
    std::vector<int> record;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"stale, then stale again", {"2ddoc/tsl-stale.xml"}, true, {false, true}, refused,
       korvTavroCpp::RevocationInfoValidityPeriod,
       std::string("verifyTslSignature: the list '") + korvTavroCpp::french2dDocTslUrl +
           "' is not up to date (next update 2020-01-01T00:00:00Z, now "},
      {"stale, then stale again: nothing it names is used", {"2ddoc/tsl-stale.xml"}, true, {false, true}, refused,
       korvTavroCpp::UnableToVerifyCertificateChain, failed},
      {"stale, then a later edition", {"2ddoc/tsl-stale.xml", "2ddoc/tsl-seq2.xml"}, true, {false, true}, accepted, 0,
       std::string("SignatureVerification.verify: '") + korvTavroCpp::french2dDocTslUrl +
           "' is past its next update (2020-01-01T00:00:00Z), fetched again."},
      {"fresh", {"2ddoc/tsl.xml"}, true, {false}, accepted, 0, "SignatureVerification.verify: use hashing algorithm"},
      {"closed, then closed again", {"2ddoc/tsl-closed.xml"}, true, {false, true}, refused,
       korvTavroCpp::RevocationInfoValidityPeriod,
       std::string("verifyTslSignature: the list '") + korvTavroCpp::french2dDocTslUrl +
           "' is closed (no next update)."},
      {"no next update", {"2ddoc/tsl-no-next-update.xml"}, true, {false}, accepted, 0,
       "verifyTslSignature: the list gives no next update; its freshness is not known."},
      {"stale, governance off", {"2ddoc/tsl-stale.xml"}, false, {false}, unchecked, 0,
       "SignatureVerification.verify: use hashing algorithm"},
      {"closed, governance off", {"2ddoc/tsl-closed.xml"}, false, {false}, unchecked, 0,
       "SignatureVerification.verify: use hashing algorithm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NationalListSequence server;
    server.files = c.files;
    Tavro seal;
    seal.setVerifiesGovernance(c.governance);
    seal.setExternalResourceCallback(&NationalListSequence::serve, &server);
    VerificationResult record = korvTest::unsetRecord();
    EXPECT_EQ(0, seal.verifyFromString(kit::text("2ddoc/seal-v4.txt").c_str(), &record)) << korvTest::logText(seal);
    EXPECT_EQ(c.record, korvTest::values(record)) << korvTest::logText(seal);
    EXPECT_EQ(c.refreshes, server.refreshes);
    EXPECT_TRUE(korvTest::logHas(seal, c.code, c.message)) << korvTest::logText(seal);
    EXPECT_EQ(c.record[0] == 1, server.kit.wasRequested(kit::baseUrl() + "/2ddoc/?name=FK01"));
    EXPECT_EQ(fieldText(seal.payload->get("L0")), "S:MARTIN");
  }
}

// A national TSL edited after signing to name the attacker's CA, with a seal made with the
// attacker's key: with governance on nothing it names is fetched (the kit's server listening on
// the kit's port sees no request) and no seal check reads Ok, while the payload is still decoded.
// With governance off the caller uses the list unchecked, as before.
TEST(Tavro2dDocSignature, ForgedNationalListNamesNothingUsed) {
  korvTest::KitDirectory directory;
  const std::string text = frenchSealText("KT01");
  const std::vector<unsigned char> signature = korvTest::signDigest("evil-signer", sha256(text), 32);
  ASSERT_EQ(signature.size(), 64u);
  const std::string base = kit::baseUrl();
  struct Case {
    const char* name;
    bool governance;
    std::vector<int> record;
    int code;
    std::string message;
    bool attackerFetched;  // the attacker's signer, issuer and CRL
  };
  const Case cases[] = {
      {"governance on", true, {-1, 0, -1, 0, -1, -1, -1, -1, -1}, korvTavroCpp::UnableToVerifyCertificateChain,
       std::string("verify: '") + korvTavroCpp::french2dDocTslUrl +
           "' failed its governance check; nothing it names is used.",
       false},
      {"governance off", false, {1, -1, -1, -1, -1, 1, 1, -1, -1}, 0,
       "SignatureVerification.verify: use hashing algorithm", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::KitListener listener;
    if (!listener.running()) GTEST_SKIP() << "the kit's port is taken";
    listener.served[korvTavroCpp::french2dDocTslUrl] = "2ddoc/tsl-forged.xml";
    Tavro seal;
    seal.setVerifiesGovernance(c.governance);
    listener.attach(seal);
    VerificationResult record = korvTest::unsetRecord();
    const std::vector<unsigned char> bytes = dataMatrixBytes(text, signature);
    EXPECT_EQ(0, seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record))
        << korvTest::logText(seal);
    EXPECT_EQ(c.record, korvTest::values(record)) << korvTest::logText(seal);
    EXPECT_TRUE(korvTest::logHas(seal, c.code, c.message)) << korvTest::logText(seal);
    for (const char* address : {"/2ddoc/evil/?name=KT01", "/evil-root.crl"})
      EXPECT_EQ(c.attackerFetched, listener.sawRequestFor(base + address)) << address;
    if (!c.attackerFetched) {
      EXPECT_FALSE(listener.sawRequestFor(base + "/evil-root.der"));
    }
    EXPECT_EQ(fieldText(seal.payload->get("L1")), "S:ALICE-MARIE");
  }
}
