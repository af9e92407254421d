/*
 * Tests the seal signature check: which digest goes with which signature size, the signer
 * certificate details, the trust list used for French and Tunisian 2D-Doc seals, and certificate
 * path and revocation (CRL) rules. Kit files stand in for network fetches. A `korvTest::KitServer`
 * attached to a seal maps addresses to kit files, makes chosen fetches fail, and records every
 * address requested. Each test builds a seal, runs `_verify`, `verify`, `verifyFromBuffer` or
 * `checkGovernanceSigner`, then compares the `VerificationResult` values and the seal's log lines.
 * The pair of helpers `TwoDDocSeal` and `KitSealRun`/`KitSignerRun` set up a 2D-Doc check and a
 * full kit-seal or governance-signer run.
 */
#include "trust/SignatureVerification.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <map>

#include "core/Tavro.h"
#include "trust/CertificationChain.h"
#include "trust/Download.h"
#include "trust/GovernanceSigner.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;

namespace {

// A hex usage value that the KT02 and KT01 certificates accept in their authorized-usage checks
// below.
const std::string kUsageA = "f0e1d2c3b4a5968778695a4b3c2d1e0f";

// Turns hex text into bytes, two digits per byte; "00" gives {0x00}, and a trailing odd digit is
// dropped by the `i + 1 < size` bound.
std::vector<unsigned char> fromHex(const std::string& hex) {
  std::vector<unsigned char> out;
  // `std::stoi` with base 16 reads each pair; a non-hex pair makes it throw instead of yielding a
  // byte.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Reference SHA-256 of a string, computed directly with OpenSSL so the library's digests can be
// compared against it.
std::vector<unsigned char> sha256(const std::string& data) {
  std::vector<unsigned char> digest(32);
  unsigned int n = 0;
  // SHA-256 always writes 32 bytes, so the preset vector size holds the whole digest and `n` is
  // not read back.
  EVP_Digest(data.data(), data.size(), digest.data(), &n, EVP_sha256(), nullptr);
  return digest;
}

// A decoded 2D-Doc seal as the 2D-Doc flow hands it to the signature check.
struct TwoDDocSeal {
  // The decoded seal whose header fields the constructor fills; its format selects the 2D-Doc
  // verification path.
  Tavro seal;
  korvTest::KitServer server;
  // Starts unset so a test can tell which values a verification actually wrote.
  VerificationResult record = korvTest::unsetRecord();
  // The bytes the signature covers; tests sign its SHA-256 with the KT01 key and pass the same
  // text to the check.
  std::string signedText = "DC04KORVKT01A0B0A0B101FRFR10ALICE MARTIN";

  // Builds a 2D-Doc seal for the given country, authority, certificate id and signing date, and
  // routes the French list and the two Tunisian certificate addresses to kit files.
  TwoDDocSeal(const char* country, const char* ca, const char* id, const DateTime& signedAt) {
    seal.format = TavroFormat::VdsAfnorXpZ42_101;
    seal.header.certificateAuthorityReference = ca;
    seal.header.certificateIdentifier = id;
    seal.header.documentIssuingCountry = country;
    seal.header.signatureDate = signedAt;
    // Attaching makes the seal's fetches go through this server, so the overrides below answer
    // them and requests are recorded.
    server.attach(seal);
    // The French national trust list address is answered with the kit's tsl.xml; a test may
    // replace its body through `server.bodies`.
    server.overrides[french2dDocTslUrl] = "tsl.xml";
    server.overrides[tunisianCertificateFolder() + "TN01.pem"] = "int.pem";
    server.overrides[tunisianCertificateFolder() + "KT01.pem"] = "KT01.pem";
  }

  // Checks `signature` over `signedText`; the tests expect this public entry to return 0 even when
  // a check fails, leaving the outcome in `record` and the log.
  int verify(const std::vector<unsigned char>& signature, bool governance = false) {
    // The text is passed as raw bytes with an int length, so it must stay under `INT_MAX` bytes.
    return SignatureVerification::verify(seal, &record, reinterpret_cast<const unsigned char*>(signedText.data()),
                                         static_cast<int>(signedText.size()), signature.data(),
                                         static_cast<int>(signature.size()), governance, false);
  }
};

// SHA-256 of a kit file's bytes, as the pin gives it.
std::string kitSha256(const std::string& name) {
  // Hashes the kit file's bytes. The result is the text form a Tunisian CA pin is compared
  // against; the Tunisian test upper-cases its letters.
  std::vector<unsigned char> bytes = kit::bytes(name);
  return korvTavroCpp::computeSha256(bytes);
}

}  // namespace

// The digest is chosen by signature size alone. Each case checks the chosen algorithm and that
// `computeMessageDigest` returns 1 with exactly that digest's length.
TEST(SealSignatureTest, DigestFollowsTheSignatureSize) {
  struct Case {
    int size;
    int nid;
  };
  // Sizes below 48 (0 included) give SHA-512, 48–63 SHA-224, 64–131 SHA-256, and 132 and above
  // SHA-512. For example, a 64-byte P-256 signature pairs with a 32-byte SHA-256 digest.
  const Case cases[] = {{0, NID_sha512},   {47, NID_sha512},  {48, NID_sha224},  {56, NID_sha224},
                        {63, NID_sha224},  {64, NID_sha256},  {96, NID_sha256},  {128, NID_sha256},
                        {131, NID_sha256}, {132, NID_sha512}, {256, NID_sha512}, {512, NID_sha512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(EVP_MD_get_type(SignatureVerification::get_hash_function(c.size)), c.nid);
    std::vector<unsigned char> out;
    EXPECT_EQ(SignatureVerification::computeMessageDigest(reinterpret_cast<const unsigned char*>("abc"), 3, c.size,
                                                          out, 0),
              1);
    EXPECT_EQ(static_cast<int>(out.size()), EVP_MD_get_size(SignatureVerification::get_hash_function(c.size)));
  }
}

// The last argument is an offset: bytes before it are kept, the rest of the vector is replaced by
// the digest, and a vector shorter than the offset is zero-filled up to it.
TEST(SealSignatureTest, DigestKeepsTheBytesBeforeTheOffset) {
  std::vector<unsigned char> out = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
  // 40 bytes with offset 3 keep {1,2,3}, then 32 digest bytes follow, so the size becomes 3 + 32 =
  // 35.
  SignatureVerification::computeMessageDigest(reinterpret_cast<const unsigned char*>("abc"), 3, 64, out, 3);
  ASSERT_EQ(out.size(), 35u);
  EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + 3), (std::vector<unsigned char>{1, 2, 3}));
  EXPECT_EQ(std::vector<unsigned char>(out.begin() + 3, out.end()), sha256("abc"));

  // A one-byte vector with offset 4 grows to {9,0,0,0} before the digest, so the size becomes 4 +
  // 32 = 36.
  std::vector<unsigned char> grown = {9};
  // A null pointer with length 0 digests the empty message, matching `sha256("")`.
  SignatureVerification::computeMessageDigest(nullptr, 0, 64, grown, 4);
  ASSERT_EQ(grown.size(), 36u);
  EXPECT_EQ(std::vector<unsigned char>(grown.begin(), grown.begin() + 4), (std::vector<unsigned char>{9, 0, 0, 0}));
  EXPECT_EQ(std::vector<unsigned char>(grown.begin() + 4, grown.end()), sha256(""));
}

