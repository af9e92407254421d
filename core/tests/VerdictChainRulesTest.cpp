// The verdict of a seal decided by what its chain's CRLs and certificate addresses prove: a hold
// that a later CRL released, a revocation that stands, a CRL proven wrong below an issuer that
// could not be had, a stale CRL whose refresh cannot be used, bytes that hold no certificate at
// the signer's address, issuers published as certs-only PKCS#7, and an issuer found that does not
// verify the certificate. Each case sits beside its control with everything served; the page's
// state and reason and the nine record values are checked together.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "core/TavroError.h"
#include "core/tests/VerdictWorld.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;

namespace {

struct Case {
  const char* name;
  std::string seal;  // kit file
  bool fromLotl;     // starts from the kit's LoTL; a 2D-Doc seal starts from nothing
  std::map<std::string, std::string> served;  // address -> kit file served there instead
  std::vector<std::string> withheld;          // addresses not answered
  std::map<std::string, std::string> refreshes;  // address -> kit file its refresh answers ("": not answered)
  std::vector<int> record;
  const char* state;
  std::string reason;  // the page's reason, up to its end or to the current time it gives
  int status = 0;                    // what verifyFromBuffer returns
  std::string logged = std::string();  // a log line part, when one is asked for
};

void run(const Case& c) {
  SCOPED_TRACE(c.name);
  korvTest::VerdictServer server;
  korvTest::Served served{c.served, c.withheld, {}};
  for (const auto& refresh : c.refreshes) {
    if (refresh.second.empty()) {
      served.refreshFails.insert(refresh.first);
    } else {
      server.refreshServes[refresh.first] = refresh.second;
    }
  }
  Tavro seal;
  korvTest::setUpWorld(seal, server, c.fromLotl ? korvTest::Start::Lotl : korvTest::Start::None, "seal/lotl.xml",
                       served);
  korvTest::expectVerdict(seal, c.seal, c.status, c.record, c.state, c.reason);
  if (!c.logged.empty()) {
    EXPECT_TRUE(korvTest::logHas(seal, 0, c.logged)) << korvTest::logText(seal);
  }
}

const std::vector<int> kVerifiedIso = {1, 1, 1, 1, 1, 1, 1, 1, 1};
const std::vector<int> kVerifiedFrench = {1, 1, -1, 1, -1, 1, 1, -1, -1};

}  // namespace

