/*
 * Tests the Certificate wrapper from end to end. It loads DER, PEM and mixed byte streams, picks
 * one certificate out of several by subject common name, and reads names, extensions and validity.
 * It also covers verification under an issuer, CRL handling and seal signature checks. Most tests
 * build certificates from kit fixtures through loaded and then compare getters with values fixed
 * by those fixtures. Table-driven cases run under SCOPED_TRACE so a failing row names itself. The
 * helpers near the end sign digests with kit private keys and turn DER ECDSA signatures into
 * fixed-width r and s halves for verifySignature.
 */
#include "trust/Certificate.h"

#include "core/CertificateExtension.h"
#include "iso22376/DateTime.h"
#include "iso22376/Log.h"
#include "trust/tests/KitFiles.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <string>
#include <vector>

namespace {

using korvTavroCpp::Certificate;
using korvTavroCpp::Crl;
using Bytes = std::vector<unsigned char>;

// Authorized usage values expected from KT02, in the order its extension writes them; they are
// compared as raw 16-byte vectors.
const Bytes kUsageA = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87, 0x78, 0x69, 0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f};
const Bytes kUsageB = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// Loads name plus ".der" into a fresh Certificate. A failed load counts as a nonfatal failure
// tagged with the name, but the certificate is still returned, so the calling test goes on and
// fails on its own checks.
Certificate loaded(const std::string& name) {
  Certificate certificate;
  Bytes der = kit::bytes(name + ".der");
  EXPECT_TRUE(certificate.load(der)) << name;
  return certificate;
}

// Joins byte vectors in argument order, so tests can build streams with junk prefixes, separators
// and truncated pieces.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(CertificateTest, LoadsDerAndPem) {
  Certificate der = loaded("KT01");
  EXPECT_EQ(der.getStatus(), Certificate::Loaded);
  EXPECT_EQ(der.getSubjectCN(), "KT01");
  EXPECT_EQ(der.getIssuerCN(), "KORV Issuing CA G3");
  Bytes encoded;
  ASSERT_TRUE(der.getData(encoded));
  // getData hands back the encoding exactly as it was loaded.
  EXPECT_EQ(encoded, kit::bytes("KT01.der"));
  // The link defaults to the digest of the DER encoding.
  EXPECT_EQ(der.getLink(), korvTavroCpp::computeSha256(encoded));
  // 64 is the hex length of a 32-byte SHA-256 digest, two characters per byte.
  EXPECT_EQ(der.getLink().size(), 64u);

  // The same bytes read again share the decoded certificate.
  EXPECT_EQ(loaded("KT01").getX509(), der.getX509());

  Certificate pem;
  // The string overload takes PEM text rather than DER bytes.
  ASSERT_TRUE(pem.load(kit::text("root.pem")));
  EXPECT_EQ(pem.getSubjectCN(), "KORV Root CA G3");
  // The organizational unit holds a non-ASCII character and is compared as its UTF-8 bytes.
  EXPECT_EQ(pem.getSubjectOU(), "F\xC3\xB6rtroende");
  EXPECT_EQ(pem.getSubjectDN(), "CN=KORV Root CA G3,OU=F\xC3\xB6rtroende,O=KORV Tavro Test,C=SE");
  EXPECT_TRUE(pem.isRoot());

  // A failed load leaves the status Empty and still records a nonzero error code and a non-empty
  // error text.
  Certificate garbage;
  EXPECT_FALSE(garbage.load(std::string("not a certificate")));
  EXPECT_EQ(garbage.getStatus(), Certificate::Empty);
  EXPECT_NE(garbage.getLastErrorCode(), 0);
  EXPECT_FALSE(garbage.getLastErrorString().empty());
}