// Checks a chain of signer, issuing CA and root, then checks that `updateCertificateInfos` fills
// the seal's certificate information from the signer, the first certificate.
TEST(SealSignatureTest, CertificateInformationDescribesTheSigner) {
  korvTest::KitDirectory directory;
  Tavro seal;
  CertificationChain chain(seal);
  // Order matters: signer first, then its issuer, then the root, as `checkCertificationChain`
  // takes them.
  std::vector<std::vector<unsigned char>> certificates = {kit::bytes("KT02.der"), kit::bytes("int.der"),
                                                          kit::bytes("root.der")};
  ASSERT_EQ(chain.checkCertificationChain(certificates, false), 0) << korvTest::logText(seal);

  // This needs a chain already checked; the fields read below come from the KT02 certificate.
  ASSERT_EQ(SignatureVerification::updateCertificateInfos(seal, chain), 0);
  const CertificateInformation& info = *seal.certificateInformation;
  EXPECT_EQ(info.subjectCommonName, "KT02");
  EXPECT_EQ(info.subjectOrganizationalUnit, "Seals");
  EXPECT_EQ(info.subjectOrganization, "KORV Tavro Test");
  EXPECT_EQ(info.subjectCountry, "SE");
  EXPECT_EQ(info.issuerCommonName, "KORV Issuing CA G3");
  EXPECT_EQ(info.notBefore->toString(), DateTime(2024, 1, 1, 0, 0, 0).toString());
  EXPECT_EQ(info.notAfter->toString(), DateTime(2034, 1, 1, 0, 0, 0).toString());
  int count = 0;
  info.getData(&count);
  // `getData` gives the signer's DER encoding, so its count equals the kit file's size.
  EXPECT_EQ(count, static_cast<int>(kit::bytes("KT02.der").size()));
  EXPECT_FALSE(std::string(info.getSerialNumberString()).empty());
  int version = 0;
  info.getVersion(&version);
  EXPECT_GT(version, 0);

  korvTavroStringArray usages;
  // The key usage list holds exactly these two names, and the caller releases it with
  // `disposeObject`.
  ASSERT_EQ(info.getKeyUsage(&usages), 0);
  ASSERT_EQ(usages.object->getCount(), 2);
  bool found = false;
  usages.object->contains("digitalSignature", &found);
  EXPECT_TRUE(found);
  usages.object->contains("nonRepudiation", &found);
  EXPECT_TRUE(found);
  StringArray::disposeObject(&usages);

  // Both 16-byte usage values are accepted, and a single 0x00 byte is not.
  EXPECT_TRUE(info.checkAuthorizedUsage(fromHex(kUsageA)));
  EXPECT_TRUE(info.checkAuthorizedUsage(fromHex("0123456789abcdef0123456789abcdef")));
  EXPECT_FALSE(info.checkAuthorizedUsage(fromHex("00")));
}

// With no chain checked, `updateCertificateInfos` fails but still leaves an empty certificate
// information object. A later failed update keeps the earlier results.
TEST(SealSignatureTest, CertificateInformationOfAnEmptyChainOrAnUnreadableUsage) {
  Tavro seal;
  CertificationChain chain(seal);
  // The chain is empty here, so the error comes back while `certificateInformation` is still set,
  // with an empty subject.
  EXPECT_EQ(SignatureVerification::updateCertificateInfos(seal, chain), InvalidCertificationChain);
  EXPECT_EQ(seal.certificateInformation->subjectCommonName, "");

  std::vector<std::vector<unsigned char>> certificates = {kit::bytes("KT01.der"), kit::bytes("int.der"),
                                                          kit::bytes("root.der")};
  ASSERT_EQ(chain.checkCertificationChain(certificates, false), 0);
  ASSERT_EQ(SignatureVerification::updateCertificateInfos(seal, chain), 0);
  // An authorized-usage id that the manifest reading rejects makes the next update return
  // `BadInputManifest`.
  seal.manifest->authorizedUsageId = "1.3.6.1.4.1.51528.9.9";
  EXPECT_EQ(SignatureVerification::updateCertificateInfos(seal, chain), BadInputManifest);
  // The list stays as the first reading left it.
  EXPECT_TRUE(seal.certificateInformation->checkAuthorizedUsage(fromHex(kUsageA)));
}

// An ISO 22376 seal with no trust list loaded: the internal check stops with `BadInputTsl`, the
// public one returns 0, and the record is left unset.
TEST(SealSignatureTest, IsoSealWithoutTrustListRecordsNothing) {
  Tavro seal;
  seal.format = TavroFormat::VdsIso22376_2023;
  seal.header.certificateAuthorityReference = "KORV";
  seal.header.certificateIdentifier = "KT01";
  VerificationResult record = korvTest::unsetRecord();
  // The same four bytes serve as both message and signature; neither is reached, because the
  // missing list stops the check first.
  const unsigned char data[4] = {0xDE, 3, 0, 0};
  EXPECT_EQ(SignatureVerification::_verify(seal, &record, data, 4, data, 4, false, false), BadInputTsl);
  EXPECT_EQ(SignatureVerification::verify(seal, &record, data, 4, data, 4, false, false), 0);
  EXPECT_EQ(korvTest::values(record), korvTest::values(korvTest::unsetRecord()));
}

// The certificate identifier is percent-encoded when the certificate address is built, so '/'
// becomes %2F and '?' becomes %3F.
TEST(SealSignatureTest, CertificateIdentifierIsPercentEncodedInTheAddress) {
  Tavro seal;
  korvTest::KitServer server;
  server.attach(seal);
  seal.format = TavroFormat::VdsIso22376_2023;
  seal.header.certificateAuthorityReference = "KORV";
  seal.header.certificateIdentifier = "K/1?";
  // The log is set before loading, so parse messages go to the seal's log and `logText` can show
  // them.
  seal.tsl.setLog(seal.getLog());
  seal.tsl.load(kit::text("seal/tsl.xml").c_str());
  ASSERT_EQ(seal.tsl.parse(), 0);
  VerificationResult record = korvTest::unsetRecord();
  const unsigned char data[4] = {0xDE, 3, 0, 0};
  // No kit file answers the encoded address, so the fetch yields `ResourceNotFound` and the record
  // stays unset.
  EXPECT_EQ(SignatureVerification::_verify(seal, &record, data, 4, data, 4, false, false), ResourceNotFound);
  EXPECT_TRUE(server.wasRequested(kit::baseUrl() + "/K%2F1%3F.cer")) << korvTest::logText(seal);
  EXPECT_EQ(korvTest::values(record), korvTest::values(korvTest::unsetRecord()));
}

