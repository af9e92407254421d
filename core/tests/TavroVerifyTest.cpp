// Whole verifications of the kit's binary seals: LoTL, TSL, manifest, certificates and CRLs all
// served from the kit through the resource callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

#include "core/Tavro.h"
#include "trust/SignatureVerification.h"
#include "trust/VerifiedSignatures.h"
#include "trust/tests/SealKit.h"
#include "trust/tests/KitListener.h"
#include "trust/tests/TestServer.h"

using namespace korvTavroCpp;

namespace {

// Record values in record order: certificationChainVerified, governanceValid,
// lotlGovernanceValid, tslGovernanceValid, manifestGovernanceValid, vdsNotExpired,
// vdsSignatureVerified, caCertificateVerified, signingCertificateUsageAuthorized.
const std::vector<int> kAllGood = {1, -1, -1, -1, -1, 1, 1, 1, 1};
const std::vector<int> kAllNine = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const std::vector<int> kUnset = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

struct Case {
  const char* name;
  std::string seal;  // kit file
  std::map<std::string, std::string> served;  // address under the base -> kit file served there
  bool governance;
  int status;
  std::vector<int> record;
  int code;             // of the expected log item (0: any)
  std::string message;  // part of its text
  std::string prefix = "";
  std::map<std::string, std::string> bodies = {};  // address under the base -> bytes served there
  int64_t redatedTo = 0;  // when set, the seal (of KT01) signed again at this time (seconds, UTC)
};

struct Run {
  Tavro seal;
  korvTest::KitServer server;
  VerificationResult record = korvTest::unsetRecord();
  int status = 0;

  explicit Run(const Case& c) {
    server.attach(seal);
    for (const auto& s : c.served) server.overrides[kit::baseUrl() + "/" + s.first] = s.second;
    for (const auto& b : c.bodies) server.bodies[kit::baseUrl() + "/" + b.first] = b.second;
    seal.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
    seal.setVerifiesGovernance(c.governance);
    std::vector<unsigned char> bytes(c.prefix.begin(), c.prefix.end());
    const std::vector<unsigned char> body =
        c.redatedTo != 0 ? korvTest::redatedKitSeal(c.seal, c.redatedTo) : kit::bytes(c.seal);
    bytes.insert(bytes.end(), body.begin(), body.end());
    status = seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record);
  }
};

std::string maskDates(std::string text);

void check(const std::vector<Case>& cases) {
  korvTest::KitDirectory directory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(kit::bytes(c.seal).empty()) << c.seal;
    Run run(c);
    EXPECT_EQ(run.status, c.status) << korvTest::logText(run.seal);
    EXPECT_EQ(korvTest::values(run.record), c.record) << korvTest::logText(run.seal);
    EXPECT_TRUE(korvTest::logHas(run.seal, c.code, c.message)) << korvTest::logText(run.seal);
  }
}

}  // namespace

TEST(TavroVerifyTest, GoodSealsOfEveryKeyType) {
  std::vector<Case> cases;
  const char* sizes[] = {"64", "96", "132", "256"};
  const char* digests[] = {"SHA256", "SHA256", "SHA512", "SHA512"};
  for (int i = 0; i < 4; ++i) {
    const std::string signer = "KT0" + std::to_string(i + 1);
    for (const char* kind : {"iso", "105"}) {
      const std::string seal = std::string("seal/") + kind + "-" + signer + ".bin";
      cases.push_back({"", seal, {}, true, 0, kAllNine, 0,
                       std::string("SignatureVerification.verify(105): signature size is ") + sizes[i] + " bytes"});
      cases.push_back({"", seal, {}, true, 0, kAllNine, 0,
                       std::string("SignatureVerification.verify: use hashing algorithm ") + digests[i]});
      cases.push_back({"", seal, {}, false, 0, kAllGood, 0, "Check Governance: Disabled"});
    }
  }
  for (Case& c : cases) c.name = c.seal.c_str();
  check(cases);
}

