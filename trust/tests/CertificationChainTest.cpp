#include "trust/CertificationChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>

#include "core/Tavro.h"
#include "trust/GovernanceSigner.h"
#include "trust/tests/ChainFixture.h"
#include "trust/tests/KitFiles.h"
#include "trust/tests/TestServer.h"

using namespace korvTavroCpp;

namespace {

class CertificationChainTest : public korvTest::ChainFixture {};

using korvTest::kChainError;
using korvTest::kNotFound;
using korvTest::kOutOfDate;

const std::vector<std::string> kKt01Path = {"KT01", "KORV Issuing CA G3", "KORV Root CA G3"};

TEST_F(CertificationChainTest, GoodChainThroughIssuerAddresses) {
  CertificationChain chain(seal);
  chain.setRequireDirectoryAnchor(true);
  ASSERT_EQ(check(chain, "KT01.der"), 0);
  EXPECT_EQ(subjects(chain), kKt01Path);
  EXPECT_EQ(fetchesOf("int.der"), 1);
  EXPECT_EQ(fetchesOf("root.der"), 1);
  EXPECT_EQ(fetchesOf("int.crl"), 1);
  EXPECT_EQ(fetchesOf("root.crl"), 1);
  EXPECT_TRUE(logged("Load first certificate ok."));
  EXPECT_TRUE(logged("dowloadNextCertificate: get external resource (ResourceTypeCertificate, '127_0_0_1:39680_int_der'"));
  EXPECT_TRUE(logged("dowloadCrl: get external resource (ResourceTypeCrl"));
  // Both lists verified, each with the certificate that issued it.
  ASSERT_EQ(chain.getVerifiedCrls().size(), 2u);
  EXPECT_EQ(chain.getCertificate(1).getLink(), base + "int.der");
  EXPECT_EQ(chain.getVerifiedCrls()[0].address, base + "int.crl");
  EXPECT_EQ(chain.getVerifiedCrls()[0].issuerSha256, chain.certificateAt(1)->computeSha256());
  EXPECT_TRUE(chain.certificateAt(0)->getCrl().isVerified());
  EXPECT_FALSE(chain.isRevoked());
  Iso22376::DateTime oldest;
  EXPECT_FALSE(chain.getOldestRevocationDate(oldest));

  const std::vector<unsigned char> intDer = kit::bytes("int.der");
  EXPECT_EQ(chain.findCertificate(intDer), 1);
  EXPECT_FALSE(chain.containsCertificate(kit::bytes("evil-root.der")));
}

TEST_F(CertificationChainTest, WantedIdentifierPicksTheSignerInABundle) {
  seal.header.certificateIdentifier = "KT03";
  CertificationChain chain(seal);
  ASSERT_EQ(check(chain, "signers.pem", false, false), 0);
  EXPECT_EQ(chain.getSubjectCN(0), "KT03");
  EXPECT_EQ(chain.computeSignatureSize(0), 132);

  CertificationChain unknown(seal);
  seal.header.certificateIdentifier = "KT09";
  EXPECT_EQ(check(unknown, "signers-raw.bin", false, false), kChainError);
  EXPECT_TRUE(logged("checkCertificationChain: Wrong certificat format ("));
}

TEST_F(CertificationChainTest, IssuerFromTheDirectory) {
  struct Case {
    const char* name;
    std::vector<CertificationChain::CertificatsUriItem> current, old;
    int expected;
    const char* message;
  };
  const std::string intAddress = base + "int.der";
  // A certificate found that does not verify the signer is named with where it came from.
  const std::string refusedEntry = "dowloadNextCertificate: the certificate 'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE' "
                                   "found at '" + base + "KT01.der' does not verify 'CN=KTNA,";
  const std::vector<Case> cases = {
      {"address entry", {{"KORV Issuing CA G3", intAddress}}, {}, 0, nullptr},
      {"data entry", {{"KORV Issuing CA G3", kit::bytes("int.der")}}, {}, 0, nullptr},
      {"old entry is a second chance",
       {{"KORV Issuing CA G3", base + "KT01.der"}},
       {{"KORV Issuing CA G3", intAddress}},
       0,
       nullptr},
      {"name only in the old directory",
       {},
       {{"KORV Issuing CA G3", intAddress}},
       kChainError,
       "dowloadNextCertificate: IssuerCN 'KORV Issuing CA G3' not found in certificat db."},
      {"entry that does not verify the signer",
       {{"KORV Issuing CA G3", base + "KT01.der"}},
       {},
       kChainError,
       refusedEntry.c_str()},
      {"address not published", {{"KORV Issuing CA G3", base + "absent.der"}}, {}, kChainError, "not found in Authority"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    useDirectory(c.current, c.old);
    CertificationChain chain(seal);
    ASSERT_EQ(check(chain, "KTNA.cer"), c.expected);
    if (c.message) {
      EXPECT_TRUE(logged(c.message));
      EXPECT_TRUE(logged("checkCertificationChain: Unable to download next certificate."));
    } else {
      EXPECT_EQ(subjects(chain), (std::vector<std::string>{"KTNA", "KORV Issuing CA G3", "KORV Root CA G3"}));
    }
  }
}

TEST_F(CertificationChainTest, SecondCheckIsAnsweredFromTheCache) {
  struct Case {
    const char* name;
    std::vector<CertificationChain::CertificatsUriItem> current;
    const char* signer;
  };
  const std::vector<Case> cases = {
      {"issuer addresses", {}, "KT01.der"},
      {"directory address", {{"KORV Issuing CA G3", base + "int.der"}}, "KTNA.cer"},
      {"directory data", {{"KORV Issuing CA G3", kit::bytes("int.der")}}, "KTNA.cer"},
  };
  answers["int.crl"] = {"int-revoking.crl"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.clearDownloadCache();
    useDirectory(c.current, {});
    CertificationChain first(seal);
    ASSERT_EQ(check(first, c.signer), 0);
    const size_t fetches = fetched.size();
    const int items = seal.getLog()->getCount();

    CertificationChain second(seal);
    second.setRequireDirectoryAnchor(true);
    useDirectory({{"KORV Root CA G3", base + "root.der"}}, {});
    loadBuiltInDirectory(second);
    ASSERT_EQ(check(second, c.signer), 0);
    EXPECT_EQ(fetched.size(), fetches);
    EXPECT_EQ(subjects(second), subjects(first));
    for (int i = items; i < seal.getLog()->getCount(); ++i) {
      EXPECT_EQ(seal.getLog()->items[i].message.find("get external resource"), std::string::npos);
    }
    // Revocation stays known on the cached path.
    EXPECT_EQ(second.isRevoked(), std::string(c.signer) == "KT01.der");
  }
}

TEST_F(CertificationChainTest, CrlFreshness) {
  struct Case {
    const char* name;
    std::deque<std::string> intCrl;
    Iso22376::Period period;
    bool skipFreshness;
    int expected;
    int fetches;
    const char* message;
  };
  const Iso22376::Period none;
  const Iso22376::Period week{Iso22376::PeriodDays, 7};
  const Iso22376::Period century{Iso22376::PeriodYears, 100};
  const std::vector<Case> cases = {
      {"current", {"int.crl"}, none, false, 0, 1, nullptr},
      {"year 9999", {"int-9999.crl"}, none, false, 0, 1, nullptr},
      {"stale, refetched fresh", {"int-stale.crl", "int-later.crl"}, none, false, 0, 2,
       "loadCertificationChain: CRL is not up to date (2024-02-01"},
      {"stale twice", {"int-stale.crl"}, none, false, kOutOfDate, 2,
       "loadCertificationChain: CRL is not up to date (2024-02-01"},
      {"stale beyond the period", {"int-stale.crl"}, week, false, kOutOfDate, 1,
       "checkCertificationChain: revocation info validity period exceeded (2024-02-08"},
      {"stale within the period", {"int-stale.crl"}, century, false, 0, 1, nullptr},
      {"freshness not checked", {"int-stale.crl"}, none, true, 0, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    fetched.clear();
    updates.clear();
    answers["int.crl"] = c.intCrl;
    CertificationChain chain(seal);
    chain.setRevocationInfoValidityPeriod(c.period);
    EXPECT_EQ(check(chain, "KT01.der", c.skipFreshness), c.expected);
    EXPECT_EQ(fetchesOf("int.crl"), c.fetches);
    std::vector<bool> intCrlUpdates;
    for (size_t i = 0; i < fetched.size(); ++i) {
      if (fetched[i] == base + "int.crl") intCrlUpdates.push_back(updates[i]);
    }
    // Only a refetch after a stale list bypasses the cache.
    const std::vector<bool> expected =
        c.fetches == 2 ? std::vector<bool>{false, true} : std::vector<bool>{false};
    EXPECT_EQ(intCrlUpdates, expected);
    if (c.message) {
      EXPECT_TRUE(logged(c.message));
    }
    if (c.expected == 0) {
      EXPECT_TRUE(chain.certificateAt(0)->getCrl().isVerified());
    }
  }
}

TEST_F(CertificationChainTest, DistributionPointsNotFound) {
  // KT02 names int.crl, then int-backup.crl.
  answers["int.crl"] = {""};
  CertificationChain chain(seal);
  ASSERT_EQ(check(chain, "KT02.cer"), 0);
  // The second try of a list not found is answered by the first one's outcome: an address is
  // fetched once per verification.
  EXPECT_EQ(fetchesOf("int.crl"), 1);
  ASSERT_FALSE(chain.getVerifiedCrls().empty());
  EXPECT_EQ(chain.getVerifiedCrls()[0].address, base + "int-backup.crl");
  EXPECT_TRUE(chain.certificateAt(0)->getCrl().isVerified());

  seal.clearDownloadCache();
  fetched.clear();
  CertificationChain single(seal);
  EXPECT_EQ(check(single, "KT01.der"), kChainError);
  EXPECT_EQ(fetchesOf("int.crl"), 1);
  const std::string why = "the CRL '" + base + "int.crl' of '" + single.getSubjectDN(0) +
                          "' could not be fetched (error -8005).";
  EXPECT_TRUE(logged("dowloadCrl: " + why));
  EXPECT_TRUE(logged("checkCertificationChain: CRL download error"));
  // The chain failed only because a document could not be had, and says which.
  EXPECT_TRUE(single.failure().unavailable);
  EXPECT_EQ(single.failure().message, why);
}

TEST_F(CertificationChainTest, RevokedSigner) {
  answers["int.crl"] = {"int-revoking.crl"};
  CertificationChain chain(seal);
  ASSERT_EQ(check(chain, "KT01.der"), 0);
  EXPECT_TRUE(chain.isRevoked());
  Iso22376::DateTime oldest;
  ASSERT_TRUE(chain.getOldestRevocationDate(oldest));
  EXPECT_EQ(oldest.toString(), Iso22376::DateTime(2025, 3, 1, 12, 0, 0).toString());
  Iso22376::DateTime own;
  EXPECT_TRUE(chain.getRevocationDate(0, own));
  EXPECT_FALSE(chain.getRevocationDate(1, own));

  CertificationChain other(seal);
  ASSERT_EQ(check(other, "KT03.cer"), 0);
  EXPECT_FALSE(other.isRevoked());
}

// A CRL counts only for the certificates of its issuer: a list of another certificate of the
// path, or one that only carries the issuer's name, is refused and hides no revocation.
TEST_F(CertificationChainTest, CrlOfAnotherIssuerIsRefused) {
  struct Case {
    const char* name;
    const char* signer;
    std::map<std::string, std::deque<std::string>> served;
    bool governance;
    const char* refused;  // the certificate whose list is refused
  };
  const std::vector<Case> cases = {
      {"forged list of the issuer's name", "KT01.der", {{"int.crl", {"int-forged.crl"}}}, false, "CN=KT01,"},
      {"root's list for a seal signer", "KT01.der", {{"int.crl", {"root.crl"}}}, false, "CN=KT01,"},
      {"root's list for a list signer", "listsigner.der", {{"int.crl", {"root.crl"}}}, true, "CN=KORV List Signer,"},
      {"issuing CA's list for the issuing CA", "KT01.der", {{"root.crl", {"int-revoking.crl"}}}, false,
       "CN=KORV Issuing CA G3,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = c.served;
    CertificationChain chain(seal);
    if (c.governance) {
      EXPECT_EQ(checkSigner(chain, c.signer), kChainError);
    } else {
      EXPECT_EQ(check(chain, c.signer, true), kChainError);
    }
    EXPECT_TRUE(logged("' is not issued by the issuer of '" + std::string(c.refused)));
    EXPECT_TRUE(logged("checkCertificationChain: CRL download error"));
    EXPECT_FALSE(chain.isRevoked());
    for (const auto& verified : chain.getVerifiedCrls()) EXPECT_NE(verified.address, base + c.served.begin()->first);
  }
}

// A path whose CRL could not be had is read in full before it is judged: what the lists that
// were had prove still counts, and nothing of it is recorded as verified, so a later chain of the
// same signer in the same verification does not pass from the cache where this one could not.
TEST_F(CertificationChainTest, ChainMissingACrlIsJudgedAndNeverCached) {
  struct Case {
    const char* name;
    const char* signer;
    std::map<std::string, std::deque<std::string>> served;
    bool revoked;
  };
  // KT02 names int.crl, then int-backup.crl.
  const std::vector<Case> cases = {
      {"root's list not found", "KT01.der", {{"root.crl", {""}}}, false},
      {"root's list not found, the signer's revoking it", "KT01.der",
       {{"root.crl", {""}}, {"int.crl", {"int-revoking.crl"}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      answers = c.served;
      fetched.clear();
      CertificationChain chain(seal);
      EXPECT_EQ(check(chain, c.signer), kChainError);
      EXPECT_TRUE(chain.onlyCrlsMissing());
      EXPECT_TRUE(chain.failure().unavailable);
      // Both lists were asked for although the first one failed, and the whole path is there.
      if (round == 0) {
        EXPECT_EQ(fetchesOf("root.crl"), 1);
      }
      EXPECT_EQ(chain.getCertificateListSize(), 3);
      EXPECT_EQ(chain.isRevoked(), c.revoked);
      if (c.revoked) {
        // A compromise proven replaces the list that could not be had as the chain's failure.
        EXPECT_EQ(chain.refuseCompromisedKeys(), kChainError);
        EXPECT_FALSE(chain.failure().unavailable);
        EXPECT_FALSE(chain.onlyCrlsMissing());
        EXPECT_EQ(chain.failure().message.find("'CN=" + chain.getSubjectCN(0) + ","), 0u) << chain.failure().message;
      }
      for (int index = 0; index < chain.getCertificateListSize(); ++index)
        EXPECT_NE(seal.downloadCache.getStatus(chain.certificateAt(index)->computeSha256(), nullptr),
                  DownloadCacheItemVerified)
            << index;
    }
  }
}

// An issuer that cannot be had leaves the chain unjudged; the certificates below it still have
// their CRLs read from the issuers in hand: every revocation they list is known, and a compromise
// is the chain's failure.
TEST_F(CertificationChainTest, IssuerNotHadHidesNoCompromise) {
  struct Case {
    const char* name;
    std::map<std::string, std::deque<std::string>> served;
    int signerCrlFetches;
    bool unavailable;
    bool revoked;
  };
  const std::vector<Case> cases = {
      {"the signer's issuer not served", {{"int.der", {""}}, {"int.crl", {"int-revoking.crl"}}}, 0, true, false},
      {"the root not served", {{"root.der", {""}}}, 1, true, false},
      {"the root not served, the signer's list superseding it", {{"root.der", {""}}, {"int.crl", {"int-superseded.crl"}}},
       1, true, true},
      {"the root not served, the signer's list revoking it for a compromise",
       {{"root.der", {""}}, {"int.crl", {"int-revoking.crl"}}}, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    fetched.clear();
    answers = c.served;
    CertificationChain chain(seal);
    EXPECT_NE(check(chain, "KT01.der"), 0);
    EXPECT_FALSE(chain.onlyCrlsMissing());
    EXPECT_EQ(fetchesOf("int.crl"), c.signerCrlFetches);
    EXPECT_EQ(fetchesOf("root.crl"), 0);
    EXPECT_EQ(chain.failure().unavailable, c.unavailable) << chain.failure().message;
    EXPECT_EQ(chain.isRevoked(), c.revoked);
    if (!c.unavailable) {
      EXPECT_EQ(chain.failure().message.find("'CN=KT01,"), 0u) << chain.failure().message;
    }
  }
}

// A path recorded as verified without its CRLs (a given list) is not taken from the cache by a
// later check of the same signer: its lists are fetched and judged.
TEST_F(CertificationChainTest, CachedPathWithoutItsCrlsIsBuiltAgain) {
  std::vector<std::vector<unsigned char>> list = {kit::bytes("KT01.der"), kit::bytes("int.der"), kit::bytes("root.der")};
  CertificationChain given(seal);
  ASSERT_EQ(given.checkCertificationChain(list, false), 0);
  answers["int.crl"] = {"int-revoking.crl"};
  fetched.clear();
  CertificationChain chain(seal);
  EXPECT_EQ(check(chain, "KT01.der"), 0);
  EXPECT_EQ(fetchesOf("int.crl"), 1);
  EXPECT_EQ(fetchesOf("root.crl"), 1);
  EXPECT_TRUE(chain.isRevoked());
}

// A signer's path answered from the download cache reads its CRLs from there too, and they go
// through the same binding and coverage: a list in the cache that does not cover the signer
// leaves it without a CRL, an error.
TEST_F(CertificationChainTest, CachedPathCrlsMustCoverTheirCertificates) {
  struct Case {
    const char* name;
    const char* cached;  // kit CRL in the cache under int.crl for the second check
    int expected;
    bool revoked;
  };
  const std::vector<Case> cases = {
      {"complete list", "int-superseded.crl", 0, true},
      {"delta", "int-delta.crl", kChainError, false},
      {"another distribution point", "int-named-backup.crl", kChainError, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    CertificationChain first(seal);
    ASSERT_EQ(check(first, "KT01.der"), 0);
    const size_t fetches = fetched.size();
    seal.downloadCache.setData(base + "int.crl", kit::bytes(c.cached));

    CertificationChain second(seal);
    EXPECT_EQ(check(second, "KT01.der"), c.expected);
    EXPECT_EQ(fetched.size(), fetches);
    EXPECT_EQ(second.isRevoked(), c.revoked);
    EXPECT_EQ(logged("checkCertificationChain: CRL '" + base + "int.crl' does not cover 'CN=KT01,"), c.expected != 0);
  }
}

// KT02 names int.crl, then int-backup.crl (current). A first point that gives no usable list
// leaves the certificate to the second; a second check of the same signer, answered from the
// download cache, reads the same lists and keeps what the first check took.
TEST_F(CertificationChainTest, SeveralDistributionPointsOnTheCachedPath) {
  struct Case {
    const char* name;
    std::string first;  // served at int.crl; empty: not found
    bool revoked;
  };
  const std::vector<Case> cases = {
      {"not found", "", false},
      {"forged, revoking the signer", "int-forged-two-cdp.crl", false},
      {"stale, revoking the signer", "int-stale-superseded.crl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers["int.crl"] = {c.first};
    CertificationChain first(seal);
    ASSERT_EQ(check(first, "KT02.cer"), 0);
    EXPECT_EQ(first.isRevoked(), c.revoked);
    EXPECT_TRUE(logged("dowloadCrl: '" + base + "int.crl' gives no fresh CRL that covers 'CN=KT02,"));
    const size_t fetches = fetched.size();

    CertificationChain second(seal);
    ASSERT_EQ(check(second, "KT02.cer"), 0);
    EXPECT_EQ(fetched.size(), fetches);
    EXPECT_EQ(second.isRevoked(), c.revoked);
  }
}

// An issuer candidate that does not verify the certificate is dropped before anything it names
// is fetched; the next address gives the issuer.
TEST_F(CertificationChainTest, CandidateIssuerThatDoesNotVerifyIsDropped) {
  useDirectory({{"KORV Root CA G3", base + "root.der"}}, {});
  CertificationChain chain(seal);
  ASSERT_EQ(check(chain, "two-aia-signer.der"), 0);
  EXPECT_EQ(subjects(chain), (std::vector<std::string>{"KTWA", "KORV Issuing CA G3", "KORV Root CA G3"}));
  EXPECT_EQ(fetchesOf("wrong-int.der"), 1);
  EXPECT_EQ(fetchesOf("int.der"), 1);
  EXPECT_EQ(fetchesOf("wrong-int-parent.der"), 0);
  EXPECT_EQ(fetchesOf("wrong-int.crl"), 0);
  EXPECT_TRUE(logged("from '" + base + "wrong-int.der' does not verify certificate depth 0"));
  EXPECT_EQ(chain.getCertificate(1).getLink(), base + "int.der");
  // CRLs only for verified links: the signer's list is fetched after its issuer verified it.
  const auto crl = std::find(fetched.begin(), fetched.end(), base + "int.crl");
  const auto issuer = std::find(fetched.begin(), fetched.end(), base + "int.der");
  ASSERT_NE(crl, fetched.end());
  EXPECT_LT(issuer, crl);
}

// The path validated as a whole against an anchor, at a time.
TEST_F(CertificationChainTest, PathValidation) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // signer first
    int anchor;
    Iso22376::DateTime at;
    const char* reason;  // null: valid
  };
  const Iso22376::DateTime signedAt(2025, 1, 1, 0, 0, 0);
  const std::vector<Case> cases = {
      {"good path to the root", {"KT01.der", "int.der", "root.der"}, 2, signedAt, nullptr},
      {"good path to the issuing CA", {"KT01.der", "int.der", "root.der"}, 1, signedAt, nullptr},
      {"the signer as its own anchor", {"KT01.der", "int.der", "root.der"}, 0, signedAt, nullptr},
      {"signer not yet valid", {"KT01.der", "int.der", "root.der"}, 2, Iso22376::DateTime(2023, 6, 1), nullptr},
      {"sub-CA under a path length of 0", {"path-pathlen.der", "sub-ca.der", "int.der", "root.der"}, 3, signedAt,
       "(path length constraint exceeded)"},
      {"issuer without CA:TRUE", {"path-not-ca.der", "not-ca.der", "int.der", "root.der"}, 3, signedAt,
       "at depth 1 (invalid CA certificate)"},
      {"issuer without keyCertSign", {"path-no-certsign.der", "no-certsign.der", "int.der", "root.der"}, 3, signedAt,
       "at depth 1 (invalid CA certificate)"},
      {"anchor without CA:TRUE", {"path-not-ca.der", "not-ca.der", "int.der", "root.der"}, 1, signedAt,
       "at depth 1 (the anchor is not a CA certificate)"},
      {"issuing CA expired at the time", {"expired-int-signer.der", "expired-int.der", "root.der"}, 2, signedAt,
       "at depth 1 (certificate has expired)"},
      {"anchor not yet valid at the time", {"expired-int-signer.der", "expired-int.der", "root.der"}, 2,
       Iso22376::DateTime(2017, 1, 1, 0, 0, 0), "at depth 2 (certificate is not yet valid)"},
      {"anchor rejected by its trust setting", {"KT01.der", "int-reject.der", "root.der"}, 1, signedAt,
       "(certificate rejected)"},
      // A date without a time of day stands for the day in every time zone (this seal names no
      // country), from 00:00 at UTC+14 to 24:00 at UTC-12. int and root begin at
      // 2020-01-01T00:00:00 and int ends at 2040-01-01T00:00:00: inside the days 2019-12-31 and
      // 2040-01-01, after the day 2019-12-30 and before the day 2040-01-02.
      {"CAs beginning during the day", {"KT01.der", "int.der", "root.der"}, 2, Iso22376::DateTime(2019, 12, 31),
       nullptr},
      {"CAs beginning after the day", {"KT01.der", "int.der", "root.der"}, 2, Iso22376::DateTime(2019, 12, 30),
       "(certificate is not yet valid)"},
      {"CA ending during the day", {"KT01.der", "int.der", "root.der"}, 2, Iso22376::DateTime(2040, 1, 1), nullptr},
      {"CA ending before the day", {"KT01.der", "int.der", "root.der"}, 2, Iso22376::DateTime(2040, 1, 2),
       "at depth 1 (certificate has expired)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    std::vector<std::vector<unsigned char>> list;
    for (const std::string& file : c.files) list.push_back(kit::bytes(file));
    CertificationChain chain(seal);
    chain.checkCertificationChain(list, false);
    ASSERT_EQ(chain.getCertificateListSize(), static_cast<int>(c.files.size()));
    EXPECT_EQ(chain.validatePath(c.anchor, c.at), c.reason ? kChainError : 0);
    if (c.reason) {
      EXPECT_TRUE(logged("checkCertificationChain: the certification path of 'CN="));
      EXPECT_TRUE(logged(c.reason));
    }
  }
  // Without a time the path is validated now.
  std::vector<std::vector<unsigned char>> expired = {kit::bytes("expired-int-signer.der"), kit::bytes("expired-int.der"),
                                                      kit::bytes("root.der")};
  CertificationChain chain(seal);
  chain.checkCertificationChain(expired, false);
  EXPECT_EQ(chain.validatePath(2), kChainError);
}

TEST_F(CertificationChainTest, IssuerLoopEndsQuickly) {
  CertificationChain chain(seal);
  EXPECT_EQ(check(chain, "loop-a.der"), kChainError);
  EXPECT_TRUE(logged("appears twice in the chain"));
  EXPECT_LE(fetched.size(), 3u);
}

TEST_F(CertificationChainTest, EvilRootIsNoDirectoryAnchor) {
  // With the real root only among the earlier certificates, the issuer address is followed.
  useDirectory({}, {{"KORV Root CA G3", base + "root.der"}});
  CertificationChain chain(seal);
  chain.setRequireDirectoryAnchor(true);
  EXPECT_EQ(check(chain, "evil-signer.der"), kChainError);
  EXPECT_EQ(chain.getCertificateListSize(), 2);
  EXPECT_TRUE(logged("checkCertificationChain: root 'CN=KORV Root CA G3,"));
  EXPECT_TRUE(logged("' is not a certificate of the CA directory."));

  // The path itself verifies: only the anchor refuses it.
  CertificationChain plain(seal);
  EXPECT_EQ(check(plain, "evil-signer.der"), 0);
  EXPECT_EQ(plain.checkDirectoryAnchor(), kChainError);

  // The real root's own path passes the same anchor check through the old entry.
  CertificationChain good(seal);
  good.setRequireDirectoryAnchor(true);
  EXPECT_EQ(check(good, "KT01.der"), 0);

  // An HTML page at the directory's address tells nothing of the root: the check could not run.
  seal.clearDownloadCache();
  answers["root.der"] = {"captive-portal.html"};
  CertificationChain unanswered(seal);
  unanswered.setRequireDirectoryAnchor(true);
  EXPECT_EQ(check(unanswered, "evil-signer.der"), kChainError);
  EXPECT_TRUE(unanswered.failure().unavailable);
  EXPECT_EQ(unanswered.failure().message.find("the CA directory's certificate for 'CN=KORV Root CA G3,"), 0u)
      << unanswered.failure().message;
  // It names the address that gave no certificate.
  EXPECT_NE(unanswered.failure().message.find("' at '" + base + "root.der' could not be had."), std::string::npos)
      << unanswered.failure().message;
}

TEST_F(CertificationChainTest, DirectoryNameOverridesTheIssuerAddress) {
  // The directory's root of that name is fetched in place of the evil root's address; it does
  // not verify the evil signer, so it is dropped and nothing the signer names is fetched.
  struct Case {
    const char* name;
    bool skipFreshness;
    const char* message;
  };
  // The directory's root was found and does not verify the evil signer: said with its address.
  const std::string refused = "' found at '" + base + "root.der' does not verify 'CN=KT01,";
  const std::vector<Case> cases = {
      {"lists checked", false, refused.c_str()},
      {"freshness off", true, refused.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CertificationChain chain(seal);
    EXPECT_EQ(check(chain, "evil-signer.der", c.skipFreshness), kChainError);
    EXPECT_EQ(fetchesOf("evil-root.der"), 0);
    EXPECT_EQ(fetchesOf("evil-root.crl"), 0);
    EXPECT_TRUE(logged(c.message));
  }
  // Without its list the link itself fails.
  answers["evil-root.crl"] = {"root.crl"};
  seal.clearDownloadCache();
  std::vector<std::vector<unsigned char>> list = {kit::bytes("evil-signer.der"), kit::bytes("root.der")};
  CertificationChain given(seal);
  EXPECT_EQ(given.checkCertificationChain(list, false), kChainError);
  EXPECT_TRUE(logged("checkCertificationChain: Verify certificat depth 0 internal ssl error"));
}

TEST_F(CertificationChainTest, RootsAndLinks) {
  struct Case {
    const char* name;
    const char* signer;
    int expected;
    int length;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"self-issued signer", "self-issued.der", 0, 1, nullptr},
      {"expired root", "expired-root-signer.der", kChainError, 2,
       "Verify certificat depth 1 internal ssl error 10 (certificate has expired)"},
      {"expired intermediate", "expired-int-signer.der", 0, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    fetched.clear();
    CertificationChain chain(seal);
    EXPECT_EQ(check(chain, c.signer, true), c.expected);
    EXPECT_EQ(chain.getCertificateListSize(), c.length);
    if (c.message) {
      EXPECT_TRUE(logged(c.message));
    }
  }
  // The self-issued signer fetches its list only.
  fetched.clear();
  seal.clearDownloadCache();
  CertificationChain self(seal);
  ASSERT_EQ(check(self, "self-issued.der"), 0);
  EXPECT_EQ(fetched, std::vector<std::string>{base + "self-issued.crl"});
}

TEST_F(CertificationChainTest, MissingIssuerAddress) {
  answers["int.der"] = {""};
  CertificationChain chain(seal);
  EXPECT_EQ(check(chain, "KT01.der"), kNotFound);
  EXPECT_TRUE(logged("CertificationChain.getExternalResource error."));

  // Bytes that are no certificate: the issuer could not be had there.
  seal.clearDownloadCache();
  answers["int.der"] = {"int.crl"};
  CertificationChain junk(seal);
  EXPECT_EQ(check(junk, "KT01.der"), kChainError);
  EXPECT_TRUE(junk.failure().unavailable);
  EXPECT_TRUE(logged("dowloadNextCertificate: the answer at '" + base + "int.der' is not a certificate"));
}

// An answer that is not what was asked for (an HTML page where a CRL or a certificate was
// expected) is a document that could not be had, named by its address, never a fault; what
// loads and is wrong stays a fault. A CRL taken before the unusable answer still counts.
TEST_F(CertificationChainTest, UnusableAnswerIsADocumentNotHad) {
  struct Case {
    const char* name;
    std::map<std::string, std::deque<std::string>> served;
    bool unavailable;
    std::string reason;  // the start of the chain's failure
    bool revoked;
  };
  const std::string html = "captive-portal.html";
  const std::string kt01 = "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'";
  const std::vector<Case> cases = {
      {"HTML at the signer's CRL address", {{"int.crl", {html}}}, true,
       "the answer at '" + base + "int.crl' for the CRL of " + kt01 + " is not a CRL", false},
      {"HTML at the issuing CA's CRL address", {{"root.crl", {html}}}, true,
       "the answer at '" + base + "root.crl' for the CRL of 'CN=KORV Issuing CA G3", false},
      // A stale list in hand stays stale whatever its refresh gave: a fault, here the compromise it lists.
      {"stale list revoking the signer, HTML for its refresh", {{"int.crl", {"int-stale-compromise-kt01.crl", html}}},
       false, kt01 + " was revoked for key compromise on 2025-03-01T12:00:00", true},
      {"HTML at the issuer's address", {{"int.der", {html}}}, true,
       "the answer at '" + base + "int.der' is not a certificate, so the issuer 'KORV Issuing CA G3' of " + kt01 +
           " could not be had.",
       false},
      {"HTML at the directory's address of the root", {{"root.der", {html}}}, true,
       "the answer at '" + base + "root.der' is not a certificate", false},
      // Controls: what loads and is wrong.
      {"the root's CRL at the signer's CRL address", {{"int.crl", {"root.crl"}}}, false,
       "CRL '" + base + "int.crl' is not issued by the issuer of " + kt01, false},
      {"another signer's certificate at the issuer's address", {{"int.der", {"KT03.cer"}}}, false,
       "the certificate 'CN=KT03,OU=Seals,O=KORV Tavro Test,C=SE' found at '" + base + "int.der' does not verify " +
           kt01 + " (",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = c.served;
    CertificationChain chain(seal);
    EXPECT_EQ(check(chain, "KT01.der"), kChainError);
    EXPECT_EQ(chain.failure().unavailable, c.unavailable) << chain.failure().message;
    EXPECT_EQ(chain.failure().message.find(c.reason), 0u) << chain.failure().message;
    EXPECT_EQ(chain.isRevoked(), c.revoked);
    EXPECT_FALSE(logged("CRL parsing error"));
  }
}

// Every CRL of the path is read and a key compromise it lists is the reason, before a list
// past its next update stops the chain; every message on a CRL names its address.
TEST_F(CertificationChainTest, CompromiseInAStaleCrlIsTheReason) {
  struct Case {
    const char* name;
    std::deque<std::string> intCrl;
    Iso22376::Period period;
    int expected;
    std::string reason;  // the start of the chain's failure
  };
  const Iso22376::Period none;
  const Iso22376::Period week{Iso22376::PeriodDays, 7};
  const std::string compromise =
      "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE' was revoked for key compromise on 2025-03-01T12:00:00; no signature "
      "made with it is trusted. The CRL '" + base + "int.crl' lists it.";
  const std::vector<Case> cases = {
      {"beyond the revocation period", {"int-stale-compromise-kt01.crl"}, week, kChainError, compromise},
      {"stale again on its refresh", {"int-stale-compromise-kt01.crl"}, none, kChainError, compromise},
      // Controls: nothing revoked, the stale list is the fault and names its address.
      {"nothing revoked, beyond the period", {"int-stale.crl"}, week, kOutOfDate,
       "revocation info validity period exceeded (2024-02-08T00:00:00 / "},
      {"nothing revoked, stale again", {"int-stale.crl"}, none, kOutOfDate, "CRL is not up to date (2024-02-01T00:00:00 / "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    fetched.clear();
    answers["int.crl"] = c.intCrl;
    CertificationChain chain(seal);
    chain.setRevocationInfoValidityPeriod(c.period);
    EXPECT_EQ(check(chain, "KT01.der"), c.expected);
    EXPECT_FALSE(chain.failure().unavailable);
    EXPECT_EQ(chain.failure().message.find(c.reason), 0u) << chain.failure().message;
    // The root's list was read although the signer's failed first.
    EXPECT_EQ(fetchesOf("root.crl"), 1);
    EXPECT_TRUE(logged("): '" + base + "int.crl'."));
  }
}

// A governance signer whose issuer's own issuer cannot be had: a revocation of any reason in a
// CRL that verifies under the issuer in hand refuses it; with nothing revoked, or with its
// issuer itself not had, the check could not run.
TEST_F(CertificationChainTest, GovernanceSignerRevokedBelowAMissingIssuer) {
  struct Case {
    const char* name;
    const char* signer;
    std::map<std::string, std::deque<std::string>> served;
    bool unavailable;
  };
  const std::vector<Case> cases = {
      {"list signer superseded, root not served", "listsigner.der",
       {{"root.der", {""}}, {"int.crl", {"int-superseded-listsigner.crl"}}}, false},
      {"manifest signer superseded, root answered by an HTML page", "manifestsigner.der",
       {{"root.der", {"captive-portal.html"}}, {"int.crl", {"int-superseded-manifestsigner.crl"}}}, false},
      {"root not served, nothing revoked", "manifestsigner.der", {{"root.der", {""}}}, true},
      {"list signer superseded, its issuer not served", "listsigner.der",
       {{"int.der", {""}}, {"int.crl", {"int-superseded-listsigner.crl"}}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    seal.clearDownloadCache();
    answers = c.served;
    CertificationChain chain(seal);
    EXPECT_NE(checkSigner(chain, c.signer), 0);
    EXPECT_EQ(chain.failure().unavailable, c.unavailable) << chain.failure().message;
    if (!c.unavailable) {
      EXPECT_EQ(chain.failure().message,
                "checkGovernanceSigner: a certificate of the signer's chain is revoked. The CRL '" + base +
                    "int.crl' lists '" + chain.getSubjectDN(0) + "' as revoked on 2025-03-01T12:00:00 (superseded).");
    }
  }
}

TEST_F(CertificationChainTest, GivenList) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int expected;
  };
  const std::vector<Case> cases = {
      {"signer, issuer, root", {"KT01.der", "int.pem", "root.der"}, 0},
      {"empty", {}, 0},
      {"wrong order", {"int.der", "KT01.der", "root.der"}, kChainError},
      {"not a certificate", {"KT01.der", "int.crl"}, kChainError},
      {"longer than the bound", std::vector<std::string>(11, "root.der"), kChainError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<unsigned char>> list;
    for (const std::string& file : c.files) list.push_back(kit::bytes(file));
    CertificationChain chain(seal);
    EXPECT_EQ(chain.checkCertificationChain(list, false), c.expected);
  }
  EXPECT_TRUE(fetched.empty()) << "a given list downloads nothing";
}

TEST_F(CertificationChainTest, FetchesThroughTheLoopbackServer) {
  korvTest::TestServer server;
  if (!server.running()) GTEST_SKIP() << "loopback server did not start";
  useDirectory({{"KORV Issuing CA G3", server.http("/int.der")}}, {});
  CertificationChain chain(seal);
  ASSERT_EQ(check(chain, "KTNA.cer"), 0);
  EXPECT_EQ(chain.getCertificate(1).getLink(), server.http("/int.der"));
  std::vector<unsigned char> cached;
  EXPECT_TRUE(seal.downloadCache.getData(server.http("/int.der"), cached));
  EXPECT_EQ(cached, kit::bytes("int.der"));
}

TEST_F(CertificationChainTest, BuiltInDirectory) {
  resetCaDirectoryOverride();
  CertificationChain chain(seal);
  loadBuiltInDirectory(chain);
  for (const CertificatsUriRow& row : certificats_uri_database) {
    SCOPED_TRACE(row.name);
    const auto* entry = chain.findInCertificatDb(row.name, false);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isUri);
    EXPECT_EQ(entry->uriOrData.rfind("https://", 0), 0u);
  }
  for (const CertificatsUriRow& row : certificats_uri_old_database) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(chain.findInCertificatDb(row.name, true)->uriOrData, row.address);
    EXPECT_NE(chain.findInCertificatDb(row.name, false)->uriOrData, row.address);
  }
  EXPECT_EQ(chain.findInCertificatDb("KORV Issuing CA G3", true), nullptr);
  EXPECT_EQ(chain.findInCertificatDb(nullptr, false), nullptr);
}

TEST_F(CertificationChainTest, EmptyChainGivesEmptyValues) {
  CertificationChain chain(seal);
  Iso22376::DateTime date;
  std::vector<unsigned char> bytes{1};
  std::vector<std::string> oids{"x"};
  EXPECT_EQ(chain.getCertificateListSize(), 0);
  EXPECT_EQ(chain.check(), 0);
  EXPECT_EQ(chain.getSubjectCN(0), "");
  EXPECT_EQ(chain.getIssuerDN(3), "");
  EXPECT_FALSE(chain.getNotAfter(0, &date));
  EXPECT_FALSE(chain.getCertificateData(0, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(chain.getPoliciesOid(oids));
  EXPECT_EQ(chain.getExtensionsCount(), 0);
  EXPECT_EQ(chain.getVersion(0), 0);
  EXPECT_EQ(chain.verifySignature(bytes, nullptr, 64, 0, false), -1);
  EXPECT_EQ(chain.getCertificate(0).getStatus(), Certificate::Empty);
  EXPECT_EQ(chain.checkDirectoryAnchor(), kChainError);
  EXPECT_EQ(chain.checkCertificationChain(nullptr, 0, false, true), kChainError);
}

TEST_F(CertificationChainTest, GettersReadTheCertificateAtAnIndex) {
  CertificationChain chain(seal);
  ASSERT_EQ(check(chain, "KT01.der"), 0);
  EXPECT_EQ(chain.getIssuerCN(0), "KORV Issuing CA G3");
  EXPECT_EQ(chain.getSubjectOU(0), "Seals");
  EXPECT_EQ(chain.getSubjectC(2), "SE");
  EXPECT_EQ(chain.getVersion(1), 3);
  EXPECT_EQ(chain.getUsageListSize(0), 2);
  std::vector<unsigned char> usage;
  EXPECT_TRUE(chain.getUsageUUID(0, 1, usage));
  EXPECT_EQ(usage.size(), 16u);
  EXPECT_TRUE(chain.getUsageUUID(0, 5, usage));
  EXPECT_TRUE(usage.empty());
  std::vector<std::string> oids;
  EXPECT_TRUE(chain.getPoliciesOid(oids));
  EXPECT_EQ(oids, (std::vector<std::string>{"1.3.6.1.4.1.51528.2.1", "1.3.6.1.4.1.51528.2.7"}));
  Iso22376::DateTime notAfter;
  EXPECT_TRUE(chain.getNotAfter(0, &notAfter));
  EXPECT_EQ(notAfter.year, 2034);
  EXPECT_EQ(chain.checkTimes(0, Iso22376::DateTime(2035, 1, 1), nullptr), 1);
  EXPECT_NE(chain.getKeyUsages(0), 0u);
}

}  // namespace