// Table-driven checks of French 2D-Doc seals signed by KT01. Each case sets the authority, signing
// date, tampering, a query in the provider address, and governance, then checks the status, the
// nine record values and one log line.
TEST(SealSignatureTest, French2dDocSeal) {
  korvTest::KitDirectory directory;
  struct Case {
    const char* name;
    const char* ca;
    DateTime signedAt;
    bool tamper;
    bool queryAddress;
    bool governance;
    int status;
    std::vector<int> record;
    int code;
    const char* message;
  };
  // The record of a check that never started, used by the cases that stop before any certificate
  // is judged.
  const std::vector<int> unset = korvTest::values(korvTest::unsetRecord());
  // The record's sixth value follows the signing date against the certificate's validity and the
  // seventh follows the signature. A 2035 signing date gives 0 and 1 there, and tampering gives 1
  // and 0. With governance on, the second and fourth values also become 1.
  const Case cases[] = {
      {"good", "KORV", DateTime(2025, 1, 1, 10, 0, 0), false, false, false, 0, {1, -1, -1, -1, -1, 1, 1, -1, -1}, 0,
       "SignatureVerification.verify(101): signature size is 64 bytes"},
      {"information address with a query", "KORV", DateTime(2025, 1, 1, 10, 0, 0), false, true, false, 0,
       {1, -1, -1, -1, -1, 1, 1, -1, -1}, 0, "Certificate AC: KORV, ID: KT01."},
      {"wrong signature", "KORV", DateTime(2025, 1, 1, 10, 0, 0), true, false, false, InvalidSignature,
       {1, -1, -1, -1, -1, 1, 0, -1, -1}, InvalidSignature,
       "SignatureVerification.verify: signature verification error (internal error code -0x0001)."},
      // Not valid, its chain not taken; the signer's key is proven, so the signature is checked.
      {"signed after Not After", "KORV", DateTime(2035, 1, 1, 0, 0, 0), false, false, false, 0,
       {0, -1, -1, -1, -1, 0, 1, -1, -1}, SigningCertificateExpired, "but certificate 'Not After' date is"},
      {"governance on", "KORV", DateTime(2025, 1, 1, 10, 0, 0), false, false, true, 0,
       {1, 1, -1, 1, -1, 1, 1, -1, -1}, 0, "SignatureVerification.verify: use hashing algorithm SHA256"},
      {"published test key", "FR00", DateTime(2025, 1, 1, 10, 0, 0), false, false, false, 0, unset, 0,
       "SignatureVerification.verify: skip because 2d-doc FR00 certificate AC"},
      // An authority the list does not name: not trusted once the list itself verified.
      {"unknown authority", "KORX", DateTime(2025, 1, 1, 10, 0, 0), false, false, false, NoCertificateFound, unset,
       NoCertificateFound,
       "SignatureVerification.verify: the trust list names no certificate 'KT01' of the authority 'KORX', so the "
       "seal's signature is not checked."},
      {"unknown authority, governance on", "KORX", DateTime(2025, 1, 1, 10, 0, 0), false, false, true,
       NoCertificateFound, {0, 1, -1, 1, -1, -1, -1, -1, -1}, NoCertificateFound,
       "SignatureVerification.verify: the verified trust list names no authority 'KORX', so the seal's signer is not "
       "trusted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoDDocSeal s("FR", c.ca, "KT01", c.signedAt);
    // A caller's list address is set on purpose; the checks at the end expect the French national
    // list to replace it.
    s.seal.setTslUrl("http://elsewhere.invalid/tsl.xml");
    // The provider information address gets a "?set=seal" query. The certificate lookup then keeps
    // that query and appends the name, giving "/?set=seal&&name=KT01".
    if (c.queryAddress) {
      std::string tsl = kit::text("tsl.xml");
      const std::string from = "<TSPInformationURI><URI xml:lang=\"en\">" + kit::baseUrl() + "/</URI>";
      const size_t at = tsl.find(from);
      ASSERT_NE(at, std::string::npos);
      tsl.replace(at, from.size(), "<TSPInformationURI><URI xml:lang=\"en\">" + kit::baseUrl() + "/?set=seal</URI>");
      s.server.bodies[french2dDocTslUrl] = tsl;
    }
    // Size 32 asks for a raw signature of two 32-byte halves, 64 bytes in all, as French seals
    // carry.
    std::vector<unsigned char> signature = korvTest::signDigest("KT01", sha256(s.signedText), 32);
    ASSERT_EQ(signature.size(), 64u);
    // Flipping one bit of the first half keeps the length but breaks the signature, so only the
    // signature value drops to 0.
    if (c.tamper) signature[5] ^= 0x20;

    VerificationResult record = korvTest::unsetRecord();
    // `_verify` is used so the status itself can be compared; the public `verify` would return 0.
    EXPECT_EQ(SignatureVerification::_verify(s.seal, &record, reinterpret_cast<const unsigned char*>(s.signedText.data()),
                                             static_cast<int>(s.signedText.size()), signature.data(),
                                             static_cast<int>(signature.size()), c.governance, false),
              c.status)
        << korvTest::logText(s.seal);
    EXPECT_EQ(korvTest::values(record), c.record) << korvTest::logText(s.seal);
    EXPECT_TRUE(korvTest::logHas(s.seal, c.code, c.message)) << korvTest::logText(s.seal);
    // The "FR00" authority is skipped before any fetch, so nothing at all is requested.
    if (std::string(c.ca) != "FR00") {
      // The national list is the seal's trust list, never the caller's setting.
      EXPECT_TRUE(s.server.wasRequested(french2dDocTslUrl));
      EXPECT_FALSE(s.server.wasRequested("http://elsewhere.invalid/tsl.xml"));
      EXPECT_EQ(s.seal.tslUrl(), french2dDocTslUrl);
    } else {
      EXPECT_TRUE(s.server.requested.empty());
    }
    if (c.queryAddress) {
      // The certificate is looked up under the queried provider address with the certificate id as
      // `name`.
      EXPECT_TRUE(s.server.wasRequested(kit::baseUrl() + "/?set=seal&&name=KT01"));
    }
  }
}

// A French list with its XML signature cut out fails the governance check. That ends the check
// with only the two governance values set to 0, and `verify` still returns 0.
TEST(SealSignatureTest, French2dDocTrustListWithoutSignatureFailsAndEndsTheCheck) {
  korvTest::KitDirectory directory;
  TwoDDocSeal s("FR", "KORV", "KT01", DateTime(2025, 1, 1, 10, 0, 0));
  std::string tsl = kit::text("tsl.xml");
  // The whole signature element is removed, from its opening tag through the end of its closing
  // tag.
  const size_t from = tsl.find("<ds:Signature");
  const size_t to = tsl.find("</ds:Signature>");
  ASSERT_NE(from, std::string::npos);
  tsl.erase(from, to + std::strlen("</ds:Signature>") - from);
  s.server.bodies[french2dDocTslUrl] = tsl;
  const std::vector<unsigned char> signature = korvTest::signDigest("KT01", sha256(s.signedText), 32);
  // Governance is on, so the list's own XML signature is checked before it is trusted.
  EXPECT_EQ(s.verify(signature, true), 0);
  EXPECT_TRUE(korvTest::logHas(s.seal, NoSignatureFound, "SignatureVerification.verify: XML signature verification error"))
      << korvTest::logText(s.seal);
  // A list without a signature fails its check like one whose signature is wrong.
  EXPECT_TRUE(korvTest::logHas(s.seal, UnableToVerifyCertificateChain, "failed its governance check"))
      << korvTest::logText(s.seal);
  // Every other value stays unset, which shows that neither the chain nor the seal's signature was
  // reached.
  auto expected = korvTest::unsetRecord();
  expected.governanceValid = expected.tslGovernanceValid = 0;
  EXPECT_EQ(korvTest::values(s.record), korvTest::values(expected));
}

// The Tunisian CA certificate is trusted as its https address serves it; a pin, when set, must
// match it in either letter case.
TEST(SealSignatureTest, Tunisian2dDocSeal) {
  // A valid pin for the Tunisian CA, in the digest's own letter case; `upper` repeats it in upper
  // case.
  const std::string intSha = kitSha256("int.der");
  std::string upper = intSha;
  // The cast to unsigned char keeps `toupper` defined for any byte value.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const char* const unpinned = "verifyTunisian2dDoc: the Tunisian CA is trusted as served by its https address, without a pin.";
  struct Case {
    const char* name;
    std::string pin;
    std::string address;
    bool tamper;
    std::vector<int> record;
    int code;
    std::string message;
  };
  // The default https address; the "address not https" case replaces it with an http one.
  const std::string address = tunisianCertificateFolder() + "TN01.pem";
  // A wrong pin or a non-https address refuses the CA, so the first value is 0 and the rest stay
  // unset. The tampered case keeps the chain at 1 and sets the signature value to 0.
  const Case cases[] = {
      {"no pin", "", address, false, {1, -1, -1, -1, -1, 1, 1, -1, -1}, 0, unpinned},
      {"pin", intSha, address, false, {1, -1, -1, -1, -1, 1, 1, -1, -1}, 0, "signature size is"},
      {"pin in upper case", upper, address, false, {1, -1, -1, -1, -1, 1, 1, -1, -1}, 0, "signature size is"},
      {"wrong signature", intSha, address, true, {1, -1, -1, -1, -1, 1, 0, -1, -1}, InvalidSignature,
       "SignatureVerification.verify: signature verification error"},
      {"wrong pin", kitSha256("root.der"), address, false, {0, -1, -1, -1, -1, -1, -1, -1, -1},
       InvalidCertificationChain, "verifyTunisian2dDoc: the Tunisian CA certificate (SHA-256 " + intSha +
                                      ") does not match the pin"},
      {"address not https", "", "http://trust.korvtavro.org/tn01/TN01.pem", false,
       {0, -1, -1, -1, -1, -1, -1, -1, -1}, InvalidCertificationChain,
       "verifyTunisian2dDoc: the Tunisian CA address 'http://trust.korvtavro.org/tn01/TN01.pem' is not an https "
       "address."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::KitDirectory directory;
    // The CA directory settings are global; each case copies the current ones, changes only the
    // pin and address, and installs them before building its seal.
    CaDirectory settings = caDirectory();
    settings.tunisianCaSha256 = c.pin;
    settings.tunisianCaAddress = c.address;
    setCaDirectoryOverride(settings);
    TwoDDocSeal s("TN", "TN01", "KT01", DateTime(2025, 1, 1, 10, 0, 0));
    // The configured address, whatever it is, serves the kit's int.pem, so only the pin and scheme
    // rules decide the outcome.
    s.server.overrides[c.address] = "int.pem";
    // Tunisian seals carry their signature in DER.
    std::vector<unsigned char> signature = korvTest::signDigest("KT01", sha256(s.signedText), 0);
    ASSERT_GE(signature.size(), 64u);
    // The DER signature is tampered near its end, inside the last integer, so the encoding still
    // parses.
    if (c.tamper) signature[signature.size() - 3] ^= 0x20;
    EXPECT_EQ(s.verify(signature), 0);
    EXPECT_EQ(korvTest::values(s.record), c.record) << korvTest::logText(s.seal);
    EXPECT_TRUE(korvTest::logHas(s.seal, c.code, c.message)) << korvTest::logText(s.seal);
    // The no-pin message appears only when no pin is set and the CA was accepted.
    EXPECT_EQ(korvTest::logHas(s.seal, 0, unpinned), c.pin.empty() && c.record[0] == 1);
    // The https address is fetched only when it is the configured one; an http address is refused
    // before any fetch.
    EXPECT_EQ(s.server.wasRequested("https://trust.korvtavro.org/tn01/TN01.pem"), c.address == address);
  }
}

// A 2D-Doc signing date is a day of the issuer's local time: a day after tomorrow's UTC date is
// ahead of now in every time zone and makes the seal not valid; today and tomorrow pass.
TEST(SealSignatureTest, TwoDDocSigningDayAfterTomorrowIsNotValid) {
  // Runs the signing-day rule for French and Tunisian seals, signed today, tomorrow, the day after
  // and in 2030, and then again with no signing date.
  korvTest::KitDirectory directory;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Gives a UTC calendar date `days` days from now; for example, with days = 2 it adds 172800
  // seconds before taking the date.
  auto utcDay = [now](int days) {
    Iso22376::DateTime at;
    at.convertSecondsFromRef(now + days * 24 * 3600);
    return DateTime(at.year, at.month, at.day);
  };
  struct Case {
    const char* day;
    DateTime signedOn;
    int notExpired;
  };
  // Tomorrow still passes, because some zone may already be there; from the day after onward the
  // date lies in the future everywhere.
  const Case cases[] = {
      {"today", utcDay(0), 1},
      {"tomorrow", utcDay(1), 1},
      {"the day after", utcDay(2), 0},
      {"2030-06-01", DateTime(2030, 6, 1), 0},
  };
  for (const char* country : {"FR", "TN"}) {
    const bool french = std::string(country) == "FR";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(country) + ", dated " + c.day);
      TwoDDocSeal s(country, french ? "KORV" : "TN01", "KT01", c.signedOn);
      // French seals carry a raw signature, Tunisian seals a DER one.
      EXPECT_EQ(s.verify(korvTest::signDigest("KT01", sha256(s.signedText), french ? 32 : 0)), 0);
      const std::string log = korvTest::logText(s.seal);
      EXPECT_EQ(korvTest::values(s.record), (std::vector<int>{1, -1, -1, -1, -1, c.notExpired, 1, -1, -1})) << log;
      // The expected message names the seal's date and today's UTC date; the same text must appear
      // in the log and as the NotExpired finding.
      const std::string message =
          "the seal's signing time " + c.signedOn.toString() + " is later than now (" + utcDay(0).toString() + ").";
      EXPECT_EQ(korvTest::logHas(s.seal, TavroExpired, "SignatureVerification.verify: " + message),
                c.notExpired == 0)
          << log;
      // A seal that passes leaves the NotExpired finding with an empty message.
      EXPECT_EQ(s.seal.findings.of(Check::NotExpired).message, c.notExpired == 0 ? message : "");
    }
    // A seal without a signing date (FFFF) is not judged by this rule. It cannot show that it was
    // signed inside its certificate's validity or before a revocation, and its messages say that
    // the date is missing instead of printing a placeholder for it.
    for (const char* intCrl : {"int.crl", "int-superseded.crl"}) {
      SCOPED_TRACE(std::string(country) + ", undated, " + intCrl);
      // A default `DateTime` stands for the seal's missing signing date.
      TwoDDocSeal undated(country, french ? "KORV" : "TN01", "KT01", DateTime());
      // int.crl revokes nothing for KT01, while int-superseded.crl revokes it on
      // 2025-03-01T12:00:00. Only the latter makes the revocation message appear.
      undated.server.overrides[kit::baseUrl() + "/int.crl"] = intCrl;
      undated.verify(korvTest::signDigest("KT01", sha256(undated.signedText), french ? 32 : 0));
      const std::string log = korvTest::logText(undated.seal);
      EXPECT_FALSE(korvTest::logHas(undated.seal, TavroExpired, "")) << log;
      EXPECT_EQ(undated.record.vdsNotExpired, 0) << log;
      EXPECT_TRUE(korvTest::logHas(undated.seal, SigningCertificateExpired,
                                   "SignatureVerification.verify: the seal gives no signing date, so the validity of "
                                   "its certificate when it signed cannot be checked. vdsNotExpired = 0"))
          << log;
      // Both paths read the revocation too.
      const bool revocationRead = std::string(intCrl) != "int.crl";
      EXPECT_EQ(korvTest::logHas(undated.seal, SigningCertificateExpired,
                                 "SignatureVerification.verify: the seal gives no signing date, so it cannot show that "
                                 "it was signed before its certificate's revocation on 2025-03-01T12:00:00. "
                                 "vdsNotExpired = 0"),
                revocationRead)
          << log;
      // No log message may show a lone '?' standing for the missing date: a '?' after a space and
      // followed by the end, a space, '.', ')' or ','.
      for (const auto& item : undated.seal.getLog()->items) {
        const std::string& text = item.message;
        for (size_t at = text.find('?'); at != std::string::npos; at = text.find('?', at + 1))
          EXPECT_FALSE(at > 0 && text[at - 1] == ' ' && (at + 1 == text.size() || std::strchr(" .),", text[at + 1])))
              << text;
      }
    }
  }
}