TEST(TavroVerifyTest, SealsThatMustNotVerify) {
  const std::string badSignature = "SignatureVerification.verify: signature verification error (internal error code -0x0001).";
  check({
      {"payload changed after signing", "seal/iso-KT01-tampered-payload.bin", {}, false, 0,
       {1, -1, -1, -1, -1, 1, 0, 1, 1}, InvalidSignature, badSignature},
      {"signature changed", "seal/iso-KT01-tampered-signature.bin", {}, false, 0, {1, -1, -1, -1, -1, 1, 0, 1, 1},
       InvalidSignature, badSignature},
      {"signature cut to 63 bytes", "seal/iso-KT01-short.bin", {}, false, 0, {1, -1, -1, -1, -1, 1, 0, 1, 1},
       InvalidSignature, badSignature},
      {"63 bytes whose r began with a zero byte", "seal/iso-KT01-63.bin", {}, false, 0, kAllGood, 0,
       "SignatureVerification.verify(105): signature size is 64 bytes"},
      {"signer under the look-alike root", "seal/iso-evil.bin", {{"KT01.cer", "evil-signer.der"}}, false, 0,
       {0, -1, -1, -1, -1, -1, -1, -1, -1}, InvalidCertificationChain, "checkCertificationChain"},
      {"look-alike signer: usage not judged", "seal/iso-evil.bin", {{"KT01.cer", "evil-signer.der"}}, false, 0,
       {0, -1, -1, -1, -1, -1, -1, -1, -1}, 0, "checkAuthorizedUsage: skipped, the certification chain is not verified."},
      {"TSL CA: another root with the root's serial", "seal/iso-KT01.bin", {{"seal/tsl.xml", "seal/tsl-other-root.xml"}},
       false, 0, {0, -1, -1, -1, -1, -1, -1, 0, -1}, InvalidCertificationChain,
       "SignatureVerification.verify: Wrong issuer name for TSL embedded certificate ('KORV Other Root CA' expected "
       "but 'KORV Root CA G3' found)."},
      {"TSL CA: another root, the chain does not hold it", "seal/iso-KT01.bin",
       {{"seal/tsl.xml", "seal/tsl-other-root.xml"}}, false, 0, {0, -1, -1, -1, -1, -1, -1, 0, -1},
       InvalidCertificationChain,
       "SignatureVerification.verify: the certification chain of 'KT01' does not hold the trust list's CA "
       "certificate."},
      {"TSL CA: another root of the root's name and serial", "seal/iso-KT01.bin",
       {{"seal/tsl.xml", "seal/tsl-twin-root.xml"}}, false, 0, {0, -1, -1, -1, -1, -1, -1, -1, -1},
       InvalidCertificationChain, "checkCertificationChain"},
      {"TSL CA: the issuing CA, not a root", "seal/iso-KT01.bin", {{"seal/tsl.xml", "seal/tsl-int.xml"}}, false, 0,
       {1, -1, -1, -1, -1, 1, 1, 0, 1}, InvalidCertificationChain,
       "SignatureVerification.verify: TSL embedded certificate is not a root certificate."},
      // A key revoked for a compromise signs nothing, whatever signing time the seal states.
      {"signer's key compromised, signed before the revocation", "seal/iso-KT01.bin",
       {{"int.crl", "int-revoking.crl"}}, false, 0, {0, -1, -1, -1, -1, 0, -1, 1, -1}, InvalidCertificationChain,
       "was revoked for key compromise on 2025-03-01T12:00:00; no signature made with it is trusted."},
      {"signer's key compromised, signed after the revocation", "seal/iso-KT01-late.bin",
       {{"int.crl", "int-revoking.crl"}}, false, 0, {0, -1, -1, -1, -1, 0, -1, 1, -1}, InvalidCertificationChain,
       "was revoked for key compromise on 2025-03-01T12:00:00; no signature made with it is trusted."},
      {"signer superseded, signed before the revocation", "seal/iso-KT01.bin", {{"int.crl", "int-superseded.crl"}},
       false, 0, kAllGood, 0, "(reason superseded), after the seal's signing time 2025-01-01T00:00:00"},
      {"signer superseded, signed after the revocation", "seal/iso-KT01-late.bin",
       {{"int.crl", "int-superseded.crl"}}, false, 0, {1, -1, -1, -1, -1, 0, 1, 1, 1}, 0,
       "but certificate revocation date is"},
      {"revocation list of the signer's issuer that does not cover it", "seal/iso-KT01-late.bin",
       {{"int.crl", "int-delta.crl"}}, false, 0, {0, -1, -1, -1, -1, -1, -1, -1, -1}, InvalidCertificationChain,
       "checkCertificationChain: CRL download error"},
      {"revocation list not signed by its issuer", "seal/iso-KT01-late.bin", {{"int.crl", "int-forged.crl"}}, false,
       0, {0, -1, -1, -1, -1, -1, -1, -1, -1}, InvalidCertificationChain, "checkCertificationChain"},
      // The root's own check comes before any CRL is fetched.
      {"expired root", "seal/iso-KTXR.bin", {}, false, 0, {0, -1, -1, -1, -1, -1, -1, -1, -1},
       InvalidCertificationChain, "Verify certificat depth 1 internal ssl error 10 (certificate has expired)"},
      {"expired issuing CA", "seal/iso-KTXI.bin", {}, false, 0, {0, -1, -1, -1, -1, -1, -1, -1, -1},
       RevocationInfoValidityPeriod, "checkCertificationChain: revocation info validity period exceeded"},
      {"revocation list out of date", "seal/iso-KT01.bin", {{"int.crl", "int-stale.crl"}}, false, 0,
       {0, -1, -1, -1, -1, -1, -1, -1, -1}, RevocationInfoValidityPeriod,
       "checkCertificationChain: revocation info validity period exceeded"},
      {"signed before the signer's Not Before", "seal/iso-KT01-early.bin", {}, false, 0,
       {1, -1, -1, -1, -1, 0, 1, 1, 1}, 0, "but certificate 'Not Before' date is"},
      // Inside the signer's validity (its bounds are inclusive), but ahead of now.
      {"signed at the signer's Not After", "seal/iso-KT01-notafter.bin", {}, false, 0,
       {1, -1, -1, -1, -1, 0, 1, 1, 1}, TavroExpired,
       "SignatureVerification.verify: the seal's signing time 2034-01-01T00:00:00 is later than now"},
      {"wrong manifest identifier", "seal/iso-KT01-manifest2.bin", {}, false, BadInputManifest, kUnset,
       BadInputManifest, "loadManifest: manifest id 000001 don't match with header manifest id 000002."},
      {"prefix not matching the issuing agency", "seal/iso-KT01.bin", {}, false, WrongPrefix, kUnset, WrongPrefix,
       "verifyFromBuffer: wrong prefix, found 'XYZ', needed 'KRV'", "XYZ"},
      {"prefix of the issuing agency", "seal/iso-KT01.bin", {}, false, 0, kAllGood, 0, "Prefix 'KRV1'", "KRV1"},
  });
}

