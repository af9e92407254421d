#include "trust/Crl.h"

#include "iso22376/DateTime.h"
#include "trust/Certificate.h"
#include "trust/tests/KitFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvTavroCpp::Certificate;
using korvTavroCpp::Crl;
using Bytes = std::vector<unsigned char>;

Crl loadedCrl(const std::string& name) {
  Crl crl;
  Bytes bytes = kit::bytes(name);
  EXPECT_TRUE(crl.loadCrl(bytes)) << name;
  return crl;
}

Certificate loadedCertificate(const std::string& name) {
  Certificate certificate;
  EXPECT_TRUE(certificate.load(kit::text(name + ".pem"))) << name;
  return certificate;
}

std::string toPem(const Crl& crl) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  EXPECT_EQ(PEM_write_bio_X509_CRL(bio.get(), crl.get()), 1);
  char* text = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &text);
  return std::string(text, static_cast<size_t>(length));
}

TEST(CrlTest, LoadsDerAndPem) {
  Crl der = loadedCrl("int.crl");
  EXPECT_TRUE(der.isLoaded());
  EXPECT_EQ(der.getLastErrorCode(), 0u);

  const std::string pem = toPem(der);
  Crl fromPem;
  EXPECT_TRUE(fromPem.loadCrl(reinterpret_cast<const unsigned char*>(pem.data()), pem.size()));
  Iso22376::DateTime next;
  ASSERT_TRUE(fromPem.getNextUpdate(next));
  EXPECT_EQ(next.toString(), "2099-01-01T00:00:00");

  // A failed load drops what was held and keeps OpenSSL's reason.
  Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 'C', 'R', 'L'};
  EXPECT_FALSE(fromPem.loadCrl(garbage));
  EXPECT_FALSE(fromPem.isLoaded());
  EXPECT_NE(fromPem.getLastErrorCode(), 0u);
  EXPECT_FALSE(fromPem.getLastError().empty());
  EXPECT_FALSE(fromPem.loadCrl(nullptr, 4));

  fromPem.setUrl("http://127.0.0.1/int.crl");
  EXPECT_EQ(fromPem.getUrl(), "http://127.0.0.1/int.crl");
}

TEST(CrlTest, ReadsNextUpdate) {
  struct Case {
    const char* name;
    const char* next;
  };
  const std::vector<Case> cases = {
      {"int.crl", "2099-01-01T00:00:00"},
      {"int-stale.crl", "2024-02-01T00:00:00"},
      {"int-9999.crl", "9999-12-31T23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Iso22376::DateTime next;
    ASSERT_TRUE(loadedCrl(c.name).getNextUpdate(next));
    EXPECT_EQ(next.toString(), c.next);
  }
  Crl empty;
  Iso22376::DateTime untouched(2001, 2, 3);
  EXPECT_FALSE(empty.getNextUpdate(untouched));
  EXPECT_EQ(untouched.toString(), "2001-02-03");
}

TEST(CrlTest, RevocationDatesOnlyAfterIssuerCheck) {
  Certificate intermediate = loadedCertificate("int");
  Certificate kt01 = loadedCertificate("KT01");
  Certificate kt02 = loadedCertificate("KT02");
  Crl revoking = loadedCrl("int-revoking.crl");
  Iso22376::DateTime date;
  EXPECT_FALSE(revoking.getRevocationDate(kt01.getX509(), date));

  ASSERT_TRUE(revoking.verify(intermediate));
  EXPECT_TRUE(revoking.isVerified());
  ASSERT_TRUE(revoking.getRevocationDate(kt01.getX509(), date));
  EXPECT_EQ(date.toString(), "2025-03-01T12:00:00");
  EXPECT_FALSE(revoking.getRevocationDate(kt02.getX509(), date));

  // A copy shares the verified CRL; the certificate reads its own date through it.
  Crl copy(revoking);
  EXPECT_TRUE(copy.isVerified());
  kt01.setCrl(copy);
  Iso22376::DateTime throughCertificate;
  ASSERT_TRUE(kt01.getRevocationDate(throughCertificate));
  EXPECT_EQ(throughCertificate.toString(), "2025-03-01T12:00:00");
}

// An entry's reason and invalidity date, as a verified CRL gives them for KT01.
TEST(CrlTest, RevocationEntryReasonAndInvalidityDate) {
  Certificate intermediate = loadedCertificate("int");
  Certificate kt01 = loadedCertificate("KT01");
  struct Case {
    const char* crl;
    int reason;
    const char* name;
    bool compromise;
    const char* effective;
  };
  const std::vector<Case> cases = {
      {"int-revoking.crl", 1, "keyCompromise", true, "2025-03-01T12:00:00"},
      {"int-superseded.crl", 4, "superseded", false, "2025-03-01T12:00:00"},
      {"int-no-reason.crl", -1, "unspecified", false, "2025-03-01T12:00:00"},
      {"int-invalidity.crl", 4, "superseded", false, "2024-12-01T00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crl);
    Crl crl = loadedCrl(c.crl);
    ASSERT_TRUE(crl.verify(intermediate));
    Crl::Revocation revocation;
    ASSERT_TRUE(crl.getRevocation(kt01.getX509(), revocation));
    EXPECT_EQ(revocation.date.toString(), "2025-03-01T12:00:00");
    EXPECT_EQ(revocation.reason, c.reason);
    EXPECT_STREQ(Crl::reasonName(revocation.reason), c.name);
    EXPECT_EQ(revocation.isCompromise(), c.compromise);
    EXPECT_EQ(revocation.effectiveDate().toString(), c.effective);
    EXPECT_EQ(crl.coverageGap(kt01), "");
  }
  EXPECT_STREQ(Crl::reasonName(2), "cACompromise");
  EXPECT_STREQ(Crl::reasonName(10), "aACompromise");
  EXPECT_STREQ(Crl::reasonName(11), "unknown");
}

TEST(CrlTest, RejectsCrlNotSignedByIssuer) {
  Certificate intermediate = loadedCertificate("int");
  Certificate root = loadedCertificate("root");
  Certificate kt01 = loadedCertificate("KT01");
  struct Case {
    const char* name;
    const char* crl;
    const Certificate* issuer;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"forged signature under the issuer's name", "int-forged.crl", &intermediate, "crl verify failure"},
      {"issuer that did not issue it", "int.crl", &root, "issuer mismatch"},
      {"certificate without key", "int.crl", nullptr, "issuer mismatch"},
  };
  // The genuine CRL verified first: a check it passed must not answer for the forged one.
  Crl genuine = loadedCrl("int.crl");
  ASSERT_TRUE(genuine.verify(intermediate));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Crl crl = loadedCrl(c.crl);
    Certificate none;
    EXPECT_FALSE(crl.verify(c.issuer ? *c.issuer : none));
    // Treated like a CRL that did not parse: nothing is left to read revocations from.
    EXPECT_FALSE(crl.isLoaded());
    EXPECT_NE(crl.getLastError().find(c.reason), std::string::npos) << crl.getLastError();
    Iso22376::DateTime date;
    EXPECT_FALSE(crl.getRevocationDate(kt01.getX509(), date));
  }
}

}  // namespace