// KTA2 names ca-a.crl, then ca-a-backup.crl. ca-a-hold-kta2.crl (issued 2024-06-10, stale) lists
// it on certificateHold since 2024-06-01; ca-a-later.crl (issued 2025-05-01) lists nothing. A
// revocation dated at the signing instant is in force, whatever its reason.
TEST(VerdictChainRules, AReleasedHoldDoesNotMakeASealNotValid) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string first = base + "/ca-a.crl";
  const std::string second = base + "/ca-a-backup.crl";
  const std::string held = "VDS signature date is 2024-06-05T00:00:00 but certificate revocation date is "
                           "2024-06-01T00:00:00.";
  const std::string compromise = "'CN=KTA2,OU=Seals,O=KORV Tavro Test,C=SE' was revoked for key compromise on "
                                 "2025-03-01T12:00:00";
  const std::string atSigning = "VDS signature date is 2025-01-01T00:00:00 but certificate revocation date is "
                                "2025-01-01T00:00:00.";
  const std::string compromiseAtSigning = "'CN=KTA2,OU=Seals,O=KORV Tavro Test,C=SE' was revoked for key compromise "
                                          "on 2025-01-01T00:00:00";
  const Case cases[] = {
      {"control", "seal/iso-KTA2.bin", true, {}, {}, {}, kVerifiedIso, "verified", ""},
      {"released at the first point", "seal/iso-KTA2.bin", true,
       {{first, "ca-a-hold-kta2.crl"}, {second, "ca-a-later.crl"}}, {}, {}, kVerifiedIso, "verified", ""},
      {"released at the second point", "seal/iso-KTA2.bin", true,
       {{first, "ca-a-later.crl"}, {second, "ca-a-hold-kta2.crl"}}, {}, {}, kVerifiedIso, "verified", ""},
      {"signed while the hold was in force, control", "seal/iso-KTA2-held.bin", true, {}, {}, {}, kVerifiedIso,
       "verified", ""},
      {"signed while the hold was in force", "seal/iso-KTA2-held.bin", true,
       {{first, "ca-a-hold-kta2.crl"}, {second, "ca-a-later.crl"}}, {}, {}, {1, 1, 1, 1, 1, 0, 1, 1, 1}, "notValid",
       held},
      {"key compromise in an old list beside a later one", "seal/iso-KTA2.bin", true,
       {{first, "ca-a-stale-compromise-kta2.crl"}, {second, "ca-a-later.crl"}}, {}, {},
       {0, 1, 1, 1, 1, 0, -1, 1, -1}, "notTrusted", compromise},
      // iso-KTA2.bin is signed at 2025-01-01 00:00:00: a revocation dated at that instant is in
      // force at signing, one a second later is not.
      {"a hold dated a second after the signing time", "seal/iso-KTA2.bin", true,
       {{first, "ca-a-hold-after-signing.crl"}, {second, "ca-a-hold-after-signing.crl"}}, {}, {}, kVerifiedIso,
       "verified", ""},
      {"a hold dated at the signing time", "seal/iso-KTA2.bin", true,
       {{first, "ca-a-hold-at-signing.crl"}, {second, "ca-a-hold-at-signing.crl"}}, {}, {},
       {1, 1, 1, 1, 1, 0, 1, 1, 1}, "notValid", atSigning},
      {"a key compromise dated at the signing time", "seal/iso-KTA2.bin", true,
       {{first, "ca-a-compromise-at-signing.crl"}, {second, "ca-a-compromise-at-signing.crl"}}, {}, {},
       {0, 1, 1, 1, 1, 0, -1, 1, -1}, "notTrusted", compromiseAtSigning},
  };
  for (const Case& c : cases) run(c);
}