// A seal dated more than ten minutes ahead of now is not valid, whatever validity period its
// manifest gives from that date; the expiry step after it cannot make it valid again.
TEST(TavroVerifyTest, SigningTimeLaterThanNowIsNotValid) {
  korvTest::KitDirectory directory;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  struct Case {
    const char* when;
    int64_t signedAt;
    int notExpired;
  };
  const Case cases[] = {
      {"yesterday", now - 24 * 3600, 1},
      {"in five minutes", now + 5 * 60, 1},
      {"in an hour", now + 3600, 0},
      {"2030-06-01", 1906502400, 0},
  };
  for (const char* file : {"seal/iso-KT01.bin", "seal/105-KT01.bin"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + ", signed " + c.when);
      ::Run run({c.when, file, {}, true, 0, {}, 0, "", "", {}, c.signedAt});
      const std::string log = korvTest::logText(run.seal);
      EXPECT_EQ(run.status, 0) << log;
      std::vector<int> expected = kAllNine;
      expected[5] = c.notExpired;
      EXPECT_EQ(korvTest::values(run.record), expected) << log;
      DateTime signedAt;
      signedAt.convertSecondsFromRef(c.signedAt);
      const std::string message =
          "SignatureVerification.verify: the seal's signing time " + signedAt.toString() + " is later than now (";
      // Both times written alike: "(YYYY-MM-DDThh:mm:ss)."
      bool told = false;
      for (const auto& item : run.seal.getLog()->items) {
        if (item.message.rfind(message, 0) != 0) continue;
        told = true;
        EXPECT_EQ(item.code, TavroExpired);
        EXPECT_EQ(item.type, Iso22376::LogError);
        EXPECT_EQ(maskDates(item.message.substr(message.size())), "<date>).");
      }
      EXPECT_EQ(told, c.notExpired == 0) << log;
    }
  }
  // Without the signature check the signing time is still judged, from the seal alone.
  Tavro unchecked;
  korvTest::KitServer server;
  server.attach(unchecked);
  unchecked.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
  unchecked.setVerifiesSignature(false);
  const std::vector<unsigned char> bytes = korvTest::redatedKitSeal("seal/iso-KT01.bin", 1906502400);
  VerificationResult record = korvTest::unsetRecord();
  EXPECT_EQ(unchecked.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record), 0);
  EXPECT_EQ(record.vdsNotExpired, 0) << korvTest::logText(unchecked);
  EXPECT_EQ(record.vdsSignatureVerified, -1) << korvTest::logText(unchecked);
  EXPECT_TRUE(korvTest::logHas(unchecked, TavroExpired, "SignatureVerification.verify: the seal's signing time "))
      << korvTest::logText(unchecked);
}

// The same verification with no callback: every document is fetched over HTTP from the kit's
// server listening on the kit's own base address.
TEST(TavroVerifyTest, GoodSealOverHttp) {
  const std::string base = kit::baseUrl();
  const int port = std::atoi(base.substr(base.rfind(':') + 1).c_str());
  const auto server = korvTest::TestServer::onFixedPort(port);
  if (!server->running()) GTEST_SKIP() << "the kit's port " << port << " is taken";
  korvTest::KitDirectory directory;
  Tavro seal;
  seal.setLotlUrl((base + "/seal/lotl.xml").c_str());
  const std::vector<unsigned char> bytes = kit::bytes("seal/iso-KT02.bin");
  VerificationResult record = korvTest::unsetRecord();
  EXPECT_EQ(seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record), 0)
      << korvTest::logText(seal);
  EXPECT_EQ(korvTest::values(record), kAllNine) << korvTest::logText(seal);
  EXPECT_TRUE(korvTest::logHas(seal, 0, "Decode 105 payload: get external resource (ResourceTypeLotl"));
}

// A verified kit seal renders with its signer: the JSON names the certificate and the built-in
// page carries the outcome.
TEST(TavroVerifyTest, VerifiedSealRendersWithItsSigner) {
  korvTest::KitDirectory directory;
  Case c{"KT01", "seal/iso-KT01.bin", {}, true, 0, kAllNine, 0, ""};
  ::Run run(c);
  ASSERT_EQ(run.status, 0) << korvTest::logText(run.seal);
  std::string json;
  ASSERT_EQ(run.seal.buildVdsAsJson("  ", json), 0) << korvTest::logText(run.seal);
  EXPECT_NE(json.find("KT01"), std::string::npos) << json;
  std::string xml;
  ASSERT_EQ(run.seal.buildVdsAsXml("en", xml), 0) << korvTest::logText(run.seal);
  EXPECT_NE(xml.find("KT01"), std::string::npos) << xml;
  ASSERT_EQ(run.seal.buildHtmlView("en", false), 0) << korvTest::logText(run.seal);
  EXPECT_NE(std::string(run.seal.getHtmlView()).find("<html"), std::string::npos);
}

// The log says what the record says: the expiry line gives the record's value, and a seal
// without auxiliary data reads as such without an error.
TEST(TavroVerifyTest, LogsSayWhatTheRecordSays) {
  korvTest::KitDirectory directory;
  const Case lateCase{"signed after the revocation", "seal/iso-KT01-late.bin", {{"int.crl", "int-superseded.crl"}},
                      false, 0, {}, 0, ""};
  ::Run late(lateCase);
  ASSERT_EQ(late.record.vdsNotExpired, 0) << korvTest::logText(late.seal);
  bool expiryLine = false;
  for (const auto& item : late.seal.getLog()->items) {
    if (item.message.rfind("checkVdsValidityPeriod:", 0) != 0) continue;
    expiryLine = true;
    EXPECT_NE(item.message.find("vdsNotExpired = 0"), std::string::npos) << item.message;
  }
  EXPECT_TRUE(expiryLine) << korvTest::logText(late.seal);

  const Case plainCase{"no auxiliary data", "seal/iso-KT01.bin", {}, false, 0, {}, 0, ""};
  ::Run plain(plainCase);
  ASSERT_EQ(plain.status, 0) << korvTest::logText(plain.seal);
  const int items = plain.seal.getLog()->getCount();
  bool contains = true;
  EXPECT_EQ(plain.seal.getContainsAuxData(&contains), 0);
  EXPECT_FALSE(contains);
  korvTavroField aux{};
  EXPECT_EQ(plain.seal.getAuxData(&aux), 0);
  ASSERT_NE(aux.object, nullptr);
  EXPECT_EQ(aux.object->getCount(), 0);
  aux.object->decrementReferenceCount();
  EXPECT_EQ(plain.seal.getLog()->getCount(), items) << korvTest::logText(plain.seal);
}