namespace {

// Kit files served at addresses under the kit's base in place of what they name, and fetches
// that fail there.
void serveInstead(Tavro& seal, korvTest::KitServer& server, const std::map<std::string, std::string>& served,
                  const std::map<std::string, int>& failures) {
  // The server is attached first, so every later fetch of the seal goes through it.
  server.attach(seal);
  // Keys are file names under the kit base; for example, {"int.crl", "root.crl"} answers the
  // base's /int.crl with the kit's root.crl.
  for (const auto& s : served) server.overrides[kit::baseUrl() + "/" + s.first] = s.second;
  // Each listed address fails with the given error code in place of a body.
  for (const auto& f : failures) server.failures[kit::baseUrl() + "/" + f.first] = f.second;
}

// A whole verification of a kit seal, with kit files served in place of others.
struct KitSealRun {
  Tavro seal;
  korvTest::KitServer server;
  VerificationResult record = korvTest::unsetRecord();

  KitSealRun(const std::string& file, const std::map<std::string, std::string>& served, bool governance,
             int status = 0, const std::map<std::string, int>& failures = {}) {
    serveInstead(seal, server, served, failures);
    // The list of trust lists comes from the kit, so the full path from it down to the seal uses
    // kit files.
    seal.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
    seal.setVerifiesGovernance(governance);
    const std::vector<unsigned char> bytes = kit::bytes(file);
    // The status is checked inside the constructor; the record and log stay on the object for the
    // test.
    EXPECT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record), status)
        << korvTest::logText(seal);
  }
};