// A 2D-Doc seal gives its signing date without a time of day: a day of its issuer's local time.
// seal-v4-day.txt is dated 2025-07-15, which in Paris runs from 2025-07-14 22:00:00 UTC to
// 2025-07-15 22:00:00 UTC. A revocation or hold dated before that end may precede the signature,
// so it is in force; one dated at the end or after is told in the log and the seal keeps its
// result. A certificate is valid at signing when its validity meets the day.
TEST(VerdictChainRules, ASigningDayIsItsWholeDay) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string frCrl = base + "/2ddoc/fr-ca.crl";
  const std::string signer = base + "/2ddoc/?name=FK01";
  const std::string day =
      "2025-07-15 (a day in France: from 2025-07-14T22:00:00Z to 2025-07-15T22:00:00Z)";
  const std::vector<int> notValid = {1, 1, -1, 1, -1, 0, 1, -1, -1};
  auto revokedBefore = [&](const char* revokedAt) {
    return std::string("VDS signature date is 2025-07-15 but certificate revocation date is ") + revokedAt +
           ". The signing date is " + day + ".";
  };
  auto toldAfter = [&](const char* revokedAt, const char* reason) {
    return std::string("'CN=FK01,OU=2D-Doc,O=KORV Tavro Test,C=SE' was revoked on ") + revokedAt + " (reason " +
           reason + "), after the seal's signing time " + day + "; the seal keeps its result.";
  };
  struct When {
    const char* tag;  // of the kit's lists
    const char* at;   // the revocation's date
    bool inForce;     // dated before the day's end in Paris
  };
  const When whens[] = {
      {"before", "2025-07-14T23:59:59", true}, {"start", "2025-07-15T00:00:00", true},
      {"noon", "2025-07-15T12:00:00", true},   {"last", "2025-07-15T21:59:59", true},
      {"end", "2025-07-15T22:00:00", false},   {"utc-last", "2025-07-15T23:59:59", false},
      {"after", "2025-07-16T00:00:00", false},
  };
  std::deque<std::string> names;  // the rows' names, kept while the rows are
  std::vector<Case> cases = {
      {"control", "2ddoc/seal-v4-day.txt", false, {}, {}, {}, kVerifiedFrench, "verified", ""},
  };
  for (const char* reason : {"hold", "superseded"}) {
    const char* reasonName = std::string(reason) == "hold" ? "certificateHold" : "superseded";
    for (const When& when : whens) {
      names.push_back(std::string(reason) + " at " + when.at);
      const char* name = names.back().c_str();
      const std::string crl = std::string("2ddoc/fr-ca-day-") + reason + "-" + when.tag + ".crl";
      if (when.inForce) {
        cases.push_back({name, "2ddoc/seal-v4-day.txt", false, {{frCrl, crl}}, {}, {}, notValid, "notValid",
                         revokedBefore(when.at)});
      } else {
        cases.push_back({name, "2ddoc/seal-v4-day.txt", false, {{frCrl, crl}}, {}, {}, kVerifiedFrench, "verified",
                         "", 0, toldAfter(when.at, reasonName)});
      }
    }
  }
  // A hold since 2025-07-14 10:00:00 that a later list released: it counts when the list that
  // lists it was issued after the day began (23:00:00), not when before (21:00:00).
  cases.push_back({"hold released after the day began", "2ddoc/seal-v4-day.txt", false,
                   {{frCrl, "2ddoc/fr-ca-day-hold-released-in.crl"}}, {}, {{frCrl, "2ddoc/fr-ca-day-later.crl"}},
                   notValid, "notValid", revokedBefore("2025-07-14T10:00:00")});
  cases.push_back({"hold released before the day began", "2ddoc/seal-v4-day.txt", false,
                   {{frCrl, "2ddoc/fr-ca-day-hold-released-before.crl"}}, {},
                   {{frCrl, "2ddoc/fr-ca-day-later.crl"}}, kVerifiedFrench, "verified", ""});
  // FK01's key in certificates whose validity begins or ends near the day's bounds.
  struct Validity {
    const char* name;
    const char* file;
    const char* fault;  // the bound at fault; nullptr: valid at signing
  };
  const Validity validities[] = {
      {"certificate valid from 21:00:00 of the day", "2ddoc/FK01-starts-21h.cer", nullptr},
      {"certificate valid from the day's end", "2ddoc/FK01-starts-22h.cer", "'Not Before' date is 2025-07-15T22:00:00"},
      {"certificate valid up to 00:30 of the day", "2ddoc/FK01-ends-22h30.cer", nullptr},
      {"certificate valid up to the day's start", "2ddoc/FK01-ends-21h59.cer", "'Not After' date is 2025-07-14T21:59:59"},
  };
  for (const Validity& v : validities) {
    if (v.fault == nullptr) {
      cases.push_back({v.name, "2ddoc/seal-v4-day.txt", false, {{signer, v.file}}, {}, {}, kVerifiedFrench, "verified",
                       ""});
    } else {
      cases.push_back({v.name, "2ddoc/seal-v4-day.txt", false, {{signer, v.file}}, {}, {},
                       {0, 1, -1, 1, -1, 0, 1, -1, -1}, "notValid",
                       std::string("VDS signature date is 2025-07-15 but certificate ") + v.fault +
                           ". The signing date is " + day + "."});
    }
  }
  for (const Case& c : cases) run(c);
}