namespace {

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// A manifest's extension types are read through the namespace their prefix has where the type
// stands; whatever the signing form, a manifest edited after signing either fails its
// governance check or is read with every extension the signer wrote.
TEST(TavroVerifyTest, ManifestExtensionsAreReadAsSigned) {
  const std::string extNs = "xmlns:ext=\"https://trust.korvtavro.org/extensions/\"";
  const std::string otherNs = "xmlns:ext=\"https://trust.korvtavro.org/other/\"";
  const std::string label = "<Extension type=\"ext:Label\">";
  enum Outcome { Read, SignatureFails, NotCovered };
  struct Edit {
    const char* name;
    std::function<std::string(const std::string&)> apply;
    Outcome exclusive, prefixList, inclusive;  // by the signing form of the manifest edited
  };
  const std::vector<Edit> edits = {
      {"genuine", [](const std::string& text) { return text; }, Read, Read, Read},
      {"the root's xmlns:ext changed", [&](const std::string& text) { return replacedOnce(text, extNs, otherNs); },
       NotCovered, SignatureFails, SignatureFails},
      {"the root's xmlns:ext changed, each ext: element declaring the old one",
       [&](const std::string& text) {
         // Each "<ext:Name" start tag gets its own declaration of the extension namespace.
         std::string edited = replacedOnce(text, extNs, otherNs);
         for (size_t at = edited.find("<ext:"); at != std::string::npos; at = edited.find("<ext:", at + 1)) {
           size_t end = at + 5;
           while (end < edited.size() && std::isalpha(static_cast<unsigned char>(edited[end]))) ++end;
           edited.insert(end, " " + extNs);
         }
         return edited;
       },
       NotCovered, SignatureFails, SignatureFails},
      {"a second root prefix of the extension namespace declared first",
       [&](const std::string& text) {
         return replacedOnce(text, extNs, "xmlns:aaa=\"https://trust.korvtavro.org/extensions/\" " + extNs);
       },
       Read, Read, SignatureFails},
      {"a field extension without prefixed children rebound",
       [&](const std::string& text) {
         return replacedOnce(text, label, "<Extension " + otherNs + " type=\"ext:Label\">");
       },
       NotCovered, SignatureFails, SignatureFails},
  };
  struct Form {
    const char* name;
    const char* manifest;  // kit file
    const char* localManifest;  // the same form with xmlns:ext on each Extension element only
    Outcome Edit::*outcome;
  };
  const Form forms[] = {
      {"exclusive C14N", "seal/000001.xml", "seal-manifest-local-exclusive.xml", &Edit::exclusive},
      {"exclusive C14N with PrefixList ext", "seal-manifest-prefixlist.xml", "seal-manifest-local-prefixlist.xml",
       &Edit::prefixList},
      {"inclusive C14N", "seal-manifest-inclusive.xml", "seal-manifest-local-inclusive.xml", &Edit::inclusive},
  };
  korvTest::KitDirectory directory;
  for (const Form& form : forms) {
    const std::vector<unsigned char> signedBytes = kit::bytes(form.manifest);
    ASSERT_FALSE(signedBytes.empty()) << form.manifest;
    const std::string signedText(signedBytes.begin(), signedBytes.end());
    std::vector<std::pair<std::string, std::string>> rows;  // name, manifest served
    std::vector<Outcome> outcomes;
    for (const Edit& edit : edits) {
      rows.emplace_back(edit.name, edit.apply(signedText));
      outcomes.push_back(edit.*form.outcome);
    }
    const std::vector<unsigned char> local = kit::bytes(form.localManifest);
    ASSERT_FALSE(local.empty()) << form.localManifest;
    rows.emplace_back("xmlns:ext declared only on the Extension elements", std::string(local.begin(), local.end()));
    outcomes.push_back(Read);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(std::string(form.name) + ": " + rows[i].first);
      const Case c{"", "seal/iso-KT01.bin", {}, true, 0, {}, 0, "", "", {{"seal/000001.xml", rows[i].second}}};
      ::Run run(c);
      ASSERT_EQ(run.status, 0) << korvTest::logText(run.seal);
      const std::vector<int> record = korvTest::values(run.record);
      if (outcomes[i] != Read) {
        EXPECT_EQ(record[4], 0) << korvTest::logText(run.seal);
        EXPECT_EQ(record[1], 0);
        EXPECT_TRUE(korvTest::logHas(run.seal, InvalidSignature,
                                     outcomes[i] == NotCovered
                                         ? "verifyManifestSignature: the signature does not cover the namespace of 'ext'."
                                         : "XmlSignatureVerification.load: Invalid XML signature."))
            << korvTest::logText(run.seal);
        continue;
      }
      EXPECT_EQ(record, kAllNine) << korvTest::logText(run.seal);
      const Manifest& manifest = *run.seal.manifest;
      EXPECT_EQ(manifest.validityPeriod.unit, Iso22376::PeriodYears);
      EXPECT_EQ(manifest.validityPeriod.count, 10);
      EXPECT_FALSE(manifest.authorizedUsage.empty());
      EXPECT_TRUE(manifest.findDictionary("numbers"));
      auto holder = manifest.getPayloadField("holder");
      ASSERT_TRUE(holder);
      EXPECT_EQ(holder->localizedLabels, (std::map<std::string, std::string>{{"en", "Holder"}}));
    }
  }
}