// Which of two lists of one issuer is the later (this update, then CRL number) and whether they
// answer for the same certificates (the same issuing distribution point, or none); and how one,
// a refresh, stands against the other in hand: across scopes its CRL number tells nothing, the
// same DER is the same document, the same this update and number with other content another
// edition.
TEST(CrlTest, OrderAndScope) {
  if (korvTest::kitDir().empty()) GTEST_SKIP() << "test kit could not be made";
  using Standing = Crl::Standing;
  struct Case {
    const char* name;
    std::string a, b;
    bool aLater, bLater, sameScope;
    Standing aStanding, bStanding;  // a as the refresh of b, b as the refresh of a
  };
  const std::vector<Case> cases = {
      {"later this update", "int-later.crl", "int-hold-kt02.crl", true, false, true, Standing::Later, Standing::Older},
      {"same this update, higher CRL number", "int-stale.crl", "int.crl", true, false, true, Standing::Later,
       Standing::Older},
      {"the same list", "int.crl", "int.crl", false, false, true, Standing::SameDocument, Standing::SameDocument},
      // Order does not look at the scope; a refresh's standing does.
      {"scoped to another distribution point", "int-named-backup.crl", "int.crl", true, false, false,
       Standing::NotLater, Standing::NotLater},
      {"scoped to user certificates", "int-only-user.crl", "int-only-ca.crl", true, false, false, Standing::NotLater,
       Standing::NotLater},
      {"another scope, an earlier this update", "int-only-user-2024-06.crl", "int-stale-superseded.crl", false, true,
       false, Standing::Older, Standing::Later},
      {"another edition of the same number", "int-stale-superseded-edition.crl", "int-stale-superseded.crl", false,
       false, true, Standing::SameEdition, Standing::SameEdition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Crl a = loadedCrl(c.a);
    const Crl b = loadedCrl(c.b);
    EXPECT_EQ(a.isLaterThan(b), c.aLater);
    EXPECT_EQ(b.isLaterThan(a), c.bLater);
    EXPECT_EQ(a.hasSameScope(b), c.sameScope);
    EXPECT_EQ(a.standingAgainst(b), c.aStanding);
    EXPECT_EQ(b.standingAgainst(a), c.bStanding);
  }
  Iso22376::DateTime thisUpdate;
  ASSERT_TRUE(loadedCrl("int-hold-kt02.crl").getThisUpdate(thisUpdate));
  EXPECT_EQ(thisUpdate.toString(), "2024-06-10T00:00:00");
  EXPECT_FALSE(Crl().isLaterThan(loadedCrl("int.crl")));
  EXPECT_EQ(Crl().standingAgainst(loadedCrl("int.crl")), Standing::NotLater);
}