// The CRL of the signer's CA proven wrong (another key's, stale, listing a key compromise) with the
// certificate above that CA withheld: the fault it is with everything served, not a check that
// could not run.
TEST(VerdictChainRules, CrlProvenWrongBelowAWithheldIssuer) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string national = french2dDocTslUrl;
  const std::string frCrl = base + "/2ddoc/fr-ca.crl";
  const std::string subCrl = base + "/ca-3-sub.crl";
  const std::string tslIntCrl = base + "/2ddoc/tsl-int.crl";
  const std::string frForged = "CRL '" + frCrl + "' is not issued by the issuer of 'CN=FK01,";
  const std::string subForged = "CRL '" + subCrl + "' is not issued by the issuer of 'CN=KT3L,";
  const std::string stale = "CRL is not up to date (2024-02-01T00:00:00 / ";
  // The seal's manifest gives a revocation information period of 7 days.
  const std::string stalePeriod = "revocation info validity period exceeded (2024-02-08T00:00:00 / ";
  const std::string nationalFailed = "'" + national + "' failed its governance check";
  const std::string fk01Compromise = "'CN=FK01,OU=2D-Doc,O=KORV Tavro Test,C=SE' was revoked for key compromise on "
                                     "2025-03-01T12:00:00; no signature made with it is trusted.";
  // A key compromise gives the seal the same values whatever else could not be had.
  const std::vector<int> compromised = {0, 1, -1, 1, -1, 0, -1, -1, -1};
  const std::map<std::string, std::string> threeLevel = {{national, "2ddoc/tsl-3level.xml"}};
  auto with = [](std::map<std::string, std::string> served, const std::string& address, const std::string& file) {
    served[address] = file;
    return served;
  };
  const Case cases[] = {
      // French: fr-ca's list, root withheld.
      {"French, list of another key", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-forged.crl"}}, {}, {},
       {0, 1, -1, 1, -1, -1, -1, -1, -1}, "notTrusted", frForged},
      {"French, list of another key, root withheld", "2ddoc/seal-v4.txt", false,
       {{frCrl, "2ddoc/fr-ca-forged.crl"}}, {base + "/root.der"}, {}, {0, 1, -1, 1, -1, -1, -1, -1, -1},
       "notTrusted", frForged},
      {"French, stale list", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-stale.crl"}}, {}, {},
       {0, 1, -1, 1, -1, -1, -1, -1, -1}, "notTrusted", stale},
      {"French, stale list, root withheld", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-stale.crl"}},
       {base + "/root.der"}, {}, {0, 1, -1, 1, -1, -1, -1, -1, -1}, "notTrusted", stale},
      {"French, key compromise in its list", "2ddoc/seal-v4.txt", false,
       {{frCrl, "2ddoc/fr-ca-stale-compromise.crl"}}, {}, {}, compromised, "notTrusted", fk01Compromise},
      {"French, key compromise in its list, root withheld", "2ddoc/seal-v4.txt", false,
       {{frCrl, "2ddoc/fr-ca-stale-compromise.crl"}}, {base + "/root.der"}, {}, compromised, "notTrusted",
       fk01Compromise},
      {"French, root withheld", "2ddoc/seal-v4.txt", false, {}, {base + "/root.der"}, {},
       {-1, 1, -1, 1, -1, -1, 1, -1, -1}, "couldNotRun", "the issuer certificate of 'CN=KORV 2D-Doc CA FRKT,"},
      // ISO, three levels: ca-3-sub's list, ca-3 withheld (root is the TSL's CA, in hand).
      {"ISO three levels, control", "seal/iso-KT3L.bin", true, {}, {}, {}, kVerifiedIso, "verified", ""},
      {"ISO three levels, list of another key", "seal/iso-KT3L.bin", true, {{subCrl, "ca-3-sub-forged.crl"}}, {}, {},
       {0, 1, 1, 1, 1, -1, -1, -1, -1}, "notTrusted", subForged},
      {"ISO three levels, list of another key, ca-3 withheld", "seal/iso-KT3L.bin", true,
       {{subCrl, "ca-3-sub-forged.crl"}}, {base + "/ca-3.der"}, {}, {0, 1, 1, 1, 1, -1, -1, -1, -1}, "notTrusted",
       subForged},
      {"ISO three levels, stale list, ca-3 withheld", "seal/iso-KT3L.bin", true, {{subCrl, "ca-3-sub-stale.crl"}},
       {base + "/ca-3.der"}, {}, {0, 1, 1, 1, 1, -1, -1, -1, -1}, "notTrusted", stalePeriod},
      {"ISO three levels, ca-3 withheld", "seal/iso-KT3L.bin", true, {}, {base + "/ca-3.der"}, {},
       {-1, 1, 1, 1, 1, -1, -1, -1, -1}, "couldNotRun", "the issuer certificate of 'CN=KORV Issuing CA 3L,"},
      // The national TSL signer on three levels: tsl-int's list, tsl-root withheld.
      {"national TSL signer, control", "2ddoc/seal-v4.txt", false, threeLevel, {}, {}, kVerifiedFrench, "verified",
       ""},
      {"national TSL signer, list of another key, tsl-root withheld", "2ddoc/seal-v4.txt", false,
       with(threeLevel, tslIntCrl, "2ddoc/tsl-int-forged.crl"), {base + "/2ddoc/tsl-root.der"}, {},
       {-1, 0, -1, 0, -1, -1, -1, -1, -1}, "notTrusted", nationalFailed},
      {"national TSL signer, stale list, tsl-root withheld", "2ddoc/seal-v4.txt", false,
       with(threeLevel, tslIntCrl, "2ddoc/tsl-int-stale.crl"), {base + "/2ddoc/tsl-root.der"}, {},
       {-1, 0, -1, 0, -1, -1, -1, -1, -1}, "notTrusted", nationalFailed},
      {"national TSL signer, tsl-root withheld", "2ddoc/seal-v4.txt", false, threeLevel,
       {base + "/2ddoc/tsl-root.der"}, {}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}, "couldNotRun",
       "'" + national + "' could not be checked: the issuer certificate of 'CN=KORV National 2D-Doc Issuing CA,O=KORV "
       "Tavro Test,C=SE' could not be fetched from '" + base + "/2ddoc/tsl-root.der'"},
  };
  for (const Case& c : cases) run(c);
}