// What a governance check proves: a list is signed by a certificate that the LoTL pointer
// leading to it names.
TEST(TavroVerifyTest, GovernanceOfLists) {
  // Under a refused TSL the seal's checks stay unknown.
  const std::vector<int> tslRefused = {-1, 0, 1, 0, 1, -1, -1, -1, -1};
  // A NextUpdate without dateTime closes a list: refused like a stale one, before its signature.
  const std::string openList = "<NextUpdate><dateTime>2099-12-31T00:00:00Z</dateTime></NextUpdate>";
  std::string closedTsl = kit::text("seal/tsl.xml");
  std::string closedLotl = kit::text("seal/lotl.xml");
  for (std::string* list : {&closedTsl, &closedLotl}) {
    const size_t at = list->find(openList);
    ASSERT_NE(at, std::string::npos);
    list->replace(at, openList.size(), "<NextUpdate/>");
  }
  check({
      {"closed TSL", "seal/iso-KT01.bin", {}, true, 0, tslRefused, RevocationInfoValidityPeriod,
       "verifyTslSignature: the list '" + kit::baseUrl() + "/seal/tsl.xml' is closed (no next update).", "",
       {{"seal/tsl.xml", closedTsl}}},
      {"closed LoTL", "seal/iso-KT01.bin", {}, true, UnableToVerifyCertificateChain,
       {-1, 0, 0, -1, -1, -1, -1, -1, -1}, RevocationInfoValidityPeriod,
       "verifyLotlSignature: the list '" + kit::baseUrl() + "/seal/lotl.xml' is closed (no next update).", "",
       {{"seal/lotl.xml", closedLotl}}},
      {"closed TSL, governance off", "seal/iso-KT01.bin", {}, false, 0, kAllGood, 0, "Check Governance: Disabled", "",
       {{"seal/tsl.xml", closedTsl}}},
      {"TSL re-signed by a seal signer", "seal/iso-KT01.bin", {{"seal/tsl.xml", "seal-tsl-kt01.xml"}}, true, 0,
       tslRefused, InvalidCertificationChain,
       "verifyTslSignature: the signer is not one of the certificates of the LoTL pointer."},
      {"LoTL pointer naming no signer", "seal/iso-KT01.bin", {{"seal/lotl.xml", "seal-lotl-unnamed.xml"}}, true, 0,
       kAllNine, 0, "verifyTslSignature: the LoTL pointer names no signer certificate."},
      // A list accepted (and kept) under a pointer naming no signer is judged again under one that
      // names its signers: the pointer's signers are part of what a kept result answers for.
      {"TSL of a seal signer under a pointer naming no signer", "seal/iso-KT01.bin",
       {{"seal/lotl.xml", "seal-lotl-unnamed.xml"}, {"seal/tsl.xml", "seal-tsl-kt01.xml"}}, true, 0, kAllNine, 0,
       "verifyTslSignature: the LoTL pointer names no signer certificate."},
      {"the same TSL then under the pointer naming the list signer", "seal/iso-KT01.bin",
       {{"seal/tsl.xml", "seal-tsl-kt01.xml"}}, true, 0, tslRefused, InvalidCertificationChain,
       "verifyTslSignature: the signer is not one of the certificates of the LoTL pointer."},
  });
}

namespace {

// Serves kit files at one address in turn, one per request (the last one again after the end),
// recording whether each request asked to bypass the caches; the kit serves the rest.
struct ListSequence {
  korvTest::KitServer kit;
  std::string address;
  std::vector<std::string> files;
  std::vector<bool> refreshes;

  static int serve(void* user, korvTavroResourceCallbackArgs* handle) {
    auto* self = static_cast<ListSequence*>(user);
    ResourceCallbackArgs& args = *handle->object;
    if (args.uri != self->address) return korvTest::KitServer::serve(&self->kit, handle);
    bool refresh = false;
    args.getRequiresUpdate(&refresh);
    self->refreshes.push_back(refresh);
    const std::vector<unsigned char> bytes = kit::bytes(self->files[std::min(self->refreshes.size(), self->files.size()) - 1]);
    return args.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
  }
};

}  // namespace

// A list past its next update is fetched once more past every cache; still past, it is refused.
TEST(TavroVerifyTest, StaleListIsFetchedAgainThenJudged) {
  korvTest::KitDirectory directory;
  struct Case {
    const char* name;
    std::vector<std::string> files;  // served in turn at the TSL's address
    std::vector<bool> refreshes;
    std::vector<int> record;
    std::string message;
  };
  const Case cases[] = {
      {"stale, then stale again", {"seal-tsl-stale.xml"}, {false, true}, {-1, 0, 1, 0, 1, -1, -1, -1, -1},
       "verifyTslSignature: the list '" + kit::baseUrl() + "/seal/tsl.xml' is not up to date (next update "
       "2020-01-01T00:00:00Z, now "},
      {"stale, then a later edition", {"seal-tsl-stale.xml", "seal-tsl-seq2.xml"}, {false, true}, kAllNine,
       "  >> TSL signature is ok."},
      {"fresh", {"seal/tsl.xml"}, {false}, kAllNine, "  >> TSL signature is ok."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListSequence server;
    server.address = kit::baseUrl() + "/seal/tsl.xml";
    server.files = c.files;
    Tavro seal;
    seal.setExternalResourceCallback(&ListSequence::serve, &server);
    seal.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
    const std::vector<unsigned char> bytes = kit::bytes("seal/iso-KT01.bin");
    VerificationResult record = korvTest::unsetRecord();
    EXPECT_EQ(0, seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record));
    EXPECT_EQ(c.record, korvTest::values(record)) << korvTest::logText(seal);
    EXPECT_EQ(c.refreshes, server.refreshes);
    EXPECT_TRUE(korvTest::logHas(seal, 0, c.message)) << korvTest::logText(seal);
  }
}

