// What a chain's CRLs and issuer answers prove: a hold that a later CRL released, a CRL proven
// wrong below an issuer that could not be had, a stale CRL whose refresh cannot be used, bytes at
// the signer's own address that hold no certificate, issuers published as certs-only PKCS#7, and
// an issuer found that does not verify the certificate.
#include <gtest/gtest.h>

#include "core/Utils.h"
#include "trust/tests/ChainFixture.h"

using namespace korvTavroCpp;

namespace {

class ChainRulesTest : public korvTest::ChainFixture {};

using korvTest::kChainError;
using korvTest::kOutOfDate;

const std::string kKt01 = "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'";

// KT02 names int.crl, then int-backup.crl. int-hold-kt02.crl (this update 2024-06-10, stale)
// lists it on certificateHold since 2024-06-01; int-later.crl (2025-05-01) lists nothing.
TEST_F(ChainRulesTest, AHoldCountsOnlyWhileItWasProvenInForce) {
  struct Case {
    const char* name;
    std::string first, second;  // the lists served at KT02's two points
    Iso22376::DateTime at;      // the time revocation is judged at
    bool stands;
    int reason;
    bool released;
    int expected = 0;  // the chain's check: one fresh list of the two points is enough
  };
  const Iso22376::DateTime afterListing(2025, 1, 1, 0, 0, 0);
  const Iso22376::DateTime duringHold(2024, 6, 5, 0, 0, 0);
  const Iso22376::DateTime beforeHold(2024, 5, 1, 0, 0, 0);
  const int hold = 6;
  const std::vector<Case> cases = {
      {"released at the first point, judged after the last listing", "int-hold-kt02.crl", "int-later.crl",
       afterListing, false, -1, true},
      {"released at the second point, judged after the last listing", "int-later.crl", "int-hold-kt02.crl",
       afterListing, false, -1, true},
      {"released, judged while the hold was in force", "int-hold-kt02.crl", "int-later.crl", duringHold, true, hold,
       true},
      {"released, judged before the hold", "int-hold-kt02.crl", "int-later.crl", beforeHold, false, -1, true},
      // A later list that omits it is evidence of the release even when it is stale itself.
      {"released by a later list that is stale", "int-hold-kt02.crl", "int-stale-compromise-kt01.crl", afterListing,
       false, -1, true, kOutOfDate},
      // An older list that omits it releases nothing: the latest list names the hold.
      {"beside an older list that omits it", "int.crl", "int-hold-kt02.crl", afterListing, true, hold, false},
      // Revocation is permanent: a later list that omits it changes nothing.
      {"key compromise in an old list beside a later one", "int-stale-compromise.crl", "int-later.crl", afterListing,
       true, 1, false},
      {"superseded in an old list beside a later one", "int-later.crl", "int-stale-superseded.crl", afterListing, true,
       4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = {{"int.crl", {c.first}}, {"int-backup.crl", {c.second}}};
    CertificationChain chain(seal);
    chain.setRevocationTime(c.at);
    EXPECT_EQ(check(chain, "KT02.cer"), c.expected);
    Crl::Revocation revocation;
    std::string address;
    EXPECT_EQ(chain.getRevocation(0, revocation, &address), c.stands);
    EXPECT_EQ(chain.isRevoked(), c.stands);
    if (c.stands) {
      EXPECT_EQ(revocation.reason, c.reason);
      EXPECT_EQ(address, base + (c.first == "int-later.crl" || c.first == "int.crl" ? "int-backup.crl" : "int.crl"));
    }
    // A release is told.
    EXPECT_EQ(logged("' no longer lists it, so the hold counts only up to 2024-06-10T00:00:00."), c.released);
    // A compromise is the chain's failure, and says so.
    EXPECT_EQ(chain.refuseCompromisedKeys() != 0, c.reason == 1);
    EXPECT_EQ(chain.failure().compromise, c.reason == 1);
  }
}

// Governance chains judge a hold now; a seal's chain at the seal's signing time, now without one.
TEST_F(ChainRulesTest, RevocationTimeIsTheSealsSigningTime) {
  DateTime now;
  getCurrentDateTimeGMT(now);
  CertificationChain chain(seal);
  const Iso22376::DateTime unset = chain.revocationTime();
  EXPECT_LE(std::abs(convertDate2SecondFromRef(unset) - convertDate2SecondFromRef(now)), 60);
  seal.header.signatureDate.setDate(2024, 6, 5);
  seal.header.signatureDate.setTime(0, 0, 0);
  EXPECT_EQ(chain.revocationTime().toString(), "2024-06-05T00:00:00");
  CertificationChain governance(seal);
  prepareGovernanceChain(seal, governance, true);
  EXPECT_LE(std::abs(convertDate2SecondFromRef(governance.revocationTime()) - convertDate2SecondFromRef(now)), 60);
}

// With the root withheld, int (in hand) still judges KT01's list: a list proven wrong is the fault
// it is with everything served, a compromise the same failure as with only the root's list
// missing; a list that cannot be had, or one judged without freshness, leaves the root not had.
TEST_F(ChainRulesTest, CrlProvenWrongBelowAMissingIssuer) {
  struct Case {
    const char* name;
    std::string intCrl;
    bool skipFreshness;
    int expected;
    bool unavailable;
    std::string reason;  // the start of the chain's failure
  };
  const std::string rootNotHad = "the issuer certificate of 'CN=KORV Issuing CA G3,O=KORV Tavro Test,C=SE' could not "
                                 "be fetched from '" + base + "root.der' (error -8005).";
  const std::vector<Case> cases = {
      {"list of another key", "int-forged.crl", false, kChainError, false,
       "CRL '" + base + "int.crl' is not issued by the issuer of " + kKt01},
      {"stale list", "int-stale.crl", false, kOutOfDate, false,
       "CRL is not up to date (2024-02-01T00:00:00 / "},
      {"compromise", "int-revoking.crl", false, kChainError, false, kKt01 + " was revoked for key compromise"},
      // Controls.
      {"stale list, freshness not judged", "int-stale.crl", true, korvTest::kNotFound, true, rootNotHad},
      {"current list", "int.crl", false, korvTest::kNotFound, true, rootNotHad},
      {"list not served", "", false, korvTest::kNotFound, true, rootNotHad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = {{"root.der", {""}}, {"int.crl", {c.intCrl}}};
    CertificationChain chain(seal);
    EXPECT_EQ(check(chain, "KT01.der", c.skipFreshness), c.expected);
    EXPECT_EQ(chain.failure().unavailable, c.unavailable) << chain.failure().message;
    EXPECT_EQ(chain.failure().message.find(c.reason), 0u) << chain.failure().message;
    EXPECT_FALSE(chain.onlyCrlsMissing());
  }

  // The compromise gives the failure it gives with only the root's list missing.
  seal.clearDownloadCache();
  answers = {{"root.der", {""}}, {"int.crl", {"int-revoking.crl"}}};
  CertificationChain belowMissingIssuer(seal);
  check(belowMissingIssuer, "KT01.der");
  seal.clearDownloadCache();
  answers = {{"root.crl", {""}}, {"int.crl", {"int-revoking.crl"}}};
  CertificationChain rootCrlMissing(seal);
  EXPECT_EQ(check(rootCrlMissing, "KT01.der"), kChainError);
  EXPECT_TRUE(rootCrlMissing.onlyCrlsMissing());
  EXPECT_EQ(rootCrlMissing.refuseCompromisedKeys(), kChainError);
  EXPECT_EQ(belowMissingIssuer.failure().message, rootCrlMissing.failure().message);
  EXPECT_TRUE(belowMissingIssuer.failure().compromise);
  EXPECT_TRUE(rootCrlMissing.failure().compromise);
  EXPECT_FALSE(rootCrlMissing.failure().unavailable);
}

// The same for a governance document's signer: the list signer's list proven wrong with the root
// withheld refuses it as a fault; a current one leaves it not had.
TEST_F(ChainRulesTest, GovernanceSignerCrlProvenWrongBelowAMissingIssuer) {
  struct Case {
    const char* name;
    std::string intCrl;
    bool unavailable;
  };
  const std::vector<Case> cases = {
      {"list of another key", "int-forged.crl", false},
      {"stale list", "int-stale.crl", false},
      {"current list", "int.crl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = {{"root.der", {""}}, {"int.crl", {c.intCrl}}};
    CertificationChain chain(seal);
    prepareGovernanceChain(seal, chain, true);
    const std::vector<unsigned char> data = kit::bytes("listsigner.der");
    EXPECT_NE(checkGovernanceSigner(seal, chain, data.data(), data.size(), false), 0);
    EXPECT_EQ(chain.failure().unavailable, c.unavailable) << chain.failure().message;
  }
}

// The refresh of int.crl as the download cache's answers record it: whether it was taken, or
// false with none.
bool refreshTaken(const Tavro& seal, const std::string& address, bool& answered) {
  answered = false;
  for (const DownloadCache::Answer& answer : seal.downloadCache.answers()) {
    if (answer.address == address && answer.update) {
      answered = true;
      return answer.taken;
    }
  }
  return false;
}

// Whether a log line of this type holds text.
bool loggedAs(Tavro& seal, Iso22376::LogItemType type, const std::string& text) {
  for (const auto& item : seal.getLog()->items) {
    if (item.type == type && item.message.find(text) != std::string::npos) return true;
  }
  return false;
}

// A list in hand past its next update stays stale whatever became of its refresh (not had, not a
// CRL, another issuer's, not covering the certificate, older), for every chain that reads it;
// another point that gives a fresh list answers for the certificate. A refresh refused is a
// warning naming its fault, never a finding of the chain, and the download cache answers the
// list in hand again: the refresh is not among the answers taken.
TEST_F(ChainRulesTest, StaleCrlInHandWhoseRefreshCannotBeUsed) {
  struct Case {
    const char* name;
    const char* signer;
    std::map<std::string, std::deque<std::string>> served;
    int expected;
    std::string reason;   // the start of the chain's failure; empty when it passes
    std::string refused = std::string();  // a part of the warning that refuses the refresh
  };
  const std::string stale = "CRL is not up to date (2024-02-01T00:00:00 / ";
  const std::string intCrl = "CRL '" + base + "int.crl' ";
  const std::vector<Case> cases = {
      {"refresh not found", "KT01.der", {{"int.crl", {"int-stale.crl", ""}}}, kOutOfDate, stale},
      {"refresh answering HTML", "KT01.der", {{"int.crl", {"int-stale.crl", "captive-portal.html"}}}, kOutOfDate, stale,
       "the answer at '" + base + "int.crl' for the CRL of " + kKt01 + " is not a CRL"},
      // int.crl has int-stale.crl's this update and a lower CRL number: a replay of an older list.
      {"refresh older", "KT01.der", {{"int.crl", {"int-stale.crl", "int.crl"}}}, kOutOfDate, stale,
       "is older than the CRL in hand (CRL number "},
      // Each of these lists KT01 revoked: refused, it proves nothing. Across scopes a CRL number
      // tells nothing: int-only-user.crl has int-stale.crl's this update.
      {"refresh of another scope, the same this update", "KT01.der",
       {{"int.crl", {"int-stale.crl", "int-only-user.crl"}}}, kOutOfDate, stale,
       "dowloadCrl: the answer at '" + base + "int.crl' is not later than the CRL in hand (this update "
       "2024-01-01T00:00:00 for both)."},
      {"refresh for another distribution point", "KT01.der", {{"int.crl", {"int-stale.crl", "int-named-backup.crl"}}},
       kOutOfDate, stale, intCrl + "does not cover " + kKt01 + " (distribution point not one of the certificate's)."},
      {"refresh a delta CRL", "KT01.der", {{"int.crl", {"int-stale.crl", "int-delta.crl"}}}, kOutOfDate, stale,
       intCrl + "does not cover " + kKt01 + " (delta CRL)."},
      {"refresh an indirect CRL", "KT01.der", {{"int.crl", {"int-stale.crl", "int-indirect.crl"}}}, kOutOfDate, stale,
       intCrl + "does not cover " + kKt01 + " (indirect CRL)."},
      {"refresh signed by another key", "KT01.der", {{"int.crl", {"int-stale.crl", "int-forged.crl"}}}, kOutOfDate,
       stale, intCrl + "is not issued by the issuer of " + kKt01},
      {"refresh signed by another issuer", "KT01.der", {{"int.crl", {"int-stale.crl", "root.crl"}}}, kOutOfDate, stale,
       intCrl + "is not issued by the issuer of " + kKt01},
      {"refresh not found, the stale list revoking it", "KT02.cer",
       {{"int.crl", {"int-stale-compromise.crl", ""}}, {"int-backup.crl", {""}}}, kChainError,
       "'CN=KT02,OU=Seals,O=KORV Tavro Test,C=SE' was revoked for key compromise"},
      // Controls: a fresh refresh, or a fresh list at the other point.
      {"refresh fresh", "KT01.der", {{"int.crl", {"int-stale.crl", "int-later.crl"}}}, 0, ""},
      {"refresh not found, the other point fresh", "KT02.cer", {{"int.crl", {"int-stale.crl", ""}}}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = c.served;
    CertificationChain chain(seal);
    EXPECT_EQ(check(chain, c.signer), c.expected);
    EXPECT_FALSE(chain.failure().unavailable) << chain.failure().message;
    EXPECT_FALSE(chain.onlyCrlsMissing());
    EXPECT_EQ(chain.failure().message.find(c.reason), 0u) << chain.failure().message;
    if (c.reason.empty()) {
      EXPECT_TRUE(chain.failure().message.empty()) << chain.failure().message;
    }
    EXPECT_EQ(chain.isRevoked(), c.expected == kChainError);
    bool answered = false;
    const bool taken = refreshTaken(seal, base + "int.crl", answered);
    if (!c.refused.empty()) {
      EXPECT_TRUE(loggedAs(seal, Iso22376::LogWarning, c.refused)) << c.refused;
      EXPECT_FALSE(loggedAs(seal, Iso22376::LogError, c.refused)) << c.refused;
      EXPECT_TRUE(answered);
      EXPECT_FALSE(taken);
      std::vector<unsigned char> inHand;
      EXPECT_TRUE(seal.downloadCache.getData(base + "int.crl", inHand));
      EXPECT_EQ(inHand, kit::bytes(c.served.at("int.crl").front()));
    } else if (c.expected == 0 && answered) {
      EXPECT_TRUE(taken);
    }
    // Another chain of the same verification reading that CRL (KT03's) judges the list in hand,
    // never the refresh that was refused.
    if (std::string(c.signer) == "KT01.der") {
      CertificationChain again(seal);
      EXPECT_EQ(check(again, "KT03.der"), c.expected);
      EXPECT_EQ(again.failure().message.find(c.reason), 0u) << again.failure().message;
    }
  }
}

// Every CRL that covers the certificate speaks of it. KT02 and two-cdp-signer name int.crl, then
// int-backup.crl; int-stale-superseded.crl (this update 2025-03-02, stale) lists both revoked
// for superseded. A refresh replaces it only when strictly later: across scopes by its this
// update alone, within one scope by its CRL number too, and never another edition of the same
// number. The revocation it proved stands after a later refresh that omits it, for every chain
// of the verification: the signer's own again, and another signer it lists.
TEST_F(ChainRulesTest, EveryCrlThatCoversTheCertificateSpeaksOfIt) {
  struct Case {
    const char* name;
    std::deque<std::string> first;   // int.crl: the list in hand, then its refresh
    std::deque<std::string> second;  // int-backup.crl
    int expected;
    bool revoked;         // KT02, and two-cdp-signer in the second chain, revoked for superseded
    std::string refused;  // a part of the warning that refuses the refresh; empty when taken
  };
  const std::string stale = "CRL is not up to date (2025-04-01T00:00:00 / ";
  const std::string edition = "dowloadCrl: the answer at '" + base +
                              "int.crl' is another edition with the same number as the one in hand.";
  const std::vector<Case> cases = {
      {"a later refresh that omits it", {"int-stale-superseded.crl", "int-later.crl"}, {"int-later.crl"}, 0, true, ""},
      {"an older refresh of another scope", {"int-stale-superseded.crl", "int-only-user-2024-06.crl"}, {""},
       kOutOfDate, true,
       "dowloadCrl: the answer at '" + base +
           "int.crl' is older than the CRL in hand (this update 2024-06-02T00:00:00 < 2025-03-02T00:00:00)."},
      {"another edition, one entry fewer", {"int-stale-superseded.crl", "int-stale-superseded-edition.crl"}, {""},
       kOutOfDate, true, edition},
      {"another edition, one entry more", {"int-stale-superseded-edition.crl", "int-stale-superseded.crl"}, {""},
       kOutOfDate, true, edition},
      // Controls: a later refresh of another scope is taken; the same list again stays stale.
      {"a later refresh of another scope", {"int-stale.crl", "int-only-user-2024-06.crl"}, {""}, 0, false, ""},
      {"the same list again", {"int-stale-superseded.crl"}, {""}, kOutOfDate, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = {{"int.crl", c.first}, {"int-backup.crl", c.second}};
    CertificationChain chain(seal);
    EXPECT_EQ(check(chain, "KT02.cer"), c.expected) << chain.failure().message;
    if (c.expected == kOutOfDate) {
      EXPECT_EQ(chain.failure().message.find(stale), 0u) << chain.failure().message;
    }
    Crl::Revocation revocation;
    EXPECT_EQ(chain.getRevocation(0, revocation), c.revoked);
    if (c.revoked) {
      EXPECT_EQ(revocation.reason, 4);
    }
    bool answered = false;
    const bool taken = refreshTaken(seal, base + "int.crl", answered);
    EXPECT_TRUE(answered);
    EXPECT_EQ(taken, c.refused.empty());
    if (!c.refused.empty()) {
      EXPECT_TRUE(loggedAs(seal, Iso22376::LogWarning, c.refused)) << c.refused;
      EXPECT_FALSE(loggedAs(seal, Iso22376::LogError, c.refused));
    }
    // Later chains of the same verification: the list in hand, or the refresh that replaced it,
    // and every revocation proven so far.
    for (const char* signer : {"KT02.cer", "two-cdp-signer.der"}) {
      SCOPED_TRACE(signer);
      CertificationChain again(seal);
      EXPECT_EQ(check(again, signer), c.expected) << again.failure().message;
      const bool listed = c.revoked && (std::string(signer) == "KT02.cer" || c.first.front() == "int-stale-superseded.crl");
      EXPECT_EQ(again.getRevocation(0, revocation), listed);
    }
  }
}

// Bytes fetched from the signer's own address that hold no certificate: the signer's certificate
// was not had there. Given without an address they are a fault of the data.
TEST_F(ChainRulesTest, SignerAddressAnsweringNoCertificate) {
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    std::string address;
    bool unavailable;
    std::string reason;
  };
  const std::string address = base + "KT01.cer";
  const std::vector<Case> cases = {
      {"HTML", kit::bytes("captive-portal.html"), address, true, "the answer at '" + address + "' is not the signer's "},
      {"nothing", {}, address, true, "the answer at '" + address + "' is not the signer's certificate"},
      {"a CRL", kit::bytes("int.crl"), address, true, "the answer at '" + address + "' is not the signer's certificate"},
      {"HTML given without an address", kit::bytes("captive-portal.html"), "", false, "Wrong certificat format ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertificationChain chain(seal);
    loadBuiltInDirectory(chain);
    EXPECT_EQ(chain.checkCertificationChain(c.data.data(), c.data.size(), false, true, c.address), kChainError);
    EXPECT_EQ(chain.failure().unavailable, c.unavailable) << chain.failure().message;
    EXPECT_EQ(chain.failure().message.find(c.reason), 0u) << chain.failure().message;
  }
  // A certificate that loads is checked as any other, whatever address it came from.
  CertificationChain good(seal);
  loadBuiltInDirectory(good);
  const std::vector<unsigned char> kt01 = kit::bytes("KT01.der");
  EXPECT_EQ(good.checkCertificationChain(kt01.data(), kt01.size(), false, true, address), 0);
}

// An issuer address answering a certs-only PKCS#7: the certificate of the issuer's name that
// issued the certificate is taken, never another of the bundle (a renewed CA's bundle holds a
// former certificate of the same name, here before the issuer), and a later check of the same
// signer loads it from the download cache, where the bundle stays as answered. A bundle without
// it is a document not had.
TEST_F(ChainRulesTest, IssuerFromACertsOnlyPkcs7) {
  struct Case {
    const char* name;
    std::string bundle;
  };
  const std::vector<Case> cases = {{"DER", "int-bundle.p7c"},
                                   {"PEM", "int-bundle-pem.p7c"},
                                   {"a look-alike of the issuer's name first", "wrong-int-then-int-bundle.p7c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.clearDownloadCache();
    fetched.clear();
    answers = {{"int.der", {c.bundle}}};
    CertificationChain chain(seal);
    chain.setRequireDirectoryAnchor(true);
    ASSERT_EQ(check(chain, "KT01.der"), 0) << chain.failure().message;
    EXPECT_EQ(subjects(chain), (std::vector<std::string>{"KT01", "KORV Issuing CA G3", "KORV Root CA G3"}));
    EXPECT_EQ(chain.findCertificate(kit::bytes("int.der")), 1);
    // The root in the bundle is no anchor: the root is fetched from its own address.
    EXPECT_EQ(fetchesOf("root.der"), 1);
    // The bundle stays as answered for any other chain that names its address.
    std::vector<unsigned char> kept;
    EXPECT_TRUE(seal.downloadCache.getData(base + "int.der", kept));
    EXPECT_EQ(kept, kit::bytes(c.bundle));
    fetched.clear();
    CertificationChain again(seal);
    ASSERT_EQ(check(again, "KT01.der"), 0);
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(again.findCertificate(kit::bytes("int.der")), 1);
  }
  // Through a directory address too.
  seal.clearDownloadCache();
  useDirectory({{"KORV Issuing CA G3", base + "int-bundle.p7c"}, {"KORV Root CA G3", base + "root.der"}}, {});
  answers.clear();
  CertificationChain directory(seal);
  EXPECT_EQ(check(directory, "KTNA.cer"), 0) << directory.failure().message;

  seal.clearDownloadCache();
  useDirectory({{"KORV Root CA G3", base + "root.der"}}, {});
  answers = {{"int.der", {"other-bundle.p7c"}}};
  CertificationChain other(seal);
  EXPECT_EQ(check(other, "KT01.der"), kChainError);
  EXPECT_TRUE(other.failure().unavailable);
  EXPECT_EQ(other.failure().message, "the PKCS#7 at '" + base + "int.der' does not hold the issuer 'KORV Issuing CA G3' of " +
                                         kKt01 + " (it holds no certificate of that name), so it could not be had.");
}

// A certificate found at an issuer address that does not verify the certificate is a fault,
// named with the address it came from.
TEST_F(ChainRulesTest, IssuerFoundThatDoesNotVerifyIsNamed) {
  struct Case {
    const char* name;
    std::string root;  // served at root.der
    std::string found;
  };
  const std::vector<Case> cases = {
      {"a root of the same name on another key", "twin-root.der", "CN=KORV Root CA G3,OU=Förtroende,"},
      {"another genuine root", "other-root.der", "CN=KORV Other Root CA,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.clearDownloadCache();
    answers = {{"root.der", {c.root}}};
    CertificationChain chain(seal);
    EXPECT_EQ(check(chain, "KT01.der"), kChainError);
    EXPECT_FALSE(chain.failure().unavailable);
    const std::string reason = "the certificate '" + c.found;
    EXPECT_EQ(chain.failure().message.find(reason), 0u) << chain.failure().message;
    EXPECT_NE(chain.failure().message.find("' found at '" + base + "root.der' does not verify 'CN=KORV Issuing CA G3,"),
              std::string::npos)
        << chain.failure().message;
  }
}

}  // namespace