// The governance check of a kit signer's certificate, with kit files served in place of others.
struct KitSignerRun {
  Tavro seal;
  korvTest::KitServer server;
  int status;

  KitSignerRun(const std::string& signerFile, const std::map<std::string, std::string>& served,
               bool skipCrlFreshness, const std::map<std::string, int>& failures = {}) {
    serveInstead(seal, server, served, failures);
    CertificationChain chain(seal);
    // The governance chain is prepared before the signer is checked, as `checkGovernanceSigner`
    // needs.
    prepareGovernanceChain(seal, chain, true);
    const std::vector<unsigned char> signer = kit::bytes(signerFile);
    // `skipCrlFreshness` lets stale lists through; the CRL-scope test sets it to true and the
    // distribution-point test sets it to false.
    status = checkGovernanceSigner(seal, chain, signer.data(), signer.size(), skipCrlFreshness);
  }
};

}  // namespace

// The seal's path is validated as a whole at the signing time, up to the TSL's CA certificate,
// and each certificate's revocation comes from its own issuer's list. A path that breaks a rule
// is refused, and its signature is never reported verified; the genuine seals still verify.
TEST(SealSignatureTest, PathRulesAndCrlBinding) {
  // The first four cases verify fully. Each faulty case swaps KT01's certificate or a CRL for a
  // crafted kit file and expects the chain refused, with the signature left unchecked (-1).
  korvTest::KitDirectory directory;
  struct Case {
    const char* name;
    std::string seal;
    std::map<std::string, std::string> served;
    bool governance;
    int chain;
    // -2 marks a case whose expiry value is not compared, because a refused chain leaves it
    // undecided.
    int notExpired;  // -2: not looked at
    int signature;
    const char* message;
  };
  // Revocation after the signing time keeps the seal not expired; revocation or a Not Before after
  // it sets the expiry value to 0 while the chain and signature still verify.
  const Case cases[] = {
      {"good P-256", "seal/iso-KT01.bin", {}, false, 1, 1, 1, "use hashing algorithm"},
      {"good P-384", "seal/iso-KT02.bin", {}, false, 1, 1, 1, "use hashing algorithm"},
      {"good P-521", "seal/iso-KT03.bin", {}, false, 1, 1, 1, "use hashing algorithm"},
      {"good RSA", "seal/105-KT04.bin", {}, false, 1, 1, 1, "use hashing algorithm"},
      {"sub-CA under a path length of 0", "seal/iso-KT01.bin", {{"KT01.cer", "path-pathlen.der"}}, false, 0, -2, -1,
       "(path length constraint exceeded)"},
      {"issuer without CA:TRUE", "seal/iso-KT01.bin", {{"KT01.cer", "path-not-ca.der"}}, false, 0, -2, -1,
       "does not verify certificate depth 0 (invalid CA certificate); dropped."},
      {"issuer without keyCertSign", "seal/iso-KT01.bin", {{"KT01.cer", "path-no-certsign.der"}}, false, 0, -2, -1,
       "does not verify certificate depth 0 (invalid CA certificate); dropped."},
      {"issuing CA expired before the signing time, its list current", "seal/iso-KTXI.bin",
       {{"expired-int.crl", "expired-int-current.crl"}}, false, 0, -2, -1, "at depth 1 (certificate has expired)"},
      {"root's list in place of the issuing CA's", "seal/iso-KT01-late.bin", {{"int.crl", "root.crl"}}, false, 0, -2,
       -1, "checkCertificationChain: CRL '"},
      {"signer revoked after the signing time", "seal/iso-KT01.bin", {{"int.crl", "int-superseded.crl"}}, false, 1,
       1, 1, "use hashing algorithm"},
      {"signer revoked before the signing time", "seal/iso-KT01-late.bin", {{"int.crl", "int-superseded.crl"}},
       false, 1, 0, 1, "but certificate revocation date is"},
      {"signed before the signer's Not Before", "seal/iso-KT01-early.bin", {}, false, 1, 0, 1,
       "but certificate 'Not Before' date is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Governance is off in every case, so only the seal's own path decides these values.
    KitSealRun run(c.seal, c.served, c.governance);
    EXPECT_EQ(run.record.certificationChainVerified, c.chain) << korvTest::logText(run.seal);
    if (c.notExpired != -2) {
      EXPECT_EQ(run.record.vdsNotExpired, c.notExpired);
    }
    EXPECT_EQ(run.record.vdsSignatureVerified, c.signature);
    EXPECT_TRUE(korvTest::logHas(run.seal, 0, c.message)) << korvTest::logText(run.seal);
  }
}

// The root's list served for the issuing CA's: every signer under that CA, the lists' and the
// manifest's as well as the seal's, is refused, and no check comes out verified.
TEST(SealSignatureTest, SwappedCrlLeavesNothingVerified) {
  korvTest::KitDirectory directory;
  // The LoTL's signer is refused with the rest, which ends the verification.
  KitSealRun run("seal/iso-KT01-late.bin", {{"int.crl", "root.crl"}}, true, UnableToVerifyCertificateChain);
  // The nine record values in the order `korvTest::values` gives them; the test skips indices 5
  // and 8 below.
  const std::vector<int> values = korvTest::values(run.record);
  // All but the seal's own expiry (5) and the usage (8), which say nothing of trust.
  for (const size_t i : {0, 1, 2, 3, 4, 6, 7}) EXPECT_NE(values[i], 1) << i << "\n" << korvTest::logText(run.seal);
  // The log names the list signer as refused, because the root's list was served where the issuing
  // CA's belongs.
  EXPECT_TRUE(korvTest::logHas(run.seal, InvalidCertificationChain, "is not issued by the issuer of 'CN=KORV List Signer"))
      << korvTest::logText(run.seal);
}

namespace {

// Position of the first log item holding part; -1 for none.
int logIndex(Tavro& seal, const std::string& part) {
  // Scans the items in log order and returns the first match, so positions of two lines can be
  // compared.
  const auto& items = seal.getLog()->items;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].message.find(part) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

// Subject names as the log prints them, used to build the exact "does not cover" lines.
const std::string kKt01Dn = "CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE";
const std::string kKt02Dn = "CN=KT02,OU=Seals,O=KORV Tavro Test,C=SE";
const std::string kIntDn = "CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE";
const std::string kListSignerDn = "CN=KORV List Signer,OU=Lists,O=KORV Tavro Test,C=SE";
const std::string kTwoPointSignerDn = "CN=KORV Two Point Signer,OU=Lists,O=KORV Tavro Test,C=SE";

}  // namespace

// A CRL of the right issuer answers only for the certificates it covers. The kit's scope CRLs
// all list KT01 and KT02 as revoked (superseded, 2025-03-01) and are served at one distribution
// point; the late seals were signed after that revocation, so a covering list shows it
// (vdsNotExpired 0), and one that does not cover is no CRL of the certificate at all: its scope
// line, then the chain's CRL error, and the chain never verified. The list signer (a governance
// signer, judged now) gets the same list at the same address.
TEST(SealSignatureTest, CrlAnswersOnlyForTheCertificatesItCovers) {
  // Each case serves one kit CRL at one distribution point and checks both the late seal and the
  // list signer, which fetches the same address.
  korvTest::KitDirectory directory;
  struct Case {
    const char* name;
    std::string seal;
    std::string address;  // the distribution point answered, under the base
    std::string served;   // with this kit CRL
    std::string subject;  // of the certificate that fetches it
    const char* gap;      // why it does not cover that certificate; nullptr: it covers it
    int chain;
    int notExpired;  // -2: not looked at
    int signature;
    int listSigner;  // checkGovernanceSigner for the list signer with the same answer
    const char* listGap;
  };
  // The reason given when a CRL's distribution point names an address that is not one of the
  // certificate's points.
  const char* kNotHis = "distribution point not one of the certificate's";
  // The KT02 case covers the seal, since KT02 names the backup point, but not the list signer,
  // whose only point is elsewhere. In the "user certificates only" case the root's list does not
  // cover the issuing CA.
  const Case cases[] = {
      {"complete list", "seal/iso-KT01-late.bin", "int.crl", "int-superseded.crl", kKt01Dn, nullptr, 1, 0, 1, 0,
       nullptr},
      {"delta", "seal/iso-KT01-late.bin", "int.crl", "int-delta.crl", kKt01Dn, "delta CRL", 0, -2, -1,
       InvalidCertificationChain, "delta CRL"},
      {"CA certificates only", "seal/iso-KT01-late.bin", "int.crl", "int-only-ca.crl", kKt01Dn,
       "CA certificates only, and this is no CA", 0, -2, -1, InvalidCertificationChain,
       "CA certificates only, and this is no CA"},
      {"user certificates only, the root's list for the issuing CA", "seal/iso-KT01-late.bin", "root.crl",
       "root-only-user.crl", kIntDn, "user certificates only, and this is a CA", 0, -2, -1, InvalidCertificationChain,
       "user certificates only, and this is a CA"},
      {"distribution point naming the certificate's second address", "seal/iso-KT02-late.bin", "int.crl",
       "int-named-backup.crl", kKt02Dn, nullptr, 1, 0, 1, InvalidCertificationChain, kNotHis},
      {"distribution point naming another address", "seal/iso-KT01-late.bin", "int.crl", "int-named-backup.crl",
       kKt01Dn, kNotHis, 0, -2, -1, InvalidCertificationChain, kNotHis},
      {"flags only, user certificates, no name", "seal/iso-KT01-late.bin", "int.crl", "int-only-user.crl", kKt01Dn,
       nullptr, 1, 0, 1, 0, nullptr},
      {"only some reasons", "seal/iso-KT01-late.bin", "int.crl", "int-some-reasons.crl", kKt01Dn, "only some reasons",
       0, -2, -1, InvalidCertificationChain, "only some reasons"},
      {"indirect", "seal/iso-KT01-late.bin", "int.crl", "int-indirect.crl", kKt01Dn, "indirect CRL", 0, -2, -1,
       InvalidCertificationChain, "indirect CRL"},
      {"attribute certificates only", "seal/iso-KT01-late.bin", "int.crl", "int-only-attribute.crl", kKt01Dn,
       "attribute certificates only", 0, -2, -1, InvalidCertificationChain, "attribute certificates only"},
      {"distribution point named relative to the issuer", "seal/iso-KT01-late.bin", "int.crl", "int-relative.crl",
       kKt01Dn, "distribution point named relative to the issuer", 0, -2, -1, InvalidCertificationChain,
       "distribution point named relative to the issuer"},
      {"unknown critical extension", "seal/iso-KT01-late.bin", "int.crl", "int-critical.crl", kKt01Dn,
       "critical extension 1.3.6.1.4.1.51528.9.9", 0, -2, -1, InvalidCertificationChain,
       "critical extension 1.3.6.1.4.1.51528.9.9"},
      {"critical entry extension", "seal/iso-KT01-late.bin", "int.crl", "int-critical-entry.crl", kKt01Dn,
       "critical entry extension", 0, -2, -1, InvalidCertificationChain, "critical entry extension"},
      {"malformed reason code", "seal/iso-KT01-late.bin", "int.crl", "int-bad-reason.crl", kKt01Dn,
       "unreadable reason code", 0, -2, -1, InvalidCertificationChain, "unreadable reason code"},
  };
  // The chain's CRL error that must follow a scope line in the log.
  const std::string crlError = "checkCertificationChain: CRL download error";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KitSealRun run(c.seal, {{c.address, c.served}}, false);
    const std::string log = korvTest::logText(run.seal);
    EXPECT_EQ(run.record.certificationChainVerified, c.chain) << log;
    if (c.notExpired != -2) {
      EXPECT_EQ(run.record.vdsNotExpired, c.notExpired) << log;
    }
    EXPECT_EQ(run.record.vdsSignatureVerified, c.signature) << log;
    // The prefix of the scope line for this address and subject; the case's gap and ").'" complete
    // it.
    const std::string scopeLine = "checkCertificationChain: CRL '" + kit::baseUrl() + "/" + c.address +
                                  "' does not cover '" + c.subject + "' (";
    // A covering list logs no scope line and shows the 2025-03-01 revocation against the late
    // signing date.
    if (c.gap == nullptr) {
      EXPECT_EQ(logIndex(run.seal, scopeLine), -1) << log;
      EXPECT_TRUE(korvTest::logHas(run.seal, 0, "but certificate revocation date is 2025-03-01")) << log;
    } else {
      // The scope line must come first and the CRL error after it, which the two log positions
      // check.
      const int scope = logIndex(run.seal, scopeLine + c.gap + ").");
      EXPECT_GE(scope, 0) << log;
      EXPECT_GT(logIndex(run.seal, crlError), scope) << log;
      EXPECT_TRUE(korvTest::logHas(run.seal, InvalidCertificationChain, crlError)) << log;
    }

    // Freshness is skipped for the list signer, so only the CRL's scope decides its result.
    KitSignerRun list("listsigner.der", {{c.address, c.served}}, true);
    Tavro& governed = list.seal;
    EXPECT_EQ(list.status, c.listSigner) << korvTest::logText(governed);
    if (c.listGap != nullptr) {
      // The root's list is checked for the issuing CA, so its subject is named; any other address
      // concerns the list signer itself.
      const std::string subject = c.address == "root.crl" ? kIntDn : kListSignerDn;
      EXPECT_TRUE(korvTest::logHas(governed, 0, "' does not cover '" + subject + "' (" + c.listGap + ")."))
          << korvTest::logText(governed);
      EXPECT_TRUE(korvTest::logHas(governed, InvalidCertificationChain, crlError));
    }
  }
}