// A French CA's list past its next update stays stale whatever its refresh gives, an older list
// of its CA included, of its scope or another, another edition of the same number, or a list of
// another key; a later one takes its place, and a revocation the stale list proved still stands.
TEST(VerdictChainRules, StaleCrlWhoseRefreshCannotBeUsed) {
  korvTest::KitDirectory directory;
  const std::string frCrl = kit::baseUrl() + "/2ddoc/fr-ca.crl";
  const std::string stale = "CRL is not up to date (2024-02-01T00:00:00 / ";
  const std::string staleMarch = "CRL is not up to date (2025-04-01T00:00:00 / ";
  const std::string edition =
      "dowloadCrl: the answer at '" + frCrl + "' is another edition with the same number as the one in hand.";
  // seal-v4-late.txt is signed 2025-06-01; fr-ca-edition-2025-03.crl lists FK01 revoked on 2025-03-01.
  const std::string late = "VDS signature date is 2025-06-01 but certificate revocation date is 2025-03-01T12:00:00.";
  const std::vector<int> notTrusted = {0, 1, -1, 1, -1, -1, -1, -1, -1};
  const Case cases[] = {
      {"refreshed fresh", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-stale.crl"}}, {},
       {{frCrl, "2ddoc/fr-ca-issued-2024-06.crl"}}, kVerifiedFrench, "verified", ""},
      {"stale again", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-stale.crl"}}, {}, {}, notTrusted,
       "notTrusted", stale},
      {"refresh answering HTML", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-stale.crl"}}, {},
       {{frCrl, "captive-portal.html"}}, notTrusted, "notTrusted", stale},
      {"refresh unreachable", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-stale.crl"}}, {}, {{frCrl, ""}},
       notTrusted, "notTrusted", stale},
      // The same fresh list, replayed over a later one, never takes its place; the CA's own list of
      // 2024-01-01 numbered above the one it was issued with is a replay too.
      {"refreshed by an older list", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-issued-2025-03.crl"}}, {},
       {{frCrl, "2ddoc/fr-ca-issued-2024-06.crl"}}, notTrusted, "notTrusted",
       "CRL is not up to date (2025-04-01T00:00:00 / ", 0,
       "dowloadCrl: the answer at '" + frCrl +
           "' is older than the CRL in hand (this update 2024-06-02T00:00:00 < 2025-03-02T00:00:00)."},
      {"refreshed by a list of the same date and a lower number", "2ddoc/seal-v4.txt", false,
       {{frCrl, "2ddoc/fr-ca-stale.crl"}}, {}, {{frCrl, "2ddoc/fr-ca.crl"}}, notTrusted, "notTrusted", stale, 0,
       "dowloadCrl: the answer at '" + frCrl + "' is older than the CRL in hand (CRL number 1 < 2)."},
      {"refreshed by a list of another key", "2ddoc/seal-v4.txt", false, {{frCrl, "2ddoc/fr-ca-stale.crl"}}, {},
       {{frCrl, "2ddoc/fr-ca-forged.crl"}}, notTrusted, "notTrusted", stale, 0,
       "CRL '" + frCrl + "' is not issued by the issuer of 'CN=FK01,"},
      // The older list answers for end-entity certificates only: it covers FK01 and omits it.
      {"signed after the revocation, refreshed by an older list of another scope", "2ddoc/seal-v4-late.txt", false,
       {{frCrl, "2ddoc/fr-ca-edition-2025-03.crl"}}, {}, {{frCrl, "2ddoc/fr-ca-user-only-2024-06.crl"}}, notTrusted,
       "notTrusted", staleMarch, 0,
       "dowloadCrl: the answer at '" + frCrl +
           "' is older than the CRL in hand (this update 2024-06-02T00:00:00 < 2025-03-02T00:00:00)."},
      {"signed after the revocation, refreshed by another edition that omits it", "2ddoc/seal-v4-late.txt", false,
       {{frCrl, "2ddoc/fr-ca-edition-2025-03.crl"}}, {}, {{frCrl, "2ddoc/fr-ca-issued-2025-03.crl"}}, notTrusted,
       "notTrusted", staleMarch, 0, edition},
      {"signed after the revocation, another edition that lists it as a refresh", "2ddoc/seal-v4-late.txt", false,
       {{frCrl, "2ddoc/fr-ca-issued-2025-03.crl"}}, {}, {{frCrl, "2ddoc/fr-ca-edition-2025-03.crl"}}, notTrusted,
       "notTrusted", staleMarch, 0, edition},
      {"signed after the revocation, refreshed by a later list that omits it", "2ddoc/seal-v4-late.txt", false,
       {{frCrl, "2ddoc/fr-ca-edition-2025-03.crl"}}, {}, {{frCrl, "2ddoc/fr-ca-issued-2025-05.crl"}},
       {1, 1, -1, 1, -1, 0, 1, -1, -1}, "notValid", late},
      {"signed after the revocation, control: a later refresh of a list that omits it", "2ddoc/seal-v4-late.txt",
       false, {{frCrl, "2ddoc/fr-ca-issued-2025-03.crl"}}, {}, {{frCrl, "2ddoc/fr-ca-issued-2025-05.crl"}},
       kVerifiedFrench, "verified", ""},
  };
  for (const Case& c : cases) run(c);
}

