#include <gtest/gtest.h>
#include <openssl/err.h>

#include <string>
#include <vector>

#include "iso22376/Log.h"
#include "trust/Pkcs7.h"
#include "trust/SignatureVerification.h"
#include "trust/VerifiedSignatures.h"
#include "trust/tests/GovernanceFixture.h"

using korvTavroCpp::SignatureVerification;

namespace {

class CadesTest : public korvTest::GovernanceFixture {
 protected:
  int verifyKitDocument(const std::string& name) {
    std::string text = kitText(name);
    return SignatureVerification::verifyCades(seal, (korvTest::kitBaseUrl() + "/" + name).c_str(), text, false);
  }
};

}  // namespace

TEST_F(CadesTest, KitDocuments) {
  struct Case {
    const char* document;
    int status;
    int messageCode;
    const char* message;  // an item with messageCode; empty for none
  };
  const Case cases[] = {
      {"manifest-detached.xml", 0, 0, ""},
      {"manifest-pem.xml", 0, 0, ""},
      {"manifest-selfsigned.xml", -8016, -8016, "is not a certificate of the CA directory"},
      // The directory's own "KORV Root CA G3" takes the place of the issuer address; it does not
      // verify the signer, so no issuer is found.
      {"manifest-evil.xml", -8016, -8016, "checkCertificationChain: Unable to download next certificate."},
      {"manifest-expired.xml", -8016, -8016, "checkGovernanceSigner: the signer's certificate is not valid now"},
      {"manifest-attached.xml", -8017, -8030, "content and data present"},
      {"manifest-cades-tampered.xml", -8017, -8030, "digest failure"},
      {"tsl.xml", -8005, -8005, " >> get external resource error"},
      {"manifest-noext", -8031, -8031, "  >> '.' not found in URL '"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    seal.getLog()->clear();
    requests.clear();
    EXPECT_EQ(c.status, verifyKitDocument(c.document)) << logText();
    if (*c.message != '\0') {
      EXPECT_TRUE(logged(c.messageCode, c.message)) << logText();
    }
  }
}

// A detached signature in DER or in PEM under each label it is published with, beside a LoTL,
// a TSL and a manifest; a block of another kind, or an encrypted one, is refused by name.
TEST_F(CadesTest, DetachedSignatureInEachForm) {
  struct Case {
    const char* form;  // kit file p7s-forms/DOCUMENT-FORM.p7s served as the signature; null for the DER
    int status;
    const char* message;  // a -8030 item; empty for none
  };
  const Case cases[] = {
      {nullptr, 0, ""},
      {"pkcs7", 0, ""},
      {"cms", 0, ""},
      {"signed-data", 0, ""},
      {"certificate", 0, ""},
      {"explained", 0, ""},
      {"crl", -8029, "readPkcs7: a PEM block labelled 'X509 CRL' is no PKCS#7 signature."},
      {"encrypted", -8029, "readPkcs7: an encrypted PEM block is not accepted."},
  };
  for (const std::string document : {"lotl-cades", "seal-tsl-cades", "manifest-detached"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(document + " " + (c.form != nullptr ? c.form : "DER"));
      substitutions.clear();
      if (c.form != nullptr) substitutions[document + ".pkcs7.p7s"] = "p7s-forms/" + document + "-" + c.form + ".p7s";
      seal.clearDownloadCache();
      seal.getLog()->clear();
      std::string text = kitText(document + ".xml");
      EXPECT_EQ(c.status, seal.verifyXmlSignature((korvTest::kitBaseUrl() + "/" + document + ".xml").c_str(), text))
          << logText();
      if (*c.message != '\0') {
        EXPECT_TRUE(logged(-8030, c.message)) << logText();
      }
    }
  }
}

// A detached signature that cannot be had (not served, or an answer that does not read as
// PKCS#7) leaves the document's check unrun, never failed; one that reads and is wrong (no
// signer) is the document's fault.
TEST_F(CadesTest, DetachedSignatureThatCannotBeHad) {
  struct Case {
    const char* name;
    const char* served;  // kit file served as the .p7s; null for its own
    int status;
    bool unavailable;
    std::string message;  // an error item with the status
  };
  const std::string address = korvTest::kitBaseUrl() + "/manifest-detached.pkcs7.p7s";
  const Case cases[] = {
      {"served", nullptr, 0, false, ""},
      {"not served", "absent.p7s", -8005, true,
       "verifyCades: the detached signature '" + address + "' could not be fetched (error -8005)."},
      {"an HTML page", "captive-portal.html", -8029, true,
       "verifyCades: the answer at '" + address + "' is not a PKCS#7 signature."},
      {"a PKCS#7 without a signer", "certs-only.p7s", -8029, false, "no single signer certificate."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    substitutions.clear();
    if (c.served != nullptr) substitutions["manifest-detached.pkcs7.p7s"] = c.served;
    seal.clearDownloadCache();
    seal.getLog()->clear();
    bool unavailable = false;
    korvTavroCpp::SignedDocumentRules rules;
    rules.unavailable = &unavailable;
    std::string text = kitText("manifest-detached.xml");
    EXPECT_EQ(c.status, SignatureVerification::verifyCades(seal, (korvTest::kitBaseUrl() + "/manifest-detached.xml").c_str(),
                                                           text, false, rules))
        << logText();
    EXPECT_EQ(c.unavailable, unavailable);
    if (!c.message.empty()) {
      EXPECT_TRUE(logged(c.status, c.message)) << logText();
    }
  }
}

TEST_F(CadesTest, SignatureIsFetchedBesideTheDocument) {
  EXPECT_EQ(0, verifyKitDocument("manifest-detached.xml")) << logText();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(korvTest::kitBaseUrl() + "/manifest-detached.pkcs7.p7s", requests.front());
  EXPECT_TRUE(logged(0, "Decode 105 payload: get external resource (ResourceTypeP7S, ")) << logText();
}

// A detached signature that does not verify with its SignerInfo's certificate makes no request
// beyond the signature itself.
TEST_F(CadesTest, NothingIsFetchedBeforeTheSignatureVerified) {
  for (const char* document : {"manifest-cades-tampered.xml", "manifest-attached.xml"}) {
    SCOPED_TRACE(document);
    requests.clear();
    EXPECT_EQ(-8017, verifyKitDocument(document)) << logText();
    const std::string name(document);
    EXPECT_EQ(std::vector<std::string>{korvTest::kitBaseUrl() + "/" + name.substr(0, name.size() - 3) + "pkcs7.p7s"},
              requests);
  }
  korvTavroCpp::SignedDocumentRules refuseAll;
  refuseAll.acceptSigner = [](const std::vector<unsigned char>&) { return -8016; };
  requests.clear();
  std::string text = kitText("manifest-detached.xml");
  EXPECT_EQ(-8016, SignatureVerification::verifyCades(seal, (korvTest::kitBaseUrl() + "/manifest-detached.xml").c_str(),
                                                      text, false, refuseAll));
  EXPECT_EQ(1u, requests.size());
}

TEST_F(CadesTest, GovernanceFallsBackToTheDetachedSignature) {
  std::string text = kitText("manifest-detached.xml");
  EXPECT_EQ(0, seal.verifyXmlSignature((korvTest::kitBaseUrl() + "/manifest-detached.xml").c_str(), text)) << logText();
  std::string unsignedText = kitText("manifest-noext");
  EXPECT_EQ(-8031, seal.verifyXmlSignature((korvTest::kitBaseUrl() + "/manifest-noext").c_str(), unsignedText));
}

// A detached signature found valid is not checked again for the same document and .p7s bytes;
// the signer's path, built and judged every time, is not validated as a whole again while it is
// byte-identical to the one kept for the same document under the same CA directory. Another .p7s
// beside the same bytes has its signature checked, a changed byte is refused.
TEST_F(CadesTest, SignatureReusedForTheSameBytesOnly) {
  korvTavroCpp::forgetValidDocuments();
  const std::string address = korvTest::kitBaseUrl() + "/manifest-detached.xml";
  const std::string signatureReused = "verifyCades: signature verified before for these bytes.";
  const std::string pathReused = "validated before for this document";
  const std::string text = kitText("manifest-detached.xml");
  std::string changed = text;
  changed[changed.size() / 2] ^= 0x01;
  korvTavroCpp::CaDirectory wider;
  wider.current.emplace_back("KORV Root CA G3", korvTest::readKitFile("root.der"));
  wider.current.emplace_back("KORV Evil Root", korvTest::readKitFile("evil-root.der"));
  struct Step {
    const char* name;
    const std::string& document;
    const char* signature;  // kit file served as the .p7s; null for its own
    bool widerDirectory;
    bool reset;
    int status;
    bool path;       // the whole-path validation skipped
    bool signaturePass;  // the signature pass skipped
  };
  const Step steps[] = {
      {"first", text, nullptr, false, false, 0, false, false},
      {"again", text, nullptr, false, false, 0, true, true},
      // The PEM form of a signature over the same bytes by the same signer: other .p7s bytes.
      {"another .p7s beside the same bytes", text, "manifest-pem.pkcs7.p7s", false, false, 0, true, false},
      {"its own .p7s again", text, nullptr, false, false, 0, true, true},
      {"a changed byte", changed, nullptr, false, false, -8017, false, false},
      {"another CA directory", text, nullptr, true, false, 0, false, true},
      {"after the reset", text, nullptr, false, true, 0, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.reset) korvTavroCpp::forgetValidDocuments();
    if (step.widerDirectory) korvTavroCpp::setCaDirectoryOverride(wider);
    substitutions.clear();
    if (step.signature != nullptr) substitutions["manifest-detached.pkcs7.p7s"] = step.signature;
    seal.clearDownloadCache();
    seal.getLog()->clear();
    std::string document = step.document;
    EXPECT_EQ(step.status, seal.verifyXmlSignature(address.c_str(), document)) << logText();
    EXPECT_EQ(step.path, logged(0, pathReused)) << logText();
    EXPECT_EQ(step.signaturePass, logged(0, signatureReused)) << logText();
    if (step.widerDirectory) SetUp();
  }
}

TEST_F(CadesTest, Pkcs7VerifyChecksTheSignerChain) {
  struct Case {
    const char* name;
    const char* signature;
    const char* content;
    int status;
  };
  const Case cases[] = {
      {"valid", "manifest-detached.pkcs7.p7s", "manifest-detached.xml", 0},
      {"PEM", "manifest-pem.pkcs7.p7s", "manifest-pem.xml", 0},
      {"self-signed signer", "manifest-selfsigned.pkcs7.p7s", "manifest-selfsigned.xml", -8016},
      {"other content", "manifest-detached.pkcs7.p7s", "manifest.xml", -8017},
      {"not a signature", "manifest.xml", "manifest.xml", -8029},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> signature = korvTest::readKitFile(c.signature);
    std::vector<unsigned char> content = korvTest::readKitFile(c.content);
    EXPECT_EQ(c.status, seal.pkcs7Verify(signature, content)) << logText();
  }
}

TEST(Pkcs7, SignatureOverContentAlone) {
  Iso22376::Log log;
  std::vector<unsigned char> signature = korvTest::readKitFile("manifest-detached.pkcs7.p7s");
  std::vector<unsigned char> content = korvTest::readKitFile("manifest-detached.xml");
  std::string text(content.begin(), content.end());
  EXPECT_EQ(0, korvTavroCpp::pkcs7_verify(&log, signature, content));
  EXPECT_EQ(0, korvTavroCpp::pkcs7_verify(&log, signature, text));
  EXPECT_EQ(0, log.getCount());

  // A self-signed signature verifies over its content; only the chain check refuses it.
  std::vector<unsigned char> selfSigned = korvTest::readKitFile("manifest-selfsigned.pkcs7.p7s");
  EXPECT_EQ(0, korvTavroCpp::pkcs7_verify(&log, selfSigned, content));

  text[text.size() / 2] ^= 1;
  EXPECT_EQ(-8017, korvTavroCpp::pkcs7_verify(&log, signature, text));
  ASSERT_GT(log.getCount(), 0) << korvTest::logText(log);
  EXPECT_EQ(-8030, log.get(0)->code);

  log.clear();
  std::vector<unsigned char> garbage = {'-', '-', '-', '-', '-', 'B', 'E', 'G', 'I', 'N', ' ', 'x'};
  EXPECT_EQ(-8030, korvTavroCpp::pkcs7_verify(&log, garbage, content));
  EXPECT_EQ(-8030, korvTavroCpp::pkcs7_verify(&log, nullptr, 0, content.data(), static_cast<int>(content.size())));
}

// A signature naming a digest algorithm that no library knows (one bit of the SHA-256
// identifier flipped, in its digest algorithms or in its SignerInfo) is a wrong signature, told
// by the identifier. OpenSSL's own check leaks memory on it: the sanitizer build's leak check
// fails this test if it is ever reached, so each is verified a few times, directly and as the
// detached signature of a document. The controls: the digests signers use (SHA-256, SHA-384,
// SHA-512, SHA-256 named with NULL parameters) all verify.
TEST_F(CadesTest, SignatureNamingAnUnknownDigest) {
  struct Case {
    const char* file;  // kit file served as manifest-detached.pkcs7.p7s
    int status;
  };
  const Case cases[] = {
      {"manifest-detached.pkcs7.p7s", 0},
      {"manifest-detached-sha384.pkcs7.p7s", 0},
      {"manifest-detached-sha512.pkcs7.p7s", 0},
      {"manifest-detached-sha256-null.pkcs7.p7s", 0},
      {"manifest-unknown-digest.pkcs7.p7s", -8017},
      {"manifest-unknown-signer-digest.pkcs7.p7s", -8017},
  };
  const std::vector<unsigned char> content = korvTest::readKitFile("manifest-detached.xml");
  const std::string unknown = "verifyCades: the signature names the unknown digest algorithm '2.16.840.1.101.3.4.2.65'.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<unsigned char> signature = korvTest::readKitFile(c.file);
    ASSERT_FALSE(signature.empty());
    for (int round = 0; round < 3; ++round) {
      Iso22376::Log log;
      std::vector<unsigned char> copy = content;
      EXPECT_EQ(c.status, korvTavroCpp::pkcs7_verify(&log, signature, copy)) << korvTest::logText(log);
      if (c.status != 0) {
        EXPECT_TRUE(log.getCount() > 0 && log.get(0)->code == -8030 && log.get(0)->message == unknown)
            << korvTest::logText(log);
      }
    }
    substitutions.clear();
    substitutions["manifest-detached.pkcs7.p7s"] = c.file;
    seal.clearDownloadCache();
    seal.getLog()->clear();
    EXPECT_EQ(c.status, verifyKitDocument("manifest-detached.xml")) << logText();
  }
}

TEST(Pkcs7, CarriedCertificates) {
  struct Case {
    const char* file;
    int status;
    std::vector<std::string> certificates;
  };
  const Case cases[] = {
      {"manifest-detached.pkcs7.p7s", 0, {"manifestsigner.der", "int.der"}},
      {"manifest-pem.pkcs7.p7s", 0, {"manifestsigner.der", "int.der"}},
      {"manifest-selfsigned.pkcs7.p7s", 0, {"self-issued.der"}},
      {"root.der", -8029, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Iso22376::Log log;
    std::vector<unsigned char> data = korvTest::readKitFile(c.file);
    std::vector<std::vector<unsigned char>> certificates;
    EXPECT_EQ(c.status, korvTavroCpp::pkcs7_extract_certificats(&log, data, certificates));
    ASSERT_EQ(c.certificates.size(), certificates.size());
    for (size_t i = 0; i < certificates.size(); ++i)
      EXPECT_EQ(korvTest::readKitFile(c.certificates[i]), certificates[i]);
    if (c.status != 0) {
      EXPECT_GT(log.getCount(), 0);
    }
  }
}

TEST(Pkcs7, ErrorsWithoutLogAreDropped) {
  ERR_put_error(ERR_LIB_PKCS7, 0, ERR_R_MALLOC_FAILURE, __FILE__, __LINE__);
  korvTavroCpp::write_openssl_errors_to_log(nullptr);
  EXPECT_EQ(0u, ERR_peek_error());
}