TEST(CertificateTest, ChoosesByWantedIdentifier) {
  // The prefix holds 0x30 bytes that look like the start of a DER sequence but begin no
  // certificate, so a raw scan has to step past false starts. A 0x00 byte also separates KT01 from
  // KT02 in the scanned stream.
  const Bytes prefix = {'h', 'e', 'a', 'd', 0x30, 0x01, 0x30};
  const Bytes scanned = concat({prefix, kit::bytes("KT01.der"), {0x00}, kit::bytes("KT02.der"), kit::bytes("KT03.der")});
  struct Case {
    const char* name;
    Bytes data;
    const char* wanted;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"several DER without a wanted name take the first", kit::bytes("KT01-KT03.der"), nullptr, "KT01"},
      // The bundle read just before without a name must not answer for a wanted name either.
      {"several DER pick by name", kit::bytes("KT01-KT03.der"), "KT03", "KT03"},
      {"several DER pick the first by name", concat({kit::bytes("KT01.der"), kit::bytes("KT02.der")}), "KT01", "KT01"},
      {"one PEM taken whatever its name", kit::bytes("KT01.pem"), "KT02", "KT01"},
      {"PEM bundle picks by name", kit::bytes("signers.pem"), "KT02", "KT02"},
      {"PEM bundle without a wanted name", kit::bytes("signers.pem"), nullptr, "KT01"},
      {"raw scan finds the match", scanned, "KT03", "KT03"},
      // The same bundle read before without a name must not answer for a wanted name.
      {"PEM bundle picks by name after an unnamed read", kit::bytes("signers.pem"), "KT03", "KT03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Certificate certificate;
    // The third argument is the wanted subject common name; nullptr asks for no particular one.
    ASSERT_TRUE(certificate.load(c.data.data(), c.data.size(), c.wanted));
    EXPECT_EQ(certificate.getSubjectCN(), c.expected);
    EXPECT_EQ(certificate.getStatus(), Certificate::Loaded);
    // Every signer fixture picked here carries two certificate policies, so the count shows the
    // whole certificate was decoded and not just its name.
    EXPECT_EQ(certificate.getPoliciesSize(), 2);
  }
}

// Each failing raw scan is logged once when a Log is passed to the constructor. The last error
// string holds the format-error text on every row, even on rows whose log message reports a
// missing name.
TEST(CertificateTest, RawScanFailuresAreLogged) {
  const Bytes kt01 = kit::bytes("KT01.der");
  const Bytes junk = {'j', 'u', 'n', 'k'};
  struct Case {
    const char* name;
    Bytes data;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no certificate of that name", concat({junk, kt01, kit::bytes("KT02.der")}),
       "Certficat ID KT09 not found in certicat file."},
      // The bytes after the first 0x30 0x82 announce more than the data holds.
      {"length beyond the data", kit::bytes("signers-raw.bin"), "Certficat format error."},
      {"truncated certificate", concat({junk, Bytes(kt01.begin(), kt01.begin() + kt01.size() / 2)}),
       "Certficat format error."},
      {"sequence that is no certificate", concat({junk, {0x30, 0x82, 0x00, 0x03, 0x02, 0x01, 0x00}}),
       "Certficat ID KT09 not found in certicat file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Iso22376::Log log;
    Certificate certificate(&log);
    EXPECT_FALSE(certificate.load(c.data.data(), c.data.size(), "KT09"));
    EXPECT_EQ(certificate.getStatus(), Certificate::Empty);
    ASSERT_EQ(log.getCount(), 1);
    // Every row logs the same code; only the message tells the cases apart.
    EXPECT_EQ(log.get(0)->code, -8016);
    EXPECT_STREQ(log.get(0)->getMessage(), c.message);
    EXPECT_NE(certificate.getLastErrorString().find("Certficat format error."), std::string::npos)
        << certificate.getLastErrorString();
  }
  // Zero length with no Log attached: the load fails and there is no log entry to inspect.
  Certificate silent;
  EXPECT_FALSE(silent.load(kt01.data(), 0, "KT01"));
}