// Bytes at the seal signer's own certificate address that are no certificate: the signer's
// certificate could not be had there.
TEST(VerdictChainRules, SignerAddressAnsweringHtml) {
  korvTest::KitDirectory directory("2ddoc/tn-ca");
  const std::string base = kit::baseUrl();
  const std::string iso = base + "/KT01.cer";
  const std::string french = base + "/2ddoc/?name=FK01";
  const std::string tunisian = tunisianCertificateFolder() + "TK01.pem";
  const std::string html = "captive-portal.html";
  auto notHad = [](const std::string& address) {
    return "the answer at '" + address + "' is not the signer's certificate (";
  };
  const Case cases[] = {
      {"ISO, control", "seal/iso-KT01.bin", true, {}, {}, {}, kVerifiedIso, "verified", ""},
      {"ISO", "seal/iso-KT01.bin", true, {{iso, html}}, {}, {}, {-1, 1, 1, 1, 1, -1, -1, -1, -1}, "couldNotRun",
       notHad(iso)},
      {"French, control", "2ddoc/seal-v4.txt", false, {}, {}, {}, kVerifiedFrench, "verified", ""},
      {"French", "2ddoc/seal-v4.txt", false, {{french, html}}, {}, {}, {-1, 1, -1, 1, -1, -1, -1, -1, -1},
       "couldNotRun", notHad(french)},
      {"Tunisian, control", "2ddoc/seal-tn.txt", false, {}, {}, {}, {1, -1, -1, -1, -1, 1, 1, -1, -1}, "verified",
       ""},
      {"Tunisian", "2ddoc/seal-tn.txt", false, {{tunisian, html}}, {}, {}, {-1, -1, -1, -1, -1, -1, -1, -1, -1},
       "couldNotRun", notHad(tunisian)},
  };
  for (const Case& c : cases) run(c);
}