// A governance document whose check succeeded before has its signature pass and its signer's
// whole-path validation skipped for the same bytes; a changed byte is verified in full, and the
// list's next update and the signer's CRLs are judged on every verification.
TEST(TavroVerifyTest, GovernanceReusedForTheSameBytesOnly) {
  korvTest::KitDirectory directory;
  forgetValidDocuments();
  const std::string reused = "verifyXmlSignature: signature verified before for these bytes.";
  const std::string keptReused = "validated before for this document";
  std::string tsl = kit::text("seal/tsl.xml");
  ASSERT_FALSE(tsl.empty());
  const size_t sequence = tsl.find("<TSLSequenceNumber>1<");
  ASSERT_NE(sequence, std::string::npos);
  tsl[sequence + 19] = '2';
  // The stale list's signature itself verifies and is kept: its next update still refuses it below.
  std::string stale = kit::text("seal-tsl-stale.xml");
  Tavro direct;
  korvTest::KitServer directServer;
  directServer.attach(direct);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(0, SignatureVerification::verifyXmlSignature(direct, stale, false, true));
  EXPECT_TRUE(korvTest::logHas(direct, 0, reused)) << korvTest::logText(direct);
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;   // address under the base -> kit file served there
    std::map<std::string, std::string> bodies;  // address under the base -> bytes served there
    int status;
    std::vector<int> record;
    bool reuses;  // whether any document's signer's path was taken as validated before
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"first", {}, {}, 0, kAllNine, false, 0, "  >> TSL signature is ok."},
      {"same bytes again", {}, {}, 0, kAllNine, true, 0, "  >> Manifest signature is ok."},
      {"a changed byte of the TSL", {}, {{"seal/tsl.xml", tsl}}, 0, {-1, 0, 1, 0, 1, -1, -1, -1, -1}, true,
       InvalidSignature, "  >> TSL signature is wrong."},
      // The documents' signers fetch the issuing CA's CRL again and refuse the stale one, as the
      // seal's own chain does; the refused LoTL ends the verification.
      {"a stale revocation list", {{"int.crl", "int-stale.crl"}}, {}, UnableToVerifyCertificateChain,
       {-1, 0, 0, -1, -1, -1, -1, -1, -1}, false, RevocationInfoValidityPeriod,
       "loadCertificationChain: CRL is not up to date"},
      {"a list past its next update", {{"seal/tsl.xml", "seal-tsl-stale.xml"}}, {}, 0,
       {-1, 0, 1, 0, 1, -1, -1, -1, -1}, true, RevocationInfoValidityPeriod,
       "verifyTslSignature: the list '" + kit::baseUrl() + "/seal/tsl.xml' is not up to date"},
      {"same bytes after all that", {}, {}, 0, kAllNine, true, 0, "  >> LoTL signature is ok."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::Run run({c.name, "seal/iso-KT01.bin", c.files, true, 0, {}, 0, "", "", c.bodies});
    EXPECT_EQ(c.status, run.status) << korvTest::logText(run.seal);
    EXPECT_EQ(c.record, korvTest::values(run.record)) << korvTest::logText(run.seal);
    EXPECT_EQ(c.reuses, korvTest::logHas(run.seal, 0, keptReused)) << korvTest::logText(run.seal);
    EXPECT_TRUE(korvTest::logHas(run.seal, c.code, c.message)) << korvTest::logText(run.seal);
  }
}

// The CRLs of a kept document's signer are judged now: once the issuing CA's CRL is past its next
// update the documents are refused, although their signer's path is the one validated before,
// and accepted again once a current CRL is served.
TEST(TavroVerifyTest, KeptGovernanceRefusedOnceItsCrlIsStale) {
  korvTest::KitDirectory directory;
  forgetValidDocuments();
  // Current for eight seconds: two verifications under a sanitizer on a loaded machine fit in them.
  const std::string shortCrl = kit::path("int-short-lived-test.crl");
  const std::string command = "bash '" KORV_SOURCE_DIR "/scripts/testkit/short-lived-crl.sh' '" + kit::path("") +
                              "' 8 '" + shortCrl + "'";
  ASSERT_EQ(0, std::system(command.c_str()));
  const auto crlServed = std::chrono::steady_clock::now();
  const std::string keptReused = "validated before for this document";
  struct Step {
    const char* name;
    const char* intCrl;  // kit file served as the issuing CA's CRL
    bool waitForStale;
    int status;
    std::vector<int> record;
    bool reuses;
  };
  const Step steps[] = {
      {"first, with the short-lived CRL", "int-short-lived-test.crl", false, 0, kAllNine, false},
      {"again while it is current", "int-short-lived-test.crl", false, 0, kAllNine, true},
      // The LoTL's signer is refused with the stale CRL, which ends the verification: nothing it
      // names is used.
      {"once it is stale", "int-short-lived-test.crl", true, UnableToVerifyCertificateChain,
       {-1, 0, 0, -1, -1, -1, -1, -1, -1}, false},
      {"a current CRL served", "int.crl", false, 0, kAllNine, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.waitForStale) std::this_thread::sleep_until(crlServed + std::chrono::seconds(10));
    ::Run run({step.name, "seal/iso-KT01.bin", {{"int.crl", step.intCrl}}, true, 0, {}, 0, ""});
    EXPECT_EQ(step.status, run.status) << korvTest::logText(run.seal);
    EXPECT_EQ(step.record, korvTest::values(run.record)) << korvTest::logText(run.seal);
    EXPECT_EQ(step.reuses, korvTest::logHas(run.seal, 0, keptReused)) << korvTest::logText(run.seal);
  }
}