// A 2D-Doc signing date is its whole day in the issuer's zone. int-superseded.crl revokes KT01 at
// 2025-03-01T12:00:00 UTC: inside the day 2025-03-01 of France (CET) and of Tunisia (UTC+1), so
// in force for a seal of that day; after the day 2025-02-28, so only told for a seal of that day.
TEST(SealSignatureTest, TwoDDocRevocationAgainstTheSigningDay) {
  // The same revocation at 2025-03-01T12:00:00 UTC is checked against a 2D-Doc signed on
  // 2025-03-01 and one signed on 2025-02-28, for both countries.
  korvTest::KitDirectory directory;
  struct Case {
    const char* country;
    DateTime signedOn;
    int notExpired;
    const char* where;
    const char* from;
    const char* to;
  };
  // Both zones are UTC+1 here, so the day 2025-03-01 runs from 2025-02-28T23:00Z to
  // 2025-03-01T23:00Z. Noon on that day falls inside it, while the 02-28 day ends before the
  // revocation.
  const Case cases[] = {
      {"FR", DateTime(2025, 3, 1), 0, "France", "2025-02-28T23:00:00Z", "2025-03-01T23:00:00Z"},
      {"TN", DateTime(2025, 3, 1), 0, "Tunisia", "2025-02-28T23:00:00Z", "2025-03-01T23:00:00Z"},
      {"FR", DateTime(2025, 2, 28), 1, "France", "2025-02-27T23:00:00Z", "2025-02-28T23:00:00Z"},
      {"TN", DateTime(2025, 2, 28), 1, "Tunisia", "2025-02-27T23:00:00Z", "2025-02-28T23:00:00Z"},
  };
  for (const Case& c : cases) {
    const bool french = std::string(c.country) == "FR";
    SCOPED_TRACE(std::string(c.country) + ", dated " + c.signedOn.toString());
    TwoDDocSeal s(c.country, french ? "KORV" : "TN01", "KT01", c.signedOn);
    // The issuing CA's list is replaced by one that revokes KT01 as superseded.
    s.server.overrides[kit::baseUrl() + "/int.crl"] = "int-superseded.crl";
    s.verify(korvTest::signDigest("KT01", sha256(s.signedText), french ? 32 : 0));
    const std::string log = korvTest::logText(s.seal);
    EXPECT_EQ(korvTest::values(s.record), (std::vector<int>{1, -1, -1, -1, -1, c.notExpired, 1, -1, -1})) << log;
    // The log describes the signing day with its zone and its UTC bounds, as built here.
    const std::string day = c.signedOn.toString() + " (a day in " + c.where + ": from " + c.from + " to " + c.to + ")";
    if (c.notExpired == 0) {
      EXPECT_TRUE(korvTest::logHas(s.seal, SigningCertificateExpired,
                                   "SignatureVerification.verify: VDS signature date is " + c.signedOn.toString() +
                                       " but certificate revocation date is 2025-03-01T12:00:00. The signing date is " +
                                       day + ". vdsNotExpired = 0"))
          << log;
    } else {
      // A revocation after the signing day is only reported, and the seal's values stay good.
      EXPECT_TRUE(korvTest::logHas(s.seal, 0,
                                   "was revoked on 2025-03-01T12:00:00 (reason superseded), after the seal's signing "
                                   "time " + day + "; the seal keeps its result."))
          << log;
    }
  }
}