// An issuer address answering a certs-only PKCS#7 (DER or PEM): the issuer in it is taken, by
// each chain that names that address; a bundle without it leaves the issuer not had.
TEST(VerdictChainRules, IssuerServedAsCertsOnlyPkcs7) {
  korvTest::KitDirectory directory;
  const std::string issuer = kit::baseUrl() + "/int.der";
  const Case cases[] = {
      {"control", "seal/iso-KT01.bin", true, {}, {}, {}, kVerifiedIso, "verified", ""},
      {"DER", "seal/iso-KT01.bin", true, {{issuer, "int-bundle.p7c"}}, {}, {}, kVerifiedIso, "verified", ""},
      {"PEM", "seal/iso-KT01.bin", true, {{issuer, "int-bundle-pem.p7c"}}, {}, {}, kVerifiedIso, "verified", ""},
      // KTB2's issuer (ca-a) and the list signers' (int) in one bundle at the address both name.
      {"one bundle for two chains", "seal/iso-KTB2.bin", true, {{issuer, "int-ca-a-bundle.p7c"}}, {}, {},
       kVerifiedIso, "verified", ""},
      // A renewed CA's bundle: its former certificate of the same name before it.
      {"a look-alike of the issuer's name first", "seal/iso-KTA2.bin", true,
       {{kit::baseUrl() + "/ca-a.der", "twin-ca-a-then-ca-a-bundle.p7c"}}, {}, {}, kVerifiedIso, "verified", ""},
      {"one bundle for two chains, int's certificate alone there", "seal/iso-KTB2.bin", true, {}, {}, {},
       {0, 1, 1, 1, 1, -1, -1, -1, -1}, "notTrusted",
       "the certificate 'CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE' found at '" + issuer +
           "' does not verify 'CN=KTB2,OU=Seals,O=KORV Tavro Test,C=SE'"},
      {"other certificates only", "seal/iso-KT01.bin", true, {{issuer, "other-bundle.p7c"}}, {}, {},
       {-1, -1, -1, -1, -1, -1, -1, -1, -1}, "couldNotRun",
       "'" + kit::baseUrl() + "/seal/lotl.xml' could not be checked: the PKCS#7 at '" + issuer +
           "' does not hold the issuer 'KORV Issuing CA G3' of ",
       UnableToVerifyCertificateChain},
  };
  for (const Case& c : cases) run(c);
}

// An issuer found that does not verify the certificate is named with where it came from, answered
// alone or in a bundle.
TEST(VerdictChainRules, IssuerThatDoesNotVerifyIsNamed) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string lookAlike = "the certificate 'CN=KORV Issuing CA A,O=KORV Tavro Test,C=SE' found at '" + base +
                                "/ca-a.der' does not verify 'CN=KTA2,OU=Seals,O=KORV Tavro Test,C=SE'";
  const Case cases[] = {
      {"forged signer under a look-alike root", "seal/iso-evil.bin", true, {{base + "/KT01.cer", "evil-signer.der"}},
       {}, {}, {0, 1, 1, 1, 1, -1, -1, -1, -1}, "notTrusted",
       "the certificate 'CN=KORV Root CA G3,OU=Förtroende,O=KORV Tavro Test,C=SE' found in the CA directory does not "
       "verify 'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'"},
      {"a look-alike of the issuer", "seal/iso-KTA2.bin", true, {{base + "/ca-a.der", "twin-ca-a.der"}}, {}, {},
       {0, 1, 1, 1, 1, -1, -1, -1, -1}, "notTrusted", lookAlike},
      {"a look-alike of the issuer in a bundle", "seal/iso-KTA2.bin", true,
       {{base + "/ca-a.der", "twin-ca-a-bundle.p7c"}}, {}, {}, {0, 1, 1, 1, 1, -1, -1, -1, -1}, "notTrusted",
       lookAlike},
      {"French, the directory's address answering another root", "2ddoc/seal-v4.txt", false,
       {{base + "/root.der", "other-root.der"}}, {}, {}, {0, 1, -1, 1, -1, -1, -1, -1, -1}, "notTrusted",
       "the certificate 'CN=KORV Other Root CA,O=KORV Tavro Test,C=SE' found at '" + base +
           "/root.der' does not verify 'CN=KORV 2D-Doc CA FRKT,"},
  };
  for (const Case& c : cases) run(c);
}
