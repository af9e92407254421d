// The verdict of a seal from the documents of its trust-list walk. A list past its next update
// stays judged as stale whatever became of its refresh (not had, not a list, not later, failing
// its own check), and a refresh proven later replaces it. A list is its root element in the list
// namespace. A document that is not what its address was asked for (a list, a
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

// The verification's answers to the refresh (past every cache) at each address are all taken, or
// all refused.
void expectRefreshAnswers(Tavro& seal, const std::vector<std::string>& addresses, bool taken) {
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    int answers = 0;
    for (const DownloadCache::Answer& answer : seal.downloadCache.answers()) {
      if (answer.address != address || !answer.update) continue;
      ++answers;
      EXPECT_EQ(taken, answer.taken);
    }
    EXPECT_EQ(1, answers);
  }
}

}  // namespace

TEST(VerdictLists, StaleListsAndAnswersThatAreNotTheDocument) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string lotl = base + "/seal/lotl.xml";
  const std::string tsl = base + "/seal/tsl.xml";
  const std::string manifest = base + "/seal/000001.xml";
  const std::string p7s = base + "/seal/000001.pkcs7.p7s";
  const std::string tslP7s = base + "/seal/tsl.pkcs7.p7s";
  const std::string lotlP7s = base + "/seal/lotl.pkcs7.p7s";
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
  auto sameNumber = [](const std::string& step, const std::string& address) {
    return step + ": the answer at '" + address +
           "' is another edition with the same number as the one in hand; the list read before is judged.";
  };
  auto failedCheck = [](const std::string& step, const std::string& address, const std::string& fault) {
    return step + ": the answer at '" + address + "' to the refresh failed its own check (" + fault;
  };
  const std::map<std::string, std::string> cadesStaleTsl = {{tsl, "seal-tsl-cades-stale.xml"},
                                                           {tslP7s, "seal-tsl-cades-stale.pkcs7.p7s"}};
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
    // Addresses whose answer to the refresh the verification took, and whose answer it refused.
    std::vector<std::string> taken{};
    std::vector<std::string> refused{};
    std::string quiet{};  // what no error line of the log names, when given
  };
  const Case cases[] = {
      // The ISO TSL past its next update: whatever became of its refresh, it is not trusted;
      // a fresh refresh replaces it.
      {"ISO seal, every document served", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml", {}, {}, {}, 0, all,
       "verified", "", ""},
      // The same bytes are the same document: nothing is refused, nothing replaced.
      {"stale TSL, stale again when refreshed", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {}, 0, staleTslRecord, "notTrusted", staleTsl, "", {tsl}},
      {"stale TSL, its refresh an HTML page", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, kHtml}}, 0, staleTslRecord, "notTrusted", staleTsl,
       "walkTrustLists: the answer at '" + tsl + "' to the refresh is not a TSL; the list read before is judged."},
      {"stale TSL, its refresh not had", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {tsl}, {}, 0, staleTslRecord, "notTrusted", staleTsl, ""},
      {"stale TSL, its refresh a later edition", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, "seal-tsl-seq2.xml"}}, 0, all, "verified", "", "", {tsl}},
      // A refresh is taken only once its own check passed, and only when strictly later; its
      // failing checks are the refresh's, never the verdict's.
      {"stale TSL, its refresh a later edition without a signature", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, "seal-tsl-seq99-unsigned.xml"}}, 0, staleTslRecord,
       "notTrusted", staleTsl,
       failedCheck("walkTrustLists", tsl, "the detached signature '" + tslP7s + "' could not be fetched (error "),
       {}, {tsl}, tslP7s},
      {"stale TSL, its refresh another list under the same number", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, "seal/tsl.xml"}}, 0, staleTslRecord, "notTrusted",
       staleTsl, sameNumber("walkTrustLists", tsl), {}, {tsl}},
      // A list in another namespace is no list, signed by the list's own signer or not.
      {"a list root in another namespace at the TSL address", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-other-namespace.xml"}}, {}, {}, BadInputLotl, {-1, 1, 1, -1, -1, -1, -1, -1, -1},
       "couldNotRun", "the answer at '" + tsl + "' is not a TSL.", ""},
      {"stale TSL, its refresh a list root in another namespace", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, "seal-tsl-other-namespace.xml"}}, 0, staleTslRecord, "notTrusted",
       staleTsl,
       "walkTrustLists: the answer at '" + tsl + "' to the refresh is not a TSL; the list read before is judged.",
       {}, {tsl}},
      // A list signed beside it: its detached signature is asked for with its refresh, and taken
      // or refused with it.
      {"stale CAdES TSL, its refresh a later edition with its signature", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", cadesStaleTsl, {},
       {{tsl, "seal-tsl-cades-seq2.xml"}, {tslP7s, "seal-tsl-cades-seq2.pkcs7.p7s"}}, 0, all, "verified", "", "",
       {tsl, tslP7s}},
      {"stale CAdES TSL, its refresh a later edition with a signature of another", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", cadesStaleTsl, {},
       {{tsl, "seal-tsl-cades-seq2.xml"}, {tslP7s, "seal-tsl-cades-stale.pkcs7.p7s"}}, 0, staleTslRecord,
       "notTrusted", staleTsl, failedCheck("walkTrustLists", tsl, "its signature is wrong"), {}, {tsl, tslP7s},
       tslP7s},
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
       "seal/lotl.xml", {{tsl, "seal-tsl-stale.xml"}}, {}, {{tsl, "seal/tsl-prefixed-seq2.xml"}}, 0, all, "verified",
       "", "", {tsl}},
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
      {"stale LoTL, its refresh a later edition", "seal/iso-KT01.bin", Start::Lotl, "seal/lotl.xml",
       {{lotl, "seal/lotl-stale.xml"}}, {}, {{lotl, "seal/lotl-seq2.xml"}}, 0, all, "verified", "", "", {lotl}},
      {"stale LoTL, its refresh a later edition without a signature", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", {{lotl, "seal/lotl-stale.xml"}}, {}, {{lotl, "seal/lotl-seq99-unsigned.xml"}},
       UnableToVerifyCertificateChain, staleLotlRecord, "notTrusted", staleLotl,
       failedCheck("walkTrustLists", lotl, "the detached signature '" + lotlP7s + "' could not be fetched (error "),
       {}, {lotl}, lotlP7s},
      {"stale LoTL, its refresh another list under the same number", "seal/iso-KT01.bin", Start::Lotl,
       "seal/lotl.xml", {{lotl, "seal/lotl-stale.xml"}}, {}, {{lotl, "seal/lotl.xml"}},
       UnableToVerifyCertificateChain, staleLotlRecord, "notTrusted", staleLotl, sameNumber("walkTrustLists", lotl),
       {}, {lotl}},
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
      {"stale national TSL, its refresh a later edition", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/tsl-seq2.xml"}}, 0,
       {1, 1, -1, 1, -1, 1, 1, -1, -1}, "verified", "", "", {national}},
      {"stale national TSL, its refresh a later edition without a signature", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/tsl-seq99-unsigned.xml"}}, 0, staleNationalRecord,
       "notTrusted", staleNational, failedCheck("SignatureVerification.verify", national, "it carries no signature"),
       {}, {national}},
      {"stale national TSL, its refresh another list under the same number", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/tsl.xml"}}, 0, staleNationalRecord, "notTrusted",
       staleNational, sameNumber("SignatureVerification.verify", national), {}, {national}},
      {"a list root in another namespace at the national TSL address", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-other-namespace.xml"}}, {}, {}, 0, unset, "couldNotRun", nationalNotAList, ""},
      {"stale national TSL, its refresh a list root in another namespace", "2ddoc/seal-v4.txt", Start::None, "",
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/tsl-other-namespace.xml"}}, 0,
       staleNationalRecord, "notTrusted", staleNational, notAList, {}, {national}},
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
       {{national, "2ddoc/tsl-stale.xml"}}, {}, {{national, "2ddoc/tsl-prefixed-seq2.xml"}}, 0,
       {1, 1, -1, 1, -1, 1, 1, -1, -1}, "verified", "", "", {national}},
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
    expectRefreshAnswers(seal, c.taken, true);
    expectRefreshAnswers(seal, c.refused, false);
    if (!c.quiet.empty()) {
      for (const auto& item : seal.getLog()->items)
        EXPECT_FALSE(item.type == Iso22376::LogError && item.message.find(c.quiet) != std::string::npos)
            << item.message;
    }
  }
}