namespace {

// What a verification gives: its nine checks and its error items in order, the dates in their
// texts masked (two runs may fall on either side of a second).
struct Outcome {
  std::vector<int> record;
  std::vector<std::string> errors;  // "code message"
};

// The text with every date and time written as YYYY-MM-DD?hh:mm:ss replaced by "<date>".
std::string maskDates(std::string text) {
  const std::string shape = "dddd-dd-dd?dd:dd:dd";
  for (size_t i = 0; i + shape.size() <= text.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < shape.size() && match; ++k) {
      const char c = text[i + k];
      match = shape[k] == 'd' ? (c >= '0' && c <= '9') : shape[k] == '?' ? (c == 'T' || c == ' ') : c == shape[k];
    }
    if (match) text.replace(i, shape.size(), "<date>");
  }
  return text;
}

Outcome outcomeOf(::Run& run) {
  Outcome outcome{korvTest::values(run.record), {}};
  for (const auto& item : run.seal.getLog()->items)
    if (item.type == Iso22376::LogError) outcome.errors.push_back(std::to_string(item.code) + " " + maskDates(item.message));
  return outcome;
}

std::string errorsText(const Outcome& outcome) {
  std::string text;
  for (const std::string& error : outcome.errors) text += error + "\n";
  return text;
}

}  // namespace