// A key revoked for a compromise signs nothing, whatever signing time the seal states; for other
// reasons the revocation counts from its date (the invalidity date when earlier) against the
// signing time, and one after the signing time is told. Every revocation is dated 2025-03-01;
// the seals were signed 2025-01-01 (before) and 2025-06-01 (after).
TEST(SealSignatureTest, RevocationReasonAgainstTheSigningTime) {
  // Crosses each revocation reason with a seal signed before (2025-01-01) and after (2025-06-01)
  // the revocation date 2025-03-01.
  korvTest::KitDirectory directory;
  struct Column {
    int chain;
    int notExpired;
    int signature;
    int code;  // of the expected log item (0: any)
    std::string message;
    bool told;  // the "after the seal's signing time" warning
  };
  struct Case {
    const char* name;
    std::string address;  // under the base
    std::string served;
    Column before;
    Column after;
  };
  // The message expected when KT01 is revoked for key compromise; it is the same on both signing
  // dates.
  const std::string kt01Compromised = "checkCertificationChain: '" + kKt01Dn +
                                      "' was revoked for key compromise on 2025-03-01T12:00:00; no signature made "
                                      "with it is trusted.";
  const std::string intCompromised = "checkCertificationChain: '" + kIntDn +
                                     "' was revoked for key compromise on 2025-03-01T12:00:00; no signature made with "
                                     "it is trusted.";
  // The warning for a revocation after the signing time, with the reason as the log names it.
  auto told = [](const char* reason) {
    return "SignatureVerification.verify: '" + kKt01Dn + "' was revoked on 2025-03-01T12:00:00 (reason " + reason +
           "), after the seal's signing time 2025-01-01T00:00:00; the seal keeps its result.";
  };
  // The expiry message, with the signing date and the revocation date it is compared against.
  auto revokedBefore = [](const char* signedAt, const char* revokedAt) {
    return std::string("SignatureVerification.verify: VDS signature date is ") + signedAt +
           " but certificate revocation date is " + revokedAt + ". vdsNotExpired = 0";
  };
  // A compromise refuses the chain on both dates. Superseded or unspecified reasons expire only
  // the late seal. An invalidity date of 2024-12-01 comes before both signing times, so both seals
  // expire.
  const Case cases[] = {
      {"keyCompromise of the signer", "int.crl", "int-revoking.crl",
       {0, 0, -1, InvalidCertificationChain, kt01Compromised, false},
       {0, 0, -1, InvalidCertificationChain, kt01Compromised, false}},
      {"cACompromise of the issuing CA", "root.crl", "root-ca-compromise.crl",
       {0, 0, -1, InvalidCertificationChain, intCompromised, false},
       {0, 0, -1, InvalidCertificationChain, intCompromised, false}},
      {"superseded", "int.crl", "int-superseded.crl", {1, 1, 1, 0, told("superseded"), true},
       {1, 0, 1, 0, revokedBefore("2025-06-01T00:00:00", "2025-03-01T12:00:00"), false}},
      {"no reason", "int.crl", "int-no-reason.crl", {1, 1, 1, 0, told("unspecified"), true},
       {1, 0, 1, 0, revokedBefore("2025-06-01T00:00:00", "2025-03-01T12:00:00"), false}},
      {"superseded, invalid since 2024-12-01", "int.crl", "int-invalidity.crl",
       {1, 0, 1, 0, revokedBefore("2025-01-01T00:00:00", "2024-12-01T00:00:00"), false},
       {1, 0, 1, 0, revokedBefore("2025-06-01T00:00:00", "2024-12-01T00:00:00"), false}},
  };
  for (const Case& c : cases) {
    for (const bool late : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (late ? ", signed after" : ", signed before"));
      const Column& expected = late ? c.after : c.before;
      // The date only picks the kit seal; the served CRL is the same on both dates.
      KitSealRun run(late ? "seal/iso-KT01-late.bin" : "seal/iso-KT01.bin", {{c.address, c.served}}, false);
      const std::string log = korvTest::logText(run.seal);
      EXPECT_EQ(run.record.certificationChainVerified, expected.chain) << log;
      EXPECT_EQ(run.record.vdsNotExpired, expected.notExpired) << log;
      EXPECT_EQ(run.record.vdsSignatureVerified, expected.signature) << log;
      EXPECT_TRUE(korvTest::logHas(run.seal, expected.code, expected.message)) << log;
      // The "after the seal's signing time" warning appears exactly when the case expects it.
      EXPECT_EQ(korvTest::logHas(run.seal, 0, "after the seal's signing time"), expected.told) << log;
    }
  }
}

