// Every check is judged once: the record, the report's words and the page's state and reason all
// come from the seal's findings and agree. A signer whose certificate is proven has its seal's
// signature checked whatever document above it is missing; a certificate that is not proven
// never makes a genuine seal read "failed"; a check that could not run reads -1, never 0. Each
// case sits beside its control with every document served.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Findings.h"
#include "core/PresentationViewBuilder.h"
#include "core/Tavro.h"
#include "core/tests/VerdictWorld.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;
using korvTest::Start;

namespace {

enum class Kind { Iso, French, Tunisian };

}  // namespace

TEST(VerdictJudgedOnce, RecordReportAndPageSayTheSame) {
  const std::string base = kit::baseUrl();
  const std::string tunisianCa = tunisianCertificateFolder() + "TN01.pem";
  const std::vector<int> allGood = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<int> none = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  struct Case {
    const char* name;
    Kind kind;
    std::string seal;  // kit file
    bool governance;
    korvTest::Served served;
    std::vector<int> record;
    const char* state;
    std::string reason;  // the page's reason, up to its end or to the current time it gives
    std::string pinned = "";  // the kit certificate the Tunisian CA is pinned to; empty: its own
  };
  const std::string rootCrlNotHad =
      "the CRL '" + base + "/root.crl' of 'CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE' could not be fetched";
  // A governance check that could not run names the document its signer's chain could not have.
  const std::string lotlNotChecked = "'" + base + "/seal/lotl.xml' could not be checked: ";
  const std::string rootNotHad = "the issuer certificate of 'CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE' could not be "
                                 "fetched from '" + base + "/root.der'";
  const std::string manifestNotChecked = "the manifest '" + base + "/seal/000001.xml' could not be checked: ";
  const Case cases[] = {
      // ISO 22376: the signer KT01 under int under root, the TSL's CA.
      {"ISO, everything served", Kind::Iso, "seal/iso-KT01.bin", true, {}, allGood, "verified", ""},
      {"ISO tampered, everything served", Kind::Iso, "seal/iso-KT01-tampered-payload.bin", false, {},
       {1, -1, -1, -1, -1, 1, 0, 1, 1}, "failed", ""},
      {"ISO tampered, the root's CRL missing", Kind::Iso, "seal/iso-KT01-tampered-payload.bin", false,
       {{}, {base + "/root.crl"}}, {-1, -1, -1, -1, -1, -1, 0, 1, -1}, "failed", ""},
      {"ISO genuine, the root's CRL missing", Kind::Iso, "seal/iso-KT01.bin", false, {{}, {base + "/root.crl"}},
       {-1, -1, -1, -1, -1, -1, 1, 1, -1}, "couldNotRun", rootCrlNotHad},
      {"ISO genuine, the root's CRL missing, governance on", Kind::Iso, "seal/iso-KT01.bin", true,
       {{}, {base + "/root.crl"}}, none, "couldNotRun", lotlNotChecked + rootCrlNotHad},
      {"ISO genuine, a self-made KT01 at the signer's address", Kind::Iso, "seal/iso-KT01.bin", false,
       {{{base + "/KT01.cer", "self-KT01.der"}}, {}}, {0, -1, -1, -1, -1, -1, -1, -1, -1}, "notTrusted",
       "CRL '" + base + "/int.crl' is not issued by the issuer of 'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'."},
      // French 2D-Doc: FK01 under fr-ca, the national TSL's CA, under root.
      {"French, everything served", Kind::French, "2ddoc/seal-v4.txt", true, {}, {1, 1, -1, 1, -1, 1, 1, -1, -1},
       "verified", ""},
      {"French tampered, everything served", Kind::French, "2ddoc/seal-v4-tampered.txt", true, {},
       {1, 1, -1, 1, -1, 1, 0, -1, -1}, "failed", ""},
      {"French tampered, the root withheld", Kind::French, "2ddoc/seal-v4-tampered.txt", true,
       {{}, {base + "/root.der"}}, {-1, 1, -1, 1, -1, -1, 0, -1, -1}, "failed", ""},
      {"French genuine, the root withheld", Kind::French, "2ddoc/seal-v4.txt", true, {{}, {base + "/root.der"}},
       {-1, 1, -1, 1, -1, -1, 1, -1, -1}, "couldNotRun",
       "the issuer certificate of 'CN=KORV 2D-Doc CA FRKT,OU=2D-Doc,O=KORV Tavro Test,C=SE' could not be fetched"},
      {"French genuine, a self-made FK01 at the signer's address", Kind::French, "2ddoc/seal-v4.txt", true,
       {{{base + "/2ddoc/?name=FK01", "2ddoc/self-FK01.der"}}, {}}, {0, 1, -1, 1, -1, -1, -1, -1, -1}, "notTrusted",
       "CRL '" + base + "/2ddoc/fr-ca.crl' is not issued by the issuer of 'CN=FK01,OU=2D-Doc,O=KORV Tavro Test,C=SE'."},
      // Tunisian 2D-Doc: TK01 under the Tunisian CA.
      {"Tunisian, everything served", Kind::Tunisian, "2ddoc/seal-tn.txt", true, {},
       {1, -1, -1, -1, -1, 1, 1, -1, -1}, "verified", ""},
      {"Tunisian tampered, everything served", Kind::Tunisian, "2ddoc/seal-tn-tampered.txt", true, {},
       {1, -1, -1, -1, -1, 1, 0, -1, -1}, "failed", ""},
      {"Tunisian tampered, the CA's CRL missing", Kind::Tunisian, "2ddoc/seal-tn-tampered.txt", true,
       {{}, {base + "/2ddoc/tn-ca.crl"}}, {-1, -1, -1, -1, -1, -1, 0, -1, -1}, "failed", ""},
      {"Tunisian genuine, the CA's CRL missing", Kind::Tunisian, "2ddoc/seal-tn.txt", true,
       {{}, {base + "/2ddoc/tn-ca.crl"}}, {-1, -1, -1, -1, -1, -1, 1, -1, -1}, "couldNotRun",
       "the CRL '" + base + "/2ddoc/tn-ca.crl' of 'CN=TK01,OU=2D-Doc,O=KORV Tavro Test,C=SE' could not be fetched"},
      {"Tunisian, an HTML page at the CA's address", Kind::Tunisian, "2ddoc/seal-tn.txt", true,
       {{{tunisianCa, "captive-portal.html"}}, {}}, none, "couldNotRun",
       "the Tunisian CA certificate '" + tunisianCa + "' could not be had: the answer is not a certificate ("},
      // A certificate that loads and is not the pinned one stays a fault.
      {"Tunisian, the CA is not the pinned certificate", Kind::Tunisian, "2ddoc/seal-tn.txt", true, {},
       {0, -1, -1, -1, -1, -1, -1, -1, -1},
       "notTrusted", "the Tunisian CA certificate (SHA-256 ", "int"},
      // Governance checks that could not run.
      {"CAdES manifest, everything served", Kind::Iso, "seal/iso-KT01.bin", true,
       {{{base + "/seal/000001.xml", "seal/000001-cades.xml"},
         {base + "/seal/000001.pkcs7.p7s", "seal/000001-cades.pkcs7.p7s"}},
        {}},
       allGood, "verified", ""},
      {"CAdES manifest, its signature withheld", Kind::Iso, "seal/iso-KT01.bin", true,
       {{{base + "/seal/000001.xml", "seal/000001-cades.xml"}}, {base + "/seal/000001.pkcs7.p7s"}},
       {1, -1, 1, 1, -1, -1, 1, 1, -1}, "couldNotRun", manifestNotChecked},
      {"CAdES manifest, its signature an HTML page", Kind::Iso, "seal/iso-KT01.bin", true,
       {{{base + "/seal/000001.xml", "seal/000001-cades.xml"},
         {base + "/seal/000001.pkcs7.p7s", "captive-portal.html"}},
        {}},
       {1, -1, 1, 1, -1, -1, 1, 1, -1}, "couldNotRun", manifestNotChecked},
      {"the manifest an HTML page", Kind::Iso, "seal/iso-KT01.bin", true,
       {{{base + "/seal/000001.xml", "captive-portal.html"}}, {}}, {-1, -1, 1, 1, -1, -1, -1, -1, -1}, "couldNotRun",
       "the answer at '" + base + "/seal/000001.xml' is not a manifest."},
      {"the governance root withheld", Kind::Iso, "seal/iso-KT01.bin", true, {{}, {base + "/root.der"}}, none,
       "couldNotRun", lotlNotChecked + rootNotHad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::KitDirectory directory(!c.pinned.empty() ? c.pinned : c.kind == Kind::Tunisian ? "2ddoc/tn-ca" : "int");
    korvTest::VerdictServer server;
    Tavro seal;
    seal.setVerifiesGovernance(c.governance);
    VerificationResult handed;
    korvTest::verifyInWorld(seal, server, c.seal, c.kind == Kind::Iso ? Start::Lotl : Start::None, "seal/lotl.xml",
                            c.served, handed);
    const std::string log = korvTest::logText(seal);
    // The record handed out, the record read back and the one the verdict derives are one.
    VerificationResult kept;
    seal.getVerificationResult(&kept);
    const Verdict verdict = seal.verdict();
    EXPECT_EQ(c.record, korvTest::values(handed)) << log;
    EXPECT_EQ(korvTest::values(kept), korvTest::values(handed));
    EXPECT_EQ(korvTest::values(verdict.record), korvTest::values(handed));
    // The report's nine words say what the record says.
    for (size_t index = 0; index < c.record.size(); ++index) {
      SCOPED_TRACE(verificationResultFields[index].label);
      EXPECT_STREQ(verdict.words[index], c.record[index] == 1 ? "Ok" : c.record[index] == 0 ? "Error" : "Unverified");
    }
    // The page: its state, and the reason it gives with it.
    const PresentationViewBuilder::SignatureState state = PresentationViewBuilder::signatureState(seal);
    EXPECT_STREQ(c.state, PresentationViewBuilder::signatureStateName(state)) << log;
    const std::string reason = PresentationViewBuilder::signatureStateReason(seal, state);
    EXPECT_EQ(reason, verdict.reason);
    EXPECT_EQ(reason.compare(0, c.reason.size(), c.reason), 0) << reason << "\n" << log;
    // Never verified while a value reads 0.
    if (state == SignatureState::Verified) {
      EXPECT_EQ(std::count(c.record.begin(), c.record.end(), 0), 0);
    }
  }
}