// The invariant of reuse: verification 2, after verification 1 in the same process, gives the
// same checks and error items as verification 2 after the reset, for each answer that can change
// between them.
TEST(TavroVerifyTest, ReuseGivesWhatAFreshVerificationGives) {
  korvTest::KitDirectory directory;
  const std::map<std::string, std::string> cadesList = {{"seal/tsl.xml", "seal-tsl-cades.xml"},
                                                        {"seal/tsl.pkcs7.p7s", "seal-tsl-cades.pkcs7.p7s"}};
  std::map<std::string, std::string> cadesOtherSignature = cadesList;
  cadesOtherSignature["seal/tsl.pkcs7.p7s"] = "seal-tsl-cades-kt01.pkcs7.p7s";
  struct Case {
    const char* name;
    std::map<std::string, std::string> first;   // address under the base -> kit file, verification 1
    std::map<std::string, std::string> second;  // the same for verification 2
    std::vector<int> record;                    // verification 2's checks
  };
  const Case cases[] = {
      {"the issuing CA's new CRL revokes the list signer", {}, {{"int.crl", "int-revoking-listsigner.crl"}},
       {-1, 0, 0, -1, -1, -1, -1, -1, -1}},
      {"the issuing CA's new CRL revokes the manifest signer", {}, {{"int.crl", "int-revoking-manifestsigner.crl"}},
       {1, 0, 1, 1, 0, -1, 1, 1, -1}},
      {"the issuing CA's CRL served stale", {}, {{"int.crl", "int-stale.crl"}},
       {-1, 0, 0, -1, -1, -1, -1, -1, -1}},
      // Every list's signer chain must end at the directory's certificate: the LoTL is refused.
      {"the directory's address answers another root of the same name", {}, {{"root.der", "twin-root.der"}},
       {-1, 0, 0, -1, -1, -1, -1, -1, -1}},
      {"the list past its next update", {}, {{"seal/tsl.xml", "seal-tsl-stale.xml"}},
       {-1, 0, 1, 0, 1, -1, -1, -1, -1}},
      {"the pointer names other signer certificates", {}, {{"seal/lotl.xml", "seal-lotl-other-signer.xml"}},
       {-1, 0, 1, 0, 1, -1, -1, -1, -1}},
      {"another .p7s beside the same CAdES list", cadesList, cadesOtherSignature, {-1, 0, 1, 0, 1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forgetValidDocuments();
    ::Run first({c.name, "seal/iso-KT01.bin", c.first, true, 0, {}, 0, ""});
    ASSERT_EQ(kAllNine, korvTest::values(first.record)) << korvTest::logText(first.seal);
    ::Run afterFirst({c.name, "seal/iso-KT01.bin", c.second, true, 0, {}, 0, ""});
    const Outcome reused = outcomeOf(afterFirst);
    EXPECT_TRUE(korvTest::logHas(afterFirst.seal, 0, "signature verified before for these bytes."))
        << korvTest::logText(afterFirst.seal);
    forgetValidDocuments();
    ::Run alone({c.name, "seal/iso-KT01.bin", c.second, true, 0, {}, 0, ""});
    const Outcome fresh = outcomeOf(alone);
    EXPECT_EQ(c.record, fresh.record) << korvTest::logText(alone.seal);
    EXPECT_EQ(fresh.record, reused.record) << korvTest::logText(afterFirst.seal);
    EXPECT_EQ(fresh.errors, reused.errors) << "after verification 1:\n"
                                           << errorsText(reused) << "alone:\n"
                                           << errorsText(fresh);
    EXPECT_FALSE(fresh.errors.empty());
  }
}

// A list or manifest that failed its governance check names nothing that is used: a LoTL's
// lists are not fetched and the verification ends; under a TSL, no signer, issuer or CRL is
// fetched for the seal and its checks stay unknown, while the manifest (with its own check) still
// decodes the payload; a manifest gives no policies. With governance off the lists are used as
// they are. The kit's server listens on the kit's port and sees every download.
TEST(TavroVerifyTest, FailedListsNameNothingUsed) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string failedList = "' failed its governance check; nothing it names is used.";
  struct Case {
    const char* name;
    std::string seal;
    std::map<std::string, std::string> served;  // address under the base -> kit file
    bool governance;
    int status;
    std::vector<int> record;
    int code;
    std::string message;
    bool payload;                       // whether the payload was decoded
    std::vector<std::string> unfetched;  // addresses under the base never requested
    std::vector<std::string> fetched;    // addresses under the base requested
  };
  const Case cases[] = {
      {"LoTL edited after signing", "seal/iso-KT01.bin", {{"seal/lotl.xml", "seal-lotl-edited.xml"}}, true,
       UnableToVerifyCertificateChain, {-1, 0, 0, -1, -1, -1, -1, -1, -1}, UnableToVerifyCertificateChain,
       "verify: '" + base + "/seal/lotl.xml" + failedList, false,
       {"seal/tsl-attacker.xml", "seal/tsl.xml", "seal/000001.xml", "KT01.cer", "int.crl"}, {"seal/lotl.xml"}},
      {"LoTL edited after signing, governance off", "seal/iso-KT01.bin", {{"seal/lotl.xml", "seal-lotl-edited.xml"}},
       false, DownloadError, kUnset, DownloadError, "", false, {"seal/tsl.xml"}, {"seal/tsl-attacker.xml"}},
      // Without an enveloped signature, its detached one is looked for; that it cannot be had
      // leaves the list unchecked, and unused all the same.
      {"unsigned TSL naming the attacker's CA", "seal/iso-evil.bin", {{"seal/tsl.xml", "seal-tsl-unsigned-evil.xml"}},
       true, 0, {-1, -1, 1, -1, 1, -1, -1, -1, -1}, UnableToVerifyCertificateChain,
       "verify: '" + base + "/seal/tsl.xml' could not be checked: the detached signature '" + base +
           "/seal/tsl.pkcs7.p7s' could not be fetched (error -8008); nothing it names is used.",
       true, {"evil/KT01.cer", "evil-root.der", "evil-root.crl"}, {"seal/tsl.xml", "seal/000001.xml"}},
      {"unsigned TSL naming the attacker's CA, governance off", "seal/iso-evil.bin",
       {{"seal/tsl.xml", "seal-tsl-unsigned-evil.xml"}}, false, 0, kAllGood, 0,
       "SignatureVerification.verify: use hashing algorithm", true, {}, {"evil/KT01.cer", "evil-root.crl"}},
      {"manifest whose signature is refused", "seal/iso-KT01.bin", {{"seal/000001.xml", "seal-manifest-xpath.xml"}},
       true, 0, {1, 0, 1, 1, 0, -1, 1, 1, -1}, UnableToVerifyCertificateChain,
       "verify: the manifest '" + base + "/seal/000001.xml' failed its governance check; its policies are not used.",
       true, {}, {"KT01.cer", "int.crl"}},
      {"genuine lists", "seal/iso-KT01.bin", {}, true, 0, kAllNine, 0, "  >> Manifest signature is ok.", true, {},
       {"seal/tsl.xml", "KT01.cer", "int.crl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::KitListener listener;
    if (!listener.running()) GTEST_SKIP() << "the kit's port is taken";
    for (const auto& s : c.served) listener.served[base + "/" + s.first] = s.second;
    Tavro seal;
    listener.attach(seal);
    seal.setLotlUrl((base + "/seal/lotl.xml").c_str());
    seal.setVerifiesGovernance(c.governance);
    const std::vector<unsigned char> bytes = kit::bytes(c.seal);
    VerificationResult record = korvTest::unsetRecord();
    EXPECT_EQ(c.status, seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record))
        << korvTest::logText(seal);
    EXPECT_EQ(c.record, korvTest::values(record)) << korvTest::logText(seal);
    EXPECT_TRUE(korvTest::logHas(seal, c.code, c.message)) << korvTest::logText(seal);
    EXPECT_EQ(c.payload, seal.payload->get("holder") != nullptr) << korvTest::logText(seal);
    for (const std::string& address : c.unfetched)
      EXPECT_FALSE(listener.sawRequestFor(base + "/" + address)) << address;
    for (const std::string& address : c.fetched)
      EXPECT_TRUE(listener.sawRequestFor(base + "/" + address)) << address;
  }
}

// Each step that finds a verified seal not valid tells why among the errors the report prints
// (the log's error items): expired, signed before its signer's Not Before, signed after its
// signer's revocation, dated ahead of now.
TEST(TavroVerifyTest, ErrorsTellWhyASealIsNotValid) {
  korvTest::KitDirectory directory;
  struct Row {
    Case run;
    std::vector<std::string> errors;  // "code message", dates masked
  };
  const Row rows[] = {
      {{"expired", "seal/iso-KT01-expired.bin", {}, true, 0, {}, 0, ""},
       {"-8015 checkVdsValidityPeriod: the seal expired on <date> (now <date>)."}},
      {{"signed before Not Before", "seal/iso-KT01-early.bin", {}, true, 0, {}, 0, ""},
       {"-8019 SignatureVerification.verify: VDS signature date is <date> but certificate 'Not Before' date is "
        "<date>. vdsNotExpired = 0"}},
      {{"revoked before signing", "seal/iso-KT01-late.bin", {{"int.crl", "int-superseded.crl"}}, true, 0, {}, 0, ""},
       {"-8019 SignatureVerification.verify: VDS signature date is <date> but certificate revocation date is <date>. "
        "vdsNotExpired = 0"}},
      {{"signing time later than now", "seal/iso-KT01.bin", {}, true, 0, {}, 0, "", "", {}, 1906502400},
       {"-8015 SignatureVerification.verify: the seal's signing time <date> is later than now (<date>)."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.run.name);
    ::Run run(row.run);
    const Outcome outcome = outcomeOf(run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(outcome.record[5], 0) << errorsText(outcome);
    EXPECT_EQ(outcome.errors, row.errors) << errorsText(outcome);
    // The step that found it so is the reason the page gives, without the code location that
    // opens its log line and the record's field name after it.
    std::string reason = row.errors.front().substr(6);
    reason = reason.substr(reason.find(": ") + 2);
    if (reason.size() > 18 && reason.compare(reason.size() - 18, 18, " vdsNotExpired = 0") == 0)
      reason.resize(reason.size() - 18);
    EXPECT_EQ(maskDates(run.seal.findings.of(Check::NotExpired).message), reason);
    EXPECT_EQ(run.seal.findings.of(Check::NotExpired).expiryDate, std::string(row.run.name) == "expired");
  }
}
