// The verdict of a seal from the documents of its trust-list walk. A list past its next update
// stays judged as stale whatever became of its refresh (not had, not a list, an older list), and
// a refresh that is fresh replaces it. A document that is not what its address was asked for (a list, a
// manifest, a detached signature answered by an HTML page) is one that could not be had, named
// by its own address. Each case sits beside its control.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "core/TavroError.h"
#include "core/tests/VerdictWorld.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;
using korvTest::Start;

namespace {

const char* const kHtml = "captive-portal.html";

}  // namespace

TEST(VerdictLists, StaleListsAndAnswersThatAreNotTheDocument) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string lotl = base + "/seal/lotl.xml";
  const std::string tsl = base + "/seal/tsl.xml";
  const std::string manifest = base + "/seal/000001.xml";
  const std::string p7s = base + "/seal/000001.pkcs7.p7s";
  const std::string national = french2dDocTslUrl;
  const std::string staleTsl = "the list '" + tsl + "' is not up to date (next update 2020-01-01T00:00:00Z, now ";
  const std::string staleLotl = "the list '" + lotl + "' is not up to date (next update 2020-01-01T00:00:00Z, now ";
  const std::string staleNational =
      "the list '" + national + "' is not up to date (next update 2020-01-01T00:00:00Z, now ";
  const std::map<std::string, std::string> cades = {{manifest, "seal/000001-cades.xml"},
                                                    {p7s, "seal/000001-cades.pkcs7.p7s"}};
  const std::vector<int> all = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::vector<int> staleTslRecord = {-1, 0, 1, 0, 1, -1, -1, -1, -1};
  const std::vector<int> staleLotlRecord = {-1, 0, 0, -1, -1, -1, -1, -1, -1};
  const std::vector<int> staleNationalRecord = {-1, 0, -1, 0, -1, -1, -1, -1, -1};
  const std::vector<int> unset = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  const std::string nationalNotAList =
      "the answer at '" + national + "' is not a TSL, so the seal's signature is not checked.";
  const std::string notAList =
      "SignatureVerification.verify: the answer at '" + national + "' to the refresh is not a TSL; the list read before "
      "is judged.";
  struct Case {
    const char* name;
    std::string seal;  // kit file
    Start start;
    std::string startPath;                      // kit path of the starting document
    std::map<std::string, std::string> served;  // address -> kit file served there instead
    std::set<std::string> refreshFails;
    std::map<std::string, std::string> refreshServes;  // address -> kit file its refresh answers
    int status;
    std::vector<int> record;
    const char* state;
    std::string reason;  // the page's reason, up to its end or to the current time it gives
    std::string logged;  // a log line part, when one is asked for
  };
  const Case cases[] = {
      // The ISO TSL past its next update: whatever became of its refresh, it is not trusted;
      // a fresh refresh replaces it.
      {"ISO seal, every document served", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml", {}, {}, {}, 0, all,
       "verified", "", ""},
      {"stale TSL, stale again when refreshed", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {}, 0, staleTslRecord, "notTrusted", staleTsl, ""},
      {"stale TSL, its refresh an HTML page", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, kHtml}}, 0, staleTslRecord, "notTrusted", staleTsl,
       "walkTrustLists: the answer at '" + tsl + "' to the refresh is not a TSL; the list read before is judged."},
      {"stale TSL, its refresh not had", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {tsl}, {}, 0, staleTslRecord, "notTrusted", staleTsl, ""},
      {"stale TSL, its refresh fresh", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, "seal/tsl.xml"}}, 0, all, "verified", "", ""},
      // A replayed older list, fresh as it says, never takes the place of the stale later one.
      {"stale TSL (sequence 5), its refresh an older list (sequence 1)", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", {{tsl, "seal-tsl-stale-seq5.xml"}}, {}, {{tsl, "seal/tsl.xml"}}, 0, staleTslRecord,
       "notTrusted", staleTsl,
       "walkTrustLists: the answer at '" + tsl + "' is older than the list in hand (sequence 1 < 5); the list read "
       "before is judged."},
      {"stale TSL from its own address, its refresh an HTML page", "seal/iso-KT01.bin", Start::Tsl, "seal/tsl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, kHtml}}, 0, {-1, 0, -1, 0, 1, -1, -1, -1, -1}, "notTrusted",
       staleTsl, ""},
      // Same sequence number, told apart by their issue dates.
      {"stale TSL (issued 2019-12-01), its refresh issued earlier", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", {{tsl, "seal-tsl-stale-issued.xml"}}, {}, {{tsl, "seal-tsl-issued-2019-06.xml"}}, 0,
       staleTslRecord, "notTrusted", staleTsl,
       "walkTrustLists: the answer at '" + tsl + "' is older than the list in hand (issued 2019-06-01T00:00:00Z < "
       "2019-12-01T00:00:00Z); the list read before is judged."},
      {"stale TSL (issued 2019-12-01), its refresh issued later", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale-issued.xml"}}, {}, {{tsl, "seal-tsl-issued-2024-06.xml"}}, 0, all, "verified", "", ""},
      // A list whose elements carry a namespace prefix is a list like any other.
      {"a TSL whose elements carry a prefix", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal/tsl-prefixed.xml"}}, {}, {}, 0, all, "verified", "", ""},
      {"stale TSL, its refresh a list whose elements carry a prefix", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, "seal/tsl-prefixed.xml"}}, 0, all, "verified", "",
       ""},
      // The LoTL past its next update, the same.
      {"stale LoTL, stale again when refreshed", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{lotl, "seal/lotl-stale.xml"}}, {}, {}, UnableToVerifyCertificateChain, staleLotlRecord, "notTrusted",
       staleLotl, ""},
      {"stale LoTL, its refresh an HTML page", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{lotl, "seal/lotl-stale.xml"}}, {}, {{lotl, kHtml}}, UnableToVerifyCertificateChain, staleLotlRecord,
       "notTrusted", staleLotl,
       "walkTrustLists: the answer at '" + lotl + "' to the refresh is not a LoTL; the list read before is judged."},
      {"stale LoTL, its refresh not had", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{lotl, "seal/lotl-stale.xml"}}, {lotl}, {}, UnableToVerifyCertificateChain, staleLotlRecord, "notTrusted",
       staleLotl, ""},
      {"stale LoTL, its refresh fresh", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{lotl, "seal/lotl-stale.xml"}}, {}, {{lotl, "seal/lotl.xml"}}, 0, all, "verified", "", ""},
      // The national 2D-Doc TSL, the same.
      {"French seal, every document served", "2ddoc/seal-v4.txt", Start::None, "", {}, {}, {}, 0,
       {1, 1, -1, 1, -1, 1, 1, -1, -1}, "verified", "", ""},
      {"stale national TSL, its refresh an HTML page", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, kHtml}}, 0, staleNationalRecord, "notTrusted",
       staleNational,
       "SignatureVerification.verify: the answer at '" + national +
           "' to the refresh is not a TSL; the list read before is judged."},
      {"stale national TSL, its refresh not had", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {national}, {}, 0, staleNationalRecord, "notTrusted", staleNational, ""},
      {"stale national TSL, its refresh fresh", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/tsl.xml"}}, 0, {1, 1, -1, 1, -1, 1, 1, -1, -1},
       "verified", "", ""},
      {"stale national TSL (sequence 5), its refresh an older list (sequence 1)", "2ddoc/seal-v4.txt", Start::None,
       "", {{national, "2ddoc/tsl-stale-seq5.xml"}}, {}, {{national, "2ddoc/tsl.xml"}}, 0, staleNationalRecord,
       "notTrusted", staleNational,
       "SignatureVerification.verify: the answer at '" + national +
           "' is older than the list in hand (sequence 1 < 5); the list read before is judged."},
      {"stale national TSL (issued 2019-12-01), its refresh issued earlier", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale-issued.xml"}}, {}, {{national, "2ddoc/tsl-issued-2019-06.xml"}}, 0,
       staleNationalRecord, "notTrusted", staleNational,
       "SignatureVerification.verify: the answer at '" + national +
           "' is older than the list in hand (issued 2019-06-01T00:00:00Z < 2019-12-01T00:00:00Z); the list read "
           "before is judged."},
      {"stale national TSL (issued 2019-12-01), its refresh issued later", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale-issued.xml"}}, {}, {{national, "2ddoc/tsl-issued-2024-06.xml"}}, 0,
       {1, 1, -1, 1, -1, 1, 1, -1, -1}, "verified", "", ""},
      {"a national TSL whose elements carry a prefix", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-prefixed.xml"}}, {}, {}, 0, {1, 1, -1, 1, -1, 1, 1, -1, -1}, "verified", "", ""},
      {"stale national TSL, its refresh a list whose elements carry a prefix", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/tsl-prefixed.xml"}}, 0,
       {1, 1, -1, 1, -1, 1, 1, -1, -1}, "verified", "", ""},
      // Well-formed XML that is no list (a login page, signed by the list's own signer or not).
      {"stale national TSL, its refresh a login page", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "login-page.xml"}}, 0, staleNationalRecord, "notTrusted",
       staleNational, notAList},
      {"stale national TSL, its refresh a signed login page", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/login-page-signed.xml"}}, 0, staleNationalRecord,
       "notTrusted", staleNational, notAList},
      {"a login page at the national TSL address", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "login-page.xml"}}, {}, {}, 0, unset, "couldNotRun", nationalNotAList, ""},
      {"a signed login page at the national TSL address", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/login-page-signed.xml"}}, {}, {}, 0, unset, "couldNotRun", nationalNotAList, ""},
      {"an HTML page at the national TSL address", "2ddoc/seal-v4.txt", Start::None, "", {{national, kHtml}}, {},
       {}, 0, unset, "couldNotRun", nationalNotAList, ""},
      // A detached signature that is not one: its own address is named.
      {"CAdES manifest, every document served", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml", cades, {}, {}, 0,
       all, "verified", "", ""},
      {"CAdES manifest, its signature an HTML page", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{manifest, "seal/000001-cades.xml"}, {p7s, kHtml}}, {}, {}, 0, {1, -1, 1, 1, -1, -1, 1, 1, -1}, "couldNotRun",
       "the manifest '" + manifest + "' could not be checked: the answer at '" + p7s +
           "' is not a PKCS#7 signature; its policies are not used.", ""},
      // A list or manifest address answering something that is not one: could not run, named.
      {"an HTML page at the TSL address", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml", {{tsl, kHtml}}, {}, {},
       BadInputLotl, {-1, 1, 1, -1, -1, -1, -1, -1, -1}, "couldNotRun",
       "the answer at '" + tsl + "' is not a TSL.", ""},
      {"a login page at the TSL address", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "login-page.xml"}}, {}, {}, BadInputLotl, {-1, 1, 1, -1, -1, -1, -1, -1, -1}, "couldNotRun",
       "the answer at '" + tsl + "' is not a TSL.", ""},
      {"an HTML page at the TSL address the caller set", "seal/iso-KT01.bin", Start::Tsl, "seal/tsl.xml",
       {{tsl, kHtml}}, {}, {}, BadInputLotl, unset, "couldNotRun", "the answer at '" + tsl + "' is not a TSL.", ""},
      {"an HTML page at the LoTL address", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml", {{lotl, kHtml}}, {},
       {}, BadInputLotl, unset, "couldNotRun", "the answer at '" + lotl + "' is not a LoTL.", ""},
      {"a TSL at the LoTL address is read as a TSL", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{lotl, "seal/tsl.xml"}}, {}, {}, 0, {1, 1, -1, 1, 1, 1, 1, 1, 1}, "verified", "", ""},
      {"an HTML page at the manifest address", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{manifest, kHtml}}, {}, {}, BadInputManifest, {-1, -1, 1, 1, -1, -1, -1, -1, -1}, "couldNotRun",
       "the answer at '" + manifest + "' is not a manifest.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvTest::VerdictServer server;
    server.refreshServes = c.refreshServes;
    Tavro seal;
    korvTest::setUpWorld(seal, server, c.start, c.startPath, {c.served, {}, c.refreshFails});
    korvTest::expectVerdict(seal, c.seal, c.status, c.record, c.state, c.reason);
    if (!c.logged.empty()) {
      EXPECT_TRUE(korvTest::logHas(seal, 0, c.logged)) << korvTest::logText(seal);
    }
  }
}