TEST(CertificateTest, ReadsExtensionsInWrittenOrder) {
  const std::string base = kit::baseUrl();
  Certificate kt02 = loaded("KT02");
  // KT02 carries exactly one issuer URI here, so index 0 is the only valid one.
  ASSERT_EQ(kt02.getAuthorityInformationAccessListSize(), 1);  // the OCSP entry is not an issuer
  EXPECT_EQ(kt02.getAuthorityInformationAccessUri(0), base + "/int.der");
  ASSERT_EQ(kt02.getCrlDistributionPointsSize(), 2);
  EXPECT_EQ(kt02.getCrlDistributionPointsUri(0), base + "/int.crl");
  EXPECT_EQ(kt02.getCrlDistributionPointsUri(1), base + "/int-backup.crl");
  // The vector starts with a stale entry to show that getPoliciesOid replaces the contents rather
  // than appending to them.
  std::vector<std::string> policies = {"stale"};
  EXPECT_TRUE(kt02.getPoliciesOid(policies));
  EXPECT_EQ(policies, (std::vector<std::string>{"1.3.6.1.4.1.51528.2.1", "1.3.6.1.4.1.51528.2.7"}));
  ASSERT_EQ(kt02.getUsageListSize(), 2);
  EXPECT_EQ(kt02.getUsageUUID(0), kUsageA);
  EXPECT_EQ(kt02.getUsageUUID(1), kUsageB);
  // Indexes out of range, on either side, give an empty result rather than failing.
  EXPECT_TRUE(kt02.getUsageUUID(2).empty());
  EXPECT_TRUE(kt02.getPolicies(-1).empty());

  // Reading the usage extension again appends its values a second time.
  EXPECT_TRUE(kt02.decodAuthorizedUsageExtension("1.3.6.1.4.1.51528.1.1"));
  // The two usage values decoded at load plus the same two read again gives 4.
  EXPECT_EQ(kt02.getUsageListSize(), 4);
  // An OID the certificate does not carry makes decoding return false.
  EXPECT_FALSE(kt02.decodAuthorizedUsageExtension("1.3.6.1.4.1.51528.1.2"));

  // The usage set of KT04 holds an INTEGER between its two values: reading stops there.
  Certificate kt04 = loaded("KT04");
  // Only the value before the INTEGER is kept; the one after it is never reached.
  ASSERT_EQ(kt04.getUsageListSize(), 1);
  EXPECT_EQ(kt04.getUsageUUID(0), kUsageA);

  Certificate intermediate = loaded("int");
  EXPECT_EQ(intermediate.getAuthorityInformationAccessUri(0), base + "/root.der");
  // The intermediate has no authorized usage extension, so its list stays empty.
  EXPECT_EQ(intermediate.getUsageListSize(), 0);
}

TEST(CertificateTest, DescribesItself) {
  Certificate kt01 = loaded("KT01");
  EXPECT_EQ(kt01.getVersion(), 3);
  EXPECT_EQ(kt01.getSignatureAlgorithmOid(), "1.2.840.10045.4.3.2");  // ecdsa-with-SHA256 by the P-256 issuer
  // The key usage is returned as the OpenSSL X509v3_KU bitmask, so flags combine with a bitwise
  // or.
  EXPECT_EQ(kt01.getKeyUsage(), static_cast<uint32_t>(X509v3_KU_DIGITAL_SIGNATURE | X509v3_KU_NON_REPUDIATION));
  // 65 bytes = one format byte plus two 32-byte coordinates.
  EXPECT_EQ(kt01.getPublicKey().size(), 65u);  // uncompressed P-256 point
  // Read again (from the kept encoding) and for another key, each its own.
  EXPECT_EQ(loaded("KT01").getPublicKey(), kt01.getPublicKey());
  EXPECT_NE(loaded("KT02").getPublicKey(), kt01.getPublicKey());
  EXPECT_FALSE(kt01.getSerialNumber().empty());
  EXPECT_GT(kt01.getExtensionCount(), 5);
  EXPECT_EQ(kt01.getIssuerC(), "SE");
  EXPECT_EQ(kt01.getIssuerO(), "KORV Tavro Test");
  // A missing name entry comes back as an empty string, not as an error.
  EXPECT_EQ(kt01.getIssuerOU(), "");
  EXPECT_EQ(kt01.getSubjectO(), "KORV Tavro Test");
  EXPECT_EQ(kt01.getSubjectC(), "SE");
  EXPECT_FALSE(kt01.isRoot());
  EXPECT_TRUE(loaded("self-issued").isRoot());

  // A default-constructed certificate answers every query with a neutral value: isRoot reports
  // true, the version is 0 and the signature size is 0.
  Certificate empty;
  EXPECT_TRUE(empty.isRoot());
  EXPECT_EQ(empty.getVersion(), 0);
  EXPECT_TRUE(empty.getSubjectDN().empty());
  EXPECT_EQ(empty.computeSignatureSize(), 0);
  Iso22376::DateTime date;
  EXPECT_FALSE(empty.getNotBefore(&date));
  // A null output pointer makes getNotBefore return false, even on a loaded certificate.
  EXPECT_FALSE(kt01.getNotBefore(nullptr));

  // A copy shares the certificate and its lists but not the CRL.
  Crl crl;
  Bytes crlBytes = kit::bytes("int.crl");
  ASSERT_TRUE(crl.loadCrl(crlBytes));
  kt01.setCrl(crl);
  kt01.setLink("http://example.invalid/kt01.der");
  // Built from a pointer to the original, which still owns its CRL; the copy gets its link and
  // usage list but no CRL.
  Certificate copy(&kt01);
  EXPECT_EQ(copy.getX509(), kt01.getX509());
  EXPECT_EQ(copy.getLink(), "http://example.invalid/kt01.der");
  EXPECT_EQ(copy.getUsageListSize(), 2);
  EXPECT_TRUE(kt01.getCrl().isLoaded());
  EXPECT_FALSE(copy.getCrl().isLoaded());
  // Clearing the copy leaves the original's decoded certificate readable.
  copy.clear();
  EXPECT_EQ(copy.getStatus(), Certificate::Empty);
  EXPECT_EQ(kt01.getSubjectCN(), "KT01");
}