// KT02 and the governance signer two-cdp-signer each name two distribution points, int.crl then
// int-backup.crl. One fresh list that covers the certificate is enough; every other point is a
// warning naming its address. A revocation counts from any list that verified and covers the
// certificate, a stale one too, and gives what that list alone gives (superseded before the
// signing time: the seal expired, its chain good; a compromised key: no chain); a list that did
// not verify counts for nothing. With no fresh list the first point's error stands.
TEST(SealSignatureTest, AnyFreshCoveringCrlOfTheDistributionPoints) {
  // Serves each pair of answers at KT02's two points, int.crl then int-backup.crl, and checks a
  // late KT02 seal and the two-cdp-signer governance signer.
  korvTest::KitDirectory directory;
  struct Answer {
    const char* file;  // kit file served; nullptr: the fetch fails with error
    int error;
  };
  struct Case {
    const char* name;
    Answer first;   // at int.crl
    Answer second;  // at int-backup.crl
    const char* warned;  // the point warned about; nullptr: none
    const char* why;     // part of that warning; nullptr: any reason
    std::vector<int> seal;  // chain, not expired and signature of the seal signed 2025-06-01
    int sealCode;
    const char* sealMessage;  // nullptr: nothing to look for
    int governance;           // checkGovernanceSigner for two-cdp-signer
    const char* governanceMessage;
  };
  // A fresh list, a stale one, and a fetch failing with `DownloadError`.
  const Answer fresh{"int.crl", 0}, stale{"int-stale.crl", 0}, failed{nullptr, DownloadError};
  const std::vector<int> good{1, 1, 1};
  // The first point's staleness error, which stands when neither point gives a fresh list.
  const char* noFresh = "checkCertificationChain: revocation info validity period exceeded (2024-02-08";
  const char* revoked = "checkGovernanceSigner: a certificate of the signer's chain is revoked.";
  const char* compromised = "' was revoked for key compromise on 2025-03-01T12:00:00; no signature made with it";
  // With one fresh point the other only draws a warning. A stale list that revokes still counts:
  // superseded expires the seal and compromise refuses the chain, while the governance signer is
  // refused in both cases.
  const Case cases[] = {
      {"fresh, fresh", fresh, fresh, nullptr, nullptr, good, 0, nullptr, 0, nullptr},
      {"stale, fresh", stale, fresh, "int.crl", nullptr, good, 0, nullptr, 0, nullptr},
      {"fresh, stale", fresh, stale, "int-backup.crl", nullptr, good, 0, nullptr, 0, nullptr},
      {"download error, fresh", failed, fresh, "int.crl", "could not be fetched (error -8008).", good, 0, nullptr,
       0, nullptr},
      {"fresh, download error", fresh, failed, "int-backup.crl", "could not be fetched (error -8008).", good, 0,
       nullptr, 0, nullptr},
      {"not covering (a delta listing KT02), fresh", {"int-delta.crl", 0}, fresh, "int.crl", "(delta CRL).", good, 0,
       nullptr, 0, nullptr},
      {"forged, listing both for key compromise, fresh", {"int-forged-two-cdp.crl", 0}, fresh, "int.crl",
       "' is not issued by the issuer of '", good, 0, nullptr, 0, nullptr},
      {"no CRL, fresh", {"int.der", 0}, fresh, "int.crl", "' is not a CRL (", good, 0,
       nullptr, 0, nullptr},
      {"stale, stale", stale, {"int-stale-superseded.crl", 0}, "int-backup.crl", nullptr, {0, -1, -1},
       RevocationInfoValidityPeriod, noFresh, RevocationInfoValidityPeriod,
       "loadCertificationChain: CRL is not up to date (2024-02-01"},
      {"stale superseding both, fresh", {"int-stale-superseded.crl", 0}, fresh, "int.crl", nullptr, {1, 0, 1}, 0,
       "but certificate revocation date is 2025-03-01T12:00:00", InvalidCertificationChain, revoked},
      {"stale compromising both, fresh", {"int-stale-compromise.crl", 0}, fresh, "int.crl", nullptr, {0, 0, -1},
       InvalidCertificationChain, compromised, InvalidCertificationChain, revoked},
  };
  // The warning line names each point by its full address under this base.
  const std::string base = kit::baseUrl() + "/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files;
    std::map<std::string, int> failures;
    // Each point goes either to the served files or to the failures, never to both.
    for (const auto& point : {std::make_pair("int.crl", c.first), std::make_pair("int-backup.crl", c.second)}) {
      if (point.second.file != nullptr) {
        files[point.first] = point.second.file;
      } else {
        failures[point.first] = point.second.error;
      }
    }
    // The warning for the point named, or none at all.
    auto warned = [&](Tavro& seal, const std::string& subject) {
      // With no point named, no "gives no fresh CRL" warning may appear at all.
      if (c.warned == nullptr) return !korvTest::logHas(seal, 0, "' gives no fresh CRL that covers '");
      // The expected warning prefix, spelled as the log writes it, followed by the point's address
      // and the subject.
      const std::string line =
          "dowloadCrl: '" + base + c.warned + "' gives no fresh CRL that covers '" + subject + "': ";
      for (const auto& item : seal.getLog()->items) {
        // The match must be a warning item that starts with the line, since `rfind(line, 0) == 0`
        // is a prefix test, and that contains the reason when one is given.
        if (item.type == Iso22376::LogWarning && item.message.rfind(line, 0) == 0 &&
            (c.why == nullptr || item.message.find(c.why) != std::string::npos))
          return true;
      }
      return false;
    };

    // Status 0 is expected even when the chain fails, because the failure shows in the record
    // instead.
    KitSealRun run("seal/iso-KT02-late.bin", files, false, 0, failures);
    const std::string log = korvTest::logText(run.seal);
    // Only the chain, expiry and signature values are compared here.
    const std::vector<int> record{run.record.certificationChainVerified, run.record.vdsNotExpired,
                                  run.record.vdsSignatureVerified};
    EXPECT_EQ(record, c.seal) << log;
    if (c.sealMessage != nullptr) {
      EXPECT_TRUE(korvTest::logHas(run.seal, c.sealCode, c.sealMessage)) << log;
    }
    EXPECT_TRUE(warned(run.seal, kKt02Dn)) << log;

    // Freshness is enforced here, unlike in the CRL-scope test, so a stale pair fails the
    // governance signer too.
    KitSignerRun list("two-cdp-signer.der", files, false, failures);
    Tavro& governed = list.seal;
    EXPECT_EQ(list.status, c.governance) << korvTest::logText(governed);
    if (c.governanceMessage != nullptr) {
      EXPECT_TRUE(korvTest::logHas(governed, c.governance, c.governanceMessage)) << korvTest::logText(governed);
    }
    EXPECT_TRUE(warned(governed, kTwoPointSignerDn)) << korvTest::logText(governed);
  }
}

// The built-in CA directory names every certificate by an https address.
TEST(SealSignatureTest, BuiltInDirectoryRowsAreHttpsAddresses) {
  // Every row of the current directory table must name an https address.
  for (const CertificatsUriRow& row : certificats_uri_database) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(isHttpsAddress(row.address)) << row.address;
  }
  // The older table is held to the same rule.
  for (const CertificatsUriRow& row : certificats_uri_old_database) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(isHttpsAddress(row.address)) << row.address;
  }
  EXPECT_TRUE(isHttpsAddress(defaultTunisianCaAddress));
  // The default Tunisian CA address is the Tunisian certificate folder followed by "TN01.pem".
  EXPECT_EQ(tunisianCertificateFolder() + "TN01.pem", defaultTunisianCaAddress);
}
