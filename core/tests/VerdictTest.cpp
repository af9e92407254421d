// The verdict of a seal when a document could not be had: every check runs on what was had and a
// fault it proves is shown; with nothing proven the check could not run, and never verified.
// Each case sits beside its control with every document served. The kit's documents come
// through the resource callback; a withheld address answers "not found".
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "core/TavroError.h"
#include "core/tests/VerdictWorld.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;

using korvTest::Start;

TEST(Verdict, ProvenFindingsShowWhateverElseIsMissing) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string national = french2dDocTslUrl;
  const std::string expired = "the seal expired on 2025-01-02T00:00:00 (now ";
  const std::string ahead = "the seal's signing time 2034-01-01T00:00:00 is later than now (";
  const std::string aheadDay = "the seal's signing time 2034-01-01 is later than now (";
  const std::string caNotRoot = "TSL embedded certificate is not a root certificate.";
  const std::string early = "VDS signature date is 2023-06-01 but certificate 'Not Before' date is "
                            "2024-01-01T00:00:00.";
  const std::string late = "VDS signature date is 2025-06-01 but certificate revocation date is 2025-03-01T12:00:00.";
  const std::string rootNotHad = "the issuer certificate of 'CN=KORV 2D-Doc CA FRKT,OU=2D-Doc,O=KORV Tavro Test,C=SE' "
                                 "could not be fetched";
  const std::string intNotHad = "the issuer certificate of 'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE' could not be "
                                "fetched";
  const std::string staleNational =
      "the list '" + national + "' is not up to date (next update 2020-01-01T00:00:00Z, now ";
  struct Case {
    const char* name;
    std::string seal;  // kit file
    Start start;
    std::string startPath;  // kit path of the starting document
    bool governance;
    bool signature;
    std::map<std::string, std::string> served;  // address -> kit file served there instead
    std::vector<std::string> withheld;          // addresses not answered
    std::set<std::string> refreshFails;
    int status;
    std::vector<int> record;
    const char* state;
    std::string reason;  // the page's reason, up to its end or to the current time it gives
  };
  const Case cases[] = {
      // The expiry against a manifest whose check passed.
      {"expired seal, everything served", "seal/iso-KTA1-expired.bin", Start::Lotl, "seal/lotl.xml", true, true, {},
       {}, {}, 0, {1, 1, 1, 1, 1, 0, 1, 1, 1}, "notValid", expired},
      {"expired seal, its chain's CRL withheld", "seal/iso-KTA1-expired.bin", Start::Lotl, "seal/lotl.xml", true,
       true, {}, {base + "/ca-a.crl"}, {}, 0, {-1, 1, 1, 1, 1, 0, 1, 1, -1}, "notValid", expired},
      {"expired seal from the TSL, everything served", "seal/iso-KT01-expired.bin", Start::Tsl, "seal/tsl-a.xml",
       true, true, {}, {}, {}, 0, {1, 1, -1, 1, 1, 0, 1, 1, 1}, "notValid", expired},
      {"expired seal from the TSL, the TSL signer's CRL withheld", "seal/iso-KT01-expired.bin", Start::Tsl,
       "seal/tsl-a.xml", true, true, {}, {base + "/ca-a.crl"}, {}, 0, {-1, -1, -1, -1, 1, 0, -1, -1, -1}, "notValid",
       expired},
      {"expired seal from its manifest", "seal/iso-KT01-expired.bin", Start::Manifest, "seal/000003.xml", true, true,
       {}, {}, {}, 0, {-1, 1, -1, -1, 1, 0, -1, -1, -1}, "notValid", expired},
      {"expired seal from its manifest, signature not checked", "seal/iso-KT01-expired.bin", Start::Manifest,
       "seal/000003.xml", true, false, {}, {}, {}, 0, {-1, 1, -1, -1, 1, 0, -1, -1, -1}, "notValid", expired},
      // A signing time ahead of now, from the seal alone.
      {"seal dated ahead, everything served", "seal/iso-KT01-notafter.bin", Start::Lotl, "seal/lotl.xml", true, true,
       {}, {}, {}, 0, {1, 1, 1, 1, 1, 0, 1, 1, 1}, "notValid", ahead},
      {"seal dated ahead, its issuer withheld", "seal/iso-KT01-notafter.bin", Start::Lotl, "seal/lotl.xml", false,
       true, {}, {base + "/int.der"}, {}, 0, {-1, -1, -1, -1, -1, 0, -1, -1, -1}, "notValid", ahead},
      {"seal dated ahead, signature not checked", "seal/iso-KT01-notafter.bin", Start::Lotl, "seal/lotl.xml", true,
       false, {}, {}, {}, 0, {-1, 1, 1, 1, 1, 0, -1, -1, -1}, "notValid", ahead},
      {"French seal dated ahead, everything served", "2ddoc/seal-v4-ahead.txt", Start::None, "", true, true, {}, {},
       {}, 0, {1, 1, -1, 1, -1, 0, 1, -1, -1}, "notValid", aheadDay},
      {"French seal dated ahead, its signer's certificate withheld", "2ddoc/seal-v4-ahead.txt", Start::None, "",
       true, true, {}, {base + "/2ddoc/?name=FK01"}, {}, 0, {-1, 1, -1, 1, -1, 0, -1, -1, -1}, "notValid",
       aheadDay},
      {"French seal dated ahead, signature not checked", "2ddoc/seal-v4-ahead.txt", Start::None, "", true, false, {},
       {}, {}, 0, {-1, -1, -1, -1, -1, 0, -1, -1, -1}, "notValid", aheadDay},
      // The TSL's CA certificate is not a root: proven from the list alone.
      {"TSL naming the issuing CA", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml", false, true,
       {{base + "/seal/tsl.xml", "seal/tsl-int.xml"}}, {}, {}, 0, {1, -1, -1, -1, -1, 1, 1, 0, 1}, "notTrusted",
       caNotRoot},
      {"TSL naming the issuing CA, the CA's issuer withheld", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       false, true, {{base + "/seal/tsl.xml", "seal/tsl-int.xml"}}, {base + "/root.der"}, {}, 0,
       {-1, -1, -1, -1, -1, -1, 1, 0, -1}, "notTrusted", caNotRoot},
      // A French seal whose path is whole up to the national TSL's CA, the root above it withheld.
      {"French seal signed before its certificate", "2ddoc/seal-v4-early.txt", Start::None, "", true, true, {}, {},
       {}, 0, {0, 1, -1, 1, -1, 0, 1, -1, -1}, "notValid", early},
      {"French seal signed before its certificate, root withheld", "2ddoc/seal-v4-early.txt", Start::None, "", true,
       true, {}, {base + "/root.der"}, {}, 0, {0, 1, -1, 1, -1, 0, 1, -1, -1}, "notValid", early},
      {"French seal signed after its revocation", "2ddoc/seal-v4-late.txt", Start::None, "", true, true,
       {{base + "/2ddoc/fr-ca.crl", "2ddoc/fr-ca-revoking.crl"}}, {}, {}, 0, {1, 1, -1, 1, -1, 0, 1, -1, -1},
       "notValid", late},
      {"French seal signed after its revocation, root withheld", "2ddoc/seal-v4-late.txt", Start::None, "", true,
       true, {{base + "/2ddoc/fr-ca.crl", "2ddoc/fr-ca-revoking.crl"}}, {base + "/root.der"}, {}, 0,
       {-1, 1, -1, 1, -1, 0, 1, -1, -1}, "notValid", late},
      // Nothing proven from what was had: the check could not run.
      {"signer revoked before signing", "seal/iso-KT01-late.bin", Start::Lotl, "seal/lotl.xml", false, true,
       {{base + "/int.crl", "int-superseded.crl"}}, {}, {}, 0, {1, -1, -1, -1, -1, 0, 1, 1, 1}, "notValid",
       "VDS signature date is 2025-06-01T00:00:00 but certificate revocation date is 2025-03-01T12:00:00."},
      {"signer revoked before signing, its CA certificate withheld", "seal/iso-KT01-late.bin", Start::Lotl,
       "seal/lotl.xml", false, true, {{base + "/int.crl", "int-superseded.crl"}}, {base + "/int.der"}, {}, 0,
       {-1, -1, -1, -1, -1, -1, -1, -1, -1}, "couldNotRun", intNotHad},
      {"CA compromised in the root's CRL", "2ddoc/seal-v4.txt", Start::None, "", true, true,
       {{base + "/root.crl", "root-frca-compromise.crl"}}, {}, {}, 0, {0, 1, -1, 1, -1, 0, -1, -1, -1},
       "notTrusted", "'CN=KORV 2D-Doc CA FRKT,OU=2D-Doc,O=KORV Tavro Test,C=SE' was revoked for key compromise on 2025-03-01T12:00:00"},
      {"CA compromised in the root's CRL, root withheld", "2ddoc/seal-v4.txt", Start::None, "", true, true,
       {{base + "/root.crl", "root-frca-compromise.crl"}}, {base + "/root.der"}, {}, 0,
       {-1, 1, -1, 1, -1, -1, 1, -1, -1}, "couldNotRun", rootNotHad},
      // A stale national list is not trusted, whether or not its refresh can be had.
      {"stale national TSL, stale again when refreshed", "2ddoc/seal-v4.txt", Start::None, "", true, true,
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {}, 0, {-1, 0, -1, 0, -1, -1, -1, -1, -1}, "notTrusted",
       staleNational},
      {"stale national TSL, its refresh not had", "2ddoc/seal-v4.txt", Start::None, "", true, true,
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {national}, 0, {-1, 0, -1, 0, -1, -1, -1, -1, -1}, "notTrusted",
       staleNational},
      // A verification that ends before its checks names what ended it.
      {"agency the LoTL does not list", "seal/iso-KT01-krz.bin", Start::Lotl, "seal/lotl.xml", true, true, {}, {},
       {}, BadInputLotl, {-1, -1, -1, -1, -1, -1, -1, -1, -1}, "couldNotRun",
       "TSL for manifest 000001 not found in LoTL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::VerdictServer server;
    Tavro seal;
    seal.setVerifiesGovernance(c.governance);
    seal.setVerifiesSignature(c.signature);
    VerificationResult record;
    EXPECT_EQ(c.status, korvTest::verifyInWorld(seal, server, c.seal, c.start, c.startPath,
                                                {c.served, c.withheld, c.refreshFails}, record))
        << korvTest::logText(seal);
    EXPECT_EQ(c.record, korvTest::values(record)) << korvTest::logText(seal);
    const PresentationViewBuilder::SignatureState state = PresentationViewBuilder::signatureState(seal);
    EXPECT_STREQ(c.state, PresentationViewBuilder::signatureStateName(state)) << korvTest::logText(seal);
    const std::string reason = PresentationViewBuilder::signatureStateReason(seal, state);
    EXPECT_EQ(reason.compare(0, c.reason.size(), c.reason), 0) << reason << "\n" << korvTest::logText(seal);
  }
}