TEST(CertificateTest, ReadsExtensionsByIndex) {
  Certificate kt01 = loaded("KT01");
  const int count = kt01.getExtensionCount();
  struct Case {
    int index;
    const char* oid;
    bool critical;
    Bytes value;
  };
  // The leaf's key usage (digital signature, non-repudiation) is second, the authorized usages last.
  const Case cases[] = {
      {1, "2.5.29.15", true, {0x03, 0x02, 0x06, 0xC0}},
      {count - 1, "1.3.6.1.4.1.51528.1.1", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    korvTavroCpp::CertificateExtension extension;
    ASSERT_TRUE(kt01.getExtension(c.index, &extension));
    EXPECT_STREQ(extension.getOid(), c.oid);
    // The flag starts at the opposite of the expected value, which proves getCritical really
    // writes it.
    bool critical = !c.critical;
    extension.getCritical(&critical);
    EXPECT_EQ(critical, c.critical);
    int size = 0;
    const unsigned char* value = extension.getValue(&size);
    // An empty expected value leaves the content unchecked; only its size is required to be
    // positive.
    if (!c.value.empty()) {
      EXPECT_EQ(Bytes(value, value + size), c.value);
    }
    EXPECT_GT(size, 0);
  }

  // The OID is preset so the test can show that a failed getExtension leaves the output object
  // alone.
  korvTavroCpp::CertificateExtension untouched;
  untouched.setOid("kept");
  // -1 and count lie just outside the valid range 0 to count minus 1.
  for (int index : {-1, count}) EXPECT_FALSE(kt01.getExtension(index, &untouched));
  EXPECT_STREQ(untouched.getOid(), "kept");
  EXPECT_FALSE(kt01.getExtension(0, nullptr));
  // A temporary empty certificate has no extensions, so even index 0 fails.
  EXPECT_FALSE(Certificate().getExtension(0, &untouched));
}

// checkTimes returns -1 before notBefore, 0 within the inclusive period and 1 after notAfter. The
// bound receives the limit that was crossed, or stays default inside the period. For example,
// 2023-12-31T23:59:59 gives -1 with bound 2024-01-01T00:00:00, one second later.
TEST(CertificateTest, ChecksTimesAgainstValidity) {
  Certificate kt01 = loaded("KT01");
  struct Case {
    Iso22376::DateTime t;
    int expected;
    Iso22376::DateTime bound;
  };
  const std::vector<Case> cases = {
      {Iso22376::DateTime(2023, 12, 31, 23, 59, 59), -1, Iso22376::DateTime(2024, 1, 1, 0, 0, 0)},
      {Iso22376::DateTime(2024, 1, 1, 0, 0, 0), 0, Iso22376::DateTime()},
      {Iso22376::DateTime(2034, 1, 1, 0, 0, 0), 0, Iso22376::DateTime()},
      {Iso22376::DateTime(2034, 1, 1, 0, 0, 1), 1, Iso22376::DateTime(2034, 1, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t.toString());
    Iso22376::DateTime bound;
    EXPECT_EQ(kt01.checkTimes(c.t, &bound), c.expected);
    // DateTime values are compared through toString, so a default bound must print like an
    // untouched one.
    EXPECT_EQ(bound.toString(), c.bound.toString());
    // A null bound pointer is allowed and gives the same result.
    EXPECT_EQ(kt01.checkTimes(c.t, nullptr), c.expected);
  }
}

TEST(CertificateTest, VerifiesUnderIssuer) {
  Certificate root = loaded("root");
  Certificate intermediate = loaded("int");
  Certificate expiredInt = loaded("expired-int");
  Certificate expiredRoot = loaded("expired-root");
  struct Case {
    const char* name;
    Certificate subject;
    Certificate* issuer;
    bool verified;
    int error;
  };
  // With an issuer given, expiry of either side is not checked. Only a root verified on its own
  // fails on time, with CERT_HAS_EXPIRED.
  std::vector<Case> cases = {
      {"signer under its issuer", loaded("KT01"), &intermediate, true, 0},
      {"intermediate under root", loaded("int"), &root, true, 0},
      {"root on its own", loaded("root"), nullptr, true, 0},
      {"root under itself", loaded("root"), &root, true, 0},
      {"expired intermediate: time is not checked", loaded("expired-int"), &root, true, 0},
      {"signer of an expired intermediate", loaded("expired-int-signer"), &expiredInt, true, 0},
      {"signer of an expired root", loaded("expired-root-signer"), &expiredRoot, true, 0},
      {"expired root on its own", loaded("expired-root"), nullptr, false, X509_V_ERR_CERT_HAS_EXPIRED},
      {"signer under the wrong issuer", loaded("KT01"), &root, false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
      {"signer of a look-alike root", loaded("evil-signer"), &intermediate, false,
       X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
      {"look-alike root under the real one", loaded("evil-root"), &root, false,
       X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
  };
  // The second round finds the signatures of the first already verified: every answer, the
  // refusals and the expired root's validity period among them, stays the same.
  for (int round = 0; round < 2; ++round) {
    // Cases are taken by reference because verify changes the subject's status, and the second
    // round has to see those same objects again.
    for (auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (round == 0 ? "" : " (again)"));
      EXPECT_EQ(c.subject.verify(c.issuer), c.verified);
      EXPECT_EQ(c.subject.getStatus(), c.verified ? Certificate::Verified : Certificate::VerificationFailed);
      EXPECT_EQ(c.subject.getLastErrorCode(), c.error);
      if (!c.verified) {
        // The error text is OpenSSL's standard string for the stored code.
        EXPECT_EQ(c.subject.getLastErrorString(), X509_verify_cert_error_string(c.error));
      }
    }
  }
  // Freshly loaded, an expired root on its own reports OpenSSL's expired-certificate text.
  Certificate expired = loaded("expired-root");
  expired.verify(nullptr);
  EXPECT_EQ(expired.getLastErrorString(), "certificate has expired");
}

// A trust setting is part of the certificate as read: a link verified under the plain form of
// an issuer never answers for its form that rejects every use.
TEST(CertificateTest, IssuerRejectedByItsTrustSettingFailsWhateverWasVerifiedBefore) {
  // int-reject carries the same certificate as int together with a trust setting that rejects
  // every use.
  Certificate rejecting = loaded("int-reject");
  Certificate plain = loaded("int");
  // computeSha256 is equal for both forms while computeExactSha256 differs, so only the exact
  // digest tells them apart.
  EXPECT_EQ(rejecting.computeSha256(), plain.computeSha256());
  EXPECT_NE(rejecting.computeExactSha256(), plain.computeExactSha256());
  struct Step {
    const char* name;
    Certificate* issuer;
    bool verified;
  };
  const Step steps[] = {{"rejecting form", &rejecting, false},
                        {"plain form", &plain, true},
                        {"rejecting form after the plain one", &rejecting, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // A fresh KT01 for each step, so anything carried from an earlier step can only come from the
    // issuer side.
    Certificate kt01 = loaded("KT01");
    EXPECT_EQ(kt01.verify(step.issuer), step.verified);
    EXPECT_EQ(kt01.getLastErrorCode(), step.verified ? 0 : X509_V_ERR_CERT_REJECTED);
  }
}

TEST(CertificateTest, RootMustVerifyItsOwnSignature) {
  Bytes der = kit::bytes("root.der");
  der.back() ^= 0x01;  // last byte of the signature
  Certificate broken;
  ASSERT_TRUE(broken.load(der));
  // The damaged root fails both alone and as its own issuer, and the later checks read the state
  // left by the second call.
  EXPECT_FALSE(broken.verify(nullptr));
  EXPECT_FALSE(broken.verify(&broken));
  EXPECT_EQ(broken.getLastErrorCode(), X509_V_ERR_CERT_SIGNATURE_FAILURE);
  EXPECT_EQ(broken.getStatus(), Certificate::VerificationFailed);

  // A certificate that is not self-issued is no trust anchor of itself either.
  Certificate kt01 = loaded("KT01");
  // KT01 is not self-issued, so naming it as its own issuer cannot anchor it.
  EXPECT_FALSE(kt01.verify(&kt01));
}

// A CRL attached to a certificate only counts after verify has checked the CRL's signature under
// the issuer.
TEST(CertificateTest, RevocationComesFromVerifiedCrlOnly) {
  Certificate intermediate = loaded("int");
  struct Case {
    const char* crl;
    bool verified;
    bool revoked;
  };
  const std::vector<Case> cases = {
      {"int.crl", true, false},
      {"int-revoking.crl", true, true},
      {"int-forged.crl", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crl);
    Certificate kt01 = loaded("KT01");
    Crl crl;
    Bytes bytes = kit::bytes(c.crl);
    ASSERT_TRUE(crl.loadCrl(bytes));
    kt01.setCrl(crl);
    Iso22376::DateTime date;
    EXPECT_FALSE(kt01.getRevocationDate(date));  // not verified yet
    // verify checks the attached CRL along with the certificate, so a forged CRL makes the whole
    // verification fail.
    EXPECT_EQ(kt01.verify(&intermediate), c.verified);
    EXPECT_EQ(kt01.getRevocationDate(date), c.revoked);
    if (c.revoked) {
      EXPECT_EQ(date.toString(), "2025-03-01T12:00:00");
    }
    if (!c.verified) {
      EXPECT_EQ(kt01.getLastErrorCode(), X509_V_ERR_CRL_SIGNATURE_FAILURE);
      // A CRL whose signature fails is dropped from the certificate.
      EXPECT_FALSE(kt01.getCrl().isLoaded());
    }
  }
  // Attaching a CRL that did not load changes nothing.
  Certificate kt02 = loaded("KT02");
  Crl empty;
  // An empty Crl is ignored, so the certificate keeps no CRL.
  kt02.setCrl(empty);
  EXPECT_FALSE(kt02.getCrl().isLoaded());
}

// Signs a digest with the kit key and returns the signature in DER form.
Bytes sign(const std::string& keyName, const Bytes& digest, const EVP_MD* md) {
  // Loads the named kit private key; each fixture signer has a key file under its own name.
  kit::KeyPtr key = kit::privateKey(keyName);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                      EVP_PKEY_CTX_free);
  // The first EVP_PKEY_sign call, with null output, only reports the maximum length. The second
  // writes the signature and updates length, and the resize trims to it, because DER ECDSA
  // signatures vary in size.
  size_t length = 0;
  if (!context || EVP_PKEY_sign_init(context.get()) != 1 || EVP_PKEY_CTX_set_signature_md(context.get(), md) <= 0 ||
      EVP_PKEY_sign(context.get(), nullptr, &length, digest.data(), digest.size()) != 1) {
    ADD_FAILURE() << "cannot sign with " << keyName;
    return {};
  }
  Bytes signature(length);
  EXPECT_EQ(EVP_PKEY_sign(context.get(), signature.data(), &length, digest.data(), digest.size()), 1);
  signature.resize(length);
  return signature;
}

// Turns a DER ECDSA signature into r followed by s, each left-padded with zeros to size / 2 bytes
// by BN_bn2binpad. For example, size 64 gives 32 bytes of r and then 32 bytes of s, and size 132
// gives 66 and 66.
Bytes rawFromDer(const Bytes& der, int size) {
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())),
                                                            ECDSA_SIG_free);
  Bytes raw(static_cast<size_t>(size));
  // If the parse fails, the test records a failure and returns all zeros of the requested size.
  EXPECT_TRUE(sig);
  if (sig) {
    BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), raw.data(), size / 2);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), raw.data() + size / 2, size / 2);
  }
  return raw;
}

// Picks the hash by signature size through get_hash_function_str and sizes the output from it; for
// example, 64 selects SHA256 and gives a 32-byte digest.
Bytes digestOf(const std::string& message, int signatureSize) {
  const EVP_MD* md = EVP_get_digestbyname(korvTavroCpp::get_hash_function_str(signatureSize).c_str());
  Bytes digest(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest.data(), &length, md, nullptr), 1);
  return digest;
}

TEST(CertificateTest, VerifiesSealSignaturesOnEachKey) {
  struct Case {
    const char* name;
    int size;
    bool raw;
  };
  const std::vector<Case> cases = {
      {"KT01", 64, true},   // P-256, SHA-256
      {"KT02", 96, true},   // P-384, SHA-256
      {"KT03", 132, true},  // P-521, SHA-512
      {"KT04", 256, false}, // RSA-2048, SHA-512, passed as it is
  };
  const std::string message = "DC04FR000001...signed part";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Certificate certificate = loaded(c.name);
    // computeSignatureSize gives the raw signature length: twice the coordinate size for EC keys,
    // the modulus size for RSA.
    ASSERT_EQ(certificate.computeSignatureSize(), c.size);
    Bytes digest = digestOf(message, c.size);
    // Signing uses hashFunctionForSignatureSize so that signer and digest agree on the hash.
    const Bytes der = sign(c.name, digest, korvTavroCpp::hashFunctionForSignatureSize(c.size));
    const Bytes signature = c.raw ? rawFromDer(der, c.size) : der;
    // The last argument marks the signature as DER: raw r and s for EC rows, DER for the RSA row.
    // A return of 0 means verified and 1 means mismatch.
    EXPECT_EQ(certificate.verifySignature(digest, signature.data(), c.size, static_cast<int>(signature.size()), !c.raw), 0);
    // The DER form is accepted for every key type when flagged as DER.
    EXPECT_EQ(certificate.verifySignature(digest, der.data(), c.size, static_cast<int>(der.size()), true), 0);
    // A seal's RSA signature comes without the DER flag and is verified as it is.
    if (!c.raw) {
      EXPECT_EQ(certificate.verifySignature(digest, der.data(), c.size, static_cast<int>(der.size()), false), 0);
    }
    // Trailing bytes behind a raw signature play no part.
    Bytes longer = concat({signature, {0xAA, 0xBB}});
    if (c.raw) {
      EXPECT_EQ(certificate.verifySignature(digest, longer.data(), c.size, static_cast<int>(longer.size()), false), 0);
    }
    Bytes changed = digest;
    // Flipping one bit of the digest must turn the result into 1.
    changed[0] ^= 0x01;
    EXPECT_EQ(certificate.verifySignature(changed, signature.data(), c.size, static_cast<int>(signature.size()), !c.raw), 1);
    // A digest made with another choice of hash does not verify.
    Bytes other = digestOf(message, c.size >= 132 ? 64 : 132);
    EXPECT_EQ(certificate.verifySignature(other, signature.data(), c.size, static_cast<int>(signature.size()), !c.raw), 1);
  }
  Certificate empty;
  Bytes digest(32);
  // Without a loaded certificate, verifySignature returns -1.
  EXPECT_EQ(empty.verifySignature(digest, digest.data(), 64, 32, false), -1);
}

TEST(CertificateTest, ShortRawSignatureLandsBehindAZeroByte) {
  Certificate kt01 = loaded("KT01");
  Bytes digest = digestOf("short r", 64);
  // Sign until r has a leading zero byte, so that dropping it leaves a valid 63-byte signature.
  Bytes raw;
  // Each ECDSA signature has a fresh r, whose top byte is zero about once in 256 tries, so 5000
  // attempts almost surely find one.
  for (int attempt = 0; attempt < 5000 && (raw.empty() || raw[0] != 0); ++attempt) {
    raw = rawFromDer(sign("KT01", digest, EVP_sha256()), 64);
  }
  ASSERT_EQ(raw[0], 0);
  // The 63 bytes are placed behind a zero byte, which restores r's leading zero, so the signature
  // verifies.
  EXPECT_EQ(kt01.verifySignature(digest, raw.data() + 1, 64, 63, false), 0);
  // Dropping a byte of s instead shifts s, which then no longer verifies.
  Bytes withoutLast(raw.begin(), raw.end() - 1);
  // Here the zero byte in front shifts every byte, so r and s both change and the check returns 1.
  EXPECT_EQ(kt01.verifySignature(digest, withoutLast.data(), 64, 63, false), 1);
}

TEST(CertificateTest, HashChoiceBySignatureSize) {
  struct Case {
    int size;
    const char* name;
  };
  // Sizes below 48 and from 132 up map to SHA512, 48 to 63 to SHA224, and 64 to 131 to SHA256; for
  // example, 47 falls below 48 and gives SHA512.
  const std::vector<Case> cases = {{0, "SHA512"},   {47, "SHA512"},  {48, "SHA224"},  {56, "SHA224"}, {63, "SHA224"},
                                   {64, "SHA256"},  {96, "SHA256"},  {131, "SHA256"}, {132, "SHA512"}, {256, "SHA512"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(korvTavroCpp::get_hash_function_str(c.size), c.name);
  }
}

TEST(CertificateTest, FreeHelpers) {
  const std::string abc = "abc";
  // Lowercase hex of SHA-256 over "abc", the standard test vector.
  EXPECT_EQ(korvTavroCpp::computeSha256(reinterpret_cast<const unsigned char*>(abc.data()), 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Bytes empty;
  // SHA-256 of empty input, so an empty vector is hashed rather than rejected.
  EXPECT_EQ(korvTavroCpp::computeSha256(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  const std::string bundle = kit::text("signers.pem");
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bundle.data(), static_cast<int>(bundle.size())),
                                                BIO_free);
  // countPemCertificates counts the four certificates and rewinds the BIO, which the read below
  // depends on.
  EXPECT_EQ(korvTavroCpp::countPemCertificates(bio.get()), 4);
  std::unique_ptr<X509, decltype(&X509_free)> first(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  ASSERT_TRUE(first);  // rewound to the start
  // readX509EntryName takes a name and an entry index, here the index of the subject's common
  // name.
  EXPECT_EQ(korvTavroCpp::readX509EntryName(X509_get_subject_name(first.get()),
                                            X509_NAME_get_index_by_NID(X509_get_subject_name(first.get()), NID_commonName, -1)),
            "KT01");
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> oid(OBJ_txt2obj("1.3.6.1.4.1.51528.1.1", 1),
                                                                ASN1_OBJECT_free);
  EXPECT_EQ(korvTavroCpp::oid2txt(oid.get()), "1.3.6.1.4.1.51528.1.1");
  // A null object gives an empty string.
  EXPECT_EQ(korvTavroCpp::oid2txt(nullptr), "");
}

}  // namespace
