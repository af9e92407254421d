/*
 * Tests XML signature verification of the kit's lists and manifests on top of a fixture that
 * supplies kit documents, records requests and lets a test substitute served files. Most cases
 * call SignatureVerification::verifyXmlSignature and compare the returned status and a logged
 * message. Others drive XmlSignatureVerification step by step: loadXml, selectSignature, init,
 * then verify, with readSignatureCerticate or loadCertificate in between. A listening socket on
 * the kit's port shows whether a refused reference or a failed signature leads to any connection.
 * The keys manager pool is checked to reuse a manager only for an identical list of trusted
 * certificates.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "iso22376/Log.h"
#include "trust/SignatureVerification.h"
#include "trust/KeysManagerPool.h"
#include "trust/XmlSignatureVerification.h"
#include "trust/tests/GovernanceFixture.h"

using korvTavroCpp::SignatureVerification;
using korvTavroCpp::XmlSignatureVerification;

namespace {

// Message several cases expect logged with -8017 when the signature itself does not verify.
const char* const invalidSignature = "XmlSignatureVerification.load: Invalid XML signature.";

class XmlSignatureVerificationTest : public korvTest::GovernanceFixture {
 protected:
  // requireDirectoryAnchor defaults to true, so chains must end at a CA directory certificate
  // unless a test passes false.
  int verifyText(std::string text, bool requireDirectoryAnchor = true) {
    return SignatureVerification::verifyXmlSignature(seal, text, false, requireDirectoryAnchor);
  }
  int verifyKitFile(const std::string& name) { return verifyText(kitText(name)); }
};

// Listens on the kit's base address, where nothing is served, to see whether anything connects.
class Listener {
 public:
  // The port is read after the last colon; for an address without a port that colon is the
  // scheme's, atoi reads 0, and listening stays false so the test skips.
  explicit Listener(const std::string& baseUrl) {
    const size_t colon = baseUrl.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(baseUrl.c_str() + colon + 1);
    // Non-blocking because the socket is only polled, never accepted on; SO_REUSEADDR lets bind
    // succeed over a port still held from a closed connection.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    // Another test of the suite may hold the port for a moment: wait up to ten seconds for it.
    for (int attempt = 0; attempt < 100 && !listening_; ++attempt) {
      // The first attempt runs at once and each later one after 100 ms, so 100 attempts span the
      // ten seconds.
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      listening_ = port > 0 && fd_ >= 0 &&
                   bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd_, 4) == 0;
    }
  }
  // Closing frees the port for the tests that follow.
  ~Listener() {
    if (fd_ >= 0) close(fd_);
  }
  bool listening() const { return listening_; }
  // A connection queued by the kernel makes the listening socket readable, so one made during
  // verify is still seen afterwards within the 100 ms poll.
  bool connected() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 100) > 0;
  }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

}  // namespace

TEST_F(XmlSignatureVerificationTest, KitDocuments) {
  struct Case {
    const char* document;
    int status;
    const char* message;  // an error item with the status; empty for none
  };
  // The message is checked only when non-empty, so tsl-keyvalue.xml and manifest-detached.xml
  // check their -8027 status alone.
  const Case cases[] = {
      {"lotl.xml", 0, ""},
      {"tsl.xml", 0, ""},
      {"manifest.xml", 0, ""},
      {"tsl-xades.xml", 0, ""},
      {"tsl-byid.xml", 0, ""},
      {"lotl-tampered.xml", -8017, invalidSignature},
      {"tsl-tampered.xml", -8017, invalidSignature},
      {"manifest-tampered.xml", -8017, invalidSignature},
      // The directory's own "KORV Root CA G3" takes the place of the issuer address; it does not
      // verify the signer, so no issuer is found.
      {"tsl-evil.xml", -8016, "checkCertificationChain: Unable to download next certificate."},
      {"tsl-expired.xml", -8016, "checkGovernanceSigner: the signer's certificate is not valid now ('Not After'"},
      {"tsl-expired-int.xml", -8020, "CRL is not up to date"},
      {"tsl-keyvalue.xml", -8027, ""},
      {"tsl-keyvalue-cert.xml", -8017, invalidSignature},
      {"tsl-wrapped.xml", -8017, "XmlSignatureVerification.verify: reference '#tsl' is not allowed."},
      {"tsl-xslt.xml", -8017,
       "XmlSignatureVerification.verify: transform 'http://www.w3.org/TR/1999/REC-xslt-19991116' is not allowed."},
      {"tsl-moved.xml", -8017, "XmlSignatureVerification.verify: the signature is not a child of the document root."},
      {"tsl-two.xml", -8017, "XmlSignatureVerification.verify: more than one signature in the document."},
      {"manifest-detached.xml", -8027, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    // Cleared per document so an earlier case's log item cannot satisfy logged() for this one.
    seal.getLog()->clear();
    EXPECT_EQ(c.status, verifyKitFile(c.document)) << logText();
    if (*c.message != '\0') {
      EXPECT_TRUE(logged(c.status, c.message)) << logText();
    }
  }
}

// Nothing is served at the kit's base address, so any attempt to dereference the document's '/x'
// reference would reach the listener; the fixture's request log is checked as well.
TEST_F(XmlSignatureVerificationTest, RemoteReferenceIsNeverFetched) {
  Listener listener(korvTest::kitBaseUrl());
  // The verdict depends on the listener, so a port that cannot be bound skips the test rather than
  // failing it.
  if (!listener.listening()) GTEST_SKIP() << "the kit's base port is in use";
  EXPECT_EQ(-8017, verifyKitFile("tsl-remote.xml"));
  EXPECT_TRUE(
      logged(-8017, "XmlSignatureVerification.verify: reference '" + korvTest::kitBaseUrl() + "/x' is not allowed."))
      << logText();
  // The reference is refused by its URI, so no connection may be queued.
  EXPECT_FALSE(listener.connected());
  for (const std::string& request : requests) EXPECT_EQ(std::string::npos, request.find("/x")) << request;
}

TEST_F(XmlSignatureVerificationTest, UnacceptableTexts) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // Each text must fail in load with -8017. The kit document with a zero byte inserted at offset
  // 40 must not parse. A DOCTYPE is refused even when its entity is internal and names no file.
  const Case cases[] = {
      {"not XML", "this is not xml", "XmlSignatureVerification.load: unable to parse xml data."},
      {"empty", "", "XmlSignatureVerification.load: unable to parse xml data."},
      {"embedded zero", kitText("tsl.xml").insert(40, 1, '\0'),
       "XmlSignatureVerification.load: unable to parse xml data."},
      {"document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"x\">]>\n<r>&e;</r>",
       "XmlSignatureVerification.load: document type declarations are not accepted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    EXPECT_EQ(-8017, verifyText(c.text));
    EXPECT_TRUE(logged(-8017, c.message)) << logText();
  }
}

TEST_F(XmlSignatureVerificationTest, CertificateTextWithWhiteSpace) {
  std::string text = kitText("tsl.xml");
  // begin is the first character after the opening tag, end the start of the closing tag;
  // ASSERT_LT guards the substring taken between them.
  const size_t begin = text.find("<ds:X509Certificate>") + std::string("<ds:X509Certificate>").size();
  const size_t end = text.find("</ds:X509Certificate>");
  ASSERT_LT(begin, end);
  std::string body;
  for (char c : text.substr(begin, end - begin))
    if (c != '\n' && c != '\r') body += c;
  std::string indented = "\n";
  // The base64 body is rewrapped into 40-character lines, each led by a tab and spaces and ended
  // by CRLF, so 100 characters give lines of 40, 40 and 20. Verification must still succeed.
  for (size_t i = 0; i < body.size(); i += 40) indented += "\t  " + body.substr(i, 40) + "\r\n";
  text.replace(begin, end - begin, indented);
  EXPECT_EQ(0, verifyText(text)) << logText();
}

// X509Data puts no order on its certificates: the signer is the one that issued none of the
// others, wherever it stands, and the key that verified must still be that certificate's.
TEST_F(XmlSignatureVerificationTest, SignerCertificateInAnyKeyInfoOrder) {
  struct Case {
    const char* order;
    int status;
  };
  // Each order is tried for lotl, tsl and manifest, eighteen verifications in all; only a failing
  // status also checks the log.
  const Case cases[] = {
      {"signer", 0},
      {"signer-ca", 0},
      {"ca-signer", 0},
      {"root-ca-signer", 0},
      {"signer-leaf", 0},
      // The first certificate that issued none of the others is the unrelated end entity, whose
      // key does not verify the signature.
      {"leaf-signer", -8017},
  };
  for (const char* document : {"lotl", "tsl", "manifest"}) {
    for (const Case& c : cases) {
      const std::string name = std::string("keyinfo/") + document + "-" + c.order + ".xml";
      SCOPED_TRACE(name);
      seal.getLog()->clear();
      EXPECT_EQ(c.status, verifyKitFile(name)) << logText();
      if (c.status != 0) {
        EXPECT_TRUE(logged(c.status, invalidSignature)) << logText();
      }
    }
  }
}

// The other KeyInfo certificates are carried, never trusted: a look-alike root sent along with
// its signer, before or after it, leaves the signer's chain without a trusted top.
TEST_F(XmlSignatureVerificationTest, KeyInfoCertificatesAreNeverAnchors) {
  // The look-alike root is base64-encoded so it can stand in the document as one more
  // X509Certificate.
  const std::vector<unsigned char> der = korvTest::readKitFile("evil-root.der");
  // EVP_EncodeBlock writes 4 characters for every 3 bytes, rounded up, plus a terminating zero:
  // 1000 bytes give 4 × 334 = 1336 characters in a 1337-byte buffer. resize to the returned count
  // drops the zero.
  std::string base64(4 * ((der.size() + 2) / 3) + 1, '\0');
  base64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&base64[0]), der.data(), static_cast<int>(der.size())));
  const std::string evilRoot = "<ds:X509Certificate>" + base64 + "</ds:X509Certificate>";
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "root before the signer" : "root after the signer");
    std::string text = kitText("tsl-evil.xml");
    // The root goes before the first certificate or just before X509Data closes, so it stands
    // first or last.
    const size_t at = before ? text.find("<ds:X509Certificate>") : text.find("</ds:X509Data>");
    ASSERT_NE(std::string::npos, at);
    text.insert(at, evilRoot);
    seal.getLog()->clear();
    // Cleared so the second pass does not reuse the first pass's downloads.
    seal.clearDownloadCache();
    EXPECT_EQ(-8016, verifyText(text)) << logText();
    EXPECT_TRUE(logged(-8016, "checkCertificationChain: Unable to download next certificate.")) << logText();
  }
}

TEST_F(XmlSignatureVerificationTest, RevokedSignerIsRefused) {
  EXPECT_EQ(0, verifyKitFile("tsl-kt01.xml")) << logText();
  seal.clearDownloadCache();
  // The same document verified above is refused once the served int.crl is replaced by
  // int-revoking.crl and the cache is cleared.
  substitutions["int.crl"] = "int-revoking.crl";
  EXPECT_EQ(-8016, verifyKitFile("tsl-kt01.xml"));
  EXPECT_TRUE(logged(-8016, "a certificate of the signer's chain is revoked")) << logText();
}

TEST_F(XmlSignatureVerificationTest, RootOutsideTheDirectoryOnlyWhenAllowed) {
  // With an empty directory the chains end at the roots their issuers' addresses give.
  korvTavroCpp::setCaDirectoryOverride(korvTavroCpp::CaDirectory());
  // With no root in the directory, tsl.xml fails with the same status as the look-alike chain.
  EXPECT_EQ(-8016, verifyKitFile("tsl-evil.xml"));
  EXPECT_TRUE(logged(-8016, "is not a certificate of the CA directory")) << logText();
  EXPECT_EQ(-8016, verifyKitFile("tsl.xml"));

  seal.getLog()->clear();
  seal.clearDownloadCache();
  // Passing false lifts the directory requirement, so the look-alike chain verifies and a warning
  // must be logged.
  EXPECT_EQ(0, verifyText(kitText("tsl-evil.xml"), false)) << logText();
  // The warning is matched by text in any log item, whatever status it carries.
  bool warned = false;
  for (int i = 0; i < seal.getLog()->getCount(); ++i)
    warned = warned || seal.getLog()->get(i)->message.find("may end at any verified root") != std::string::npos;
  EXPECT_TRUE(warned);
}

// One pass with the key of the KeyInfo certificate, no certificate verified and none trusted:
// the caller's chain check decides trust afterwards.
TEST(XmlSignatureVerification, VerifiesWithTheKeyInfoCertificateAlone) {
  Iso22376::Log log;
  korvTavroCpp::Tavro seal;  // starts xmlsec
  struct Case {
    const char* document;
    const char* chosen;  // kit certificate readSignatureCerticate gives
    int status;
    const char* signer;  // kit certificate whose key verified; empty for none
  };
  // chosen is the certificate readSignatureCerticate picks, and signer is the one whose key
  // verified, empty when verify fails. tsl-evil.xml and tsl-expired.xml return 0 here because this
  // path neither builds nor checks a chain.
  const Case cases[] = {
      {"tsl.xml", "listsigner.der", 0, "listsigner.der"},
      {"tsl-evil.xml", "evil-signer.der", 0, "evil-signer.der"},
      {"tsl-expired.xml", "expired-signer.der", 0, "expired-signer.der"},
      {"tsl-tampered.xml", "listsigner.der", -8017, ""},
      {"tsl-keyvalue-cert.xml", "listsigner.der", -8017, ""},
      {"keyinfo/tsl-root-ca-signer.xml", "listsigner.der", 0, "listsigner.der"},
      {"keyinfo/tsl-signer-leaf.xml", "listsigner.der", 0, "listsigner.der"},
      {"keyinfo/tsl-leaf-signer.xml", "expired-root-signer.der", -8017, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const std::vector<unsigned char> bytes = korvTest::readKitFile(c.document);
    XmlSignatureVerification verification(&log);
    ASSERT_EQ(0, verification.loadXml(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    ASSERT_EQ(0, verification.selectSignature());
    std::string pem;
    // The certificate comes back as PEM text, which must begin with its header line.
    ASSERT_TRUE(verification.readSignatureCerticate(pem));
    EXPECT_EQ(0u, pem.find("-----BEGIN CERTIFICATE-----\n"));
    korvTavroCpp::CertificatePtr chosen = korvTavroCpp::decodeKeyInfoCertificate(pem);
    ASSERT_TRUE(chosen);
    unsigned char* der = nullptr;
    // i2d_X509 allocates der and returns its length, negative on failure; std::max with 0 then
    // gives an empty vector, so the comparison fails without reading der.
    const int length = i2d_X509(chosen.get(), &der);
    EXPECT_EQ(korvTest::readKitFile(c.chosen), std::vector<unsigned char>(der, der + std::max(length, 0)));
    OPENSSL_free(der);
    ASSERT_EQ(0, verification.init());
    EXPECT_EQ(c.status, verification.verify());
    const std::vector<unsigned char> expected =
        *c.signer != '\0' ? korvTest::readKitFile(c.signer) : std::vector<unsigned char>();
    // After a failed verify no signing certificate is reported.
    EXPECT_EQ(expected, verification.getSigningCertificate());
  }

  XmlSignatureVerification verification(&log);
  ASSERT_EQ(0, verification.init());
  // The 22 characters of an unfinished PEM header, without the literal's terminating zero, must be
  // refused.
  const unsigned char shortData[] = "-----BEGIN CERTIFICATE";
  EXPECT_EQ(-8017, verification.loadCertificate(shortData, static_cast<int>(sizeof(shortData) - 1)));
}

// Nothing of a document whose signature fails makes the verifier fetch, whatever its KeyInfo
// certificate's addresses name; a signer refused before its chain is built makes no request
// either.
TEST_F(XmlSignatureVerificationTest, NothingIsFetchedBeforeTheSignatureVerified) {
  Listener listener(korvTest::kitBaseUrl());
  if (!listener.listening()) GTEST_SKIP() << "the kit's base port is in use";
  // A tampered signature fails before any chain work, so the fixture records no request.
  EXPECT_EQ(-8017, verifyKitFile("tsl-tampered.xml"));
  EXPECT_TRUE(logged(-8017, invalidSignature)) << logText();
  EXPECT_TRUE(requests.empty());

  // acceptSigner receives the signer's DER, and its status of -8016 becomes the result before any
  // chain is built, so no request follows.
  korvTavroCpp::SignedDocumentRules refuseAll;
  std::vector<unsigned char> offered;
  refuseAll.acceptSigner = [&offered](const std::vector<unsigned char>& signer) {
    offered = signer;
    return -8016;
  };
  std::string text = kitText("tsl.xml");
  EXPECT_EQ(-8016, SignatureVerification::verifyXmlSignature(seal, text, false, true, refuseAll));
  EXPECT_EQ(korvTest::readKitFile("listsigner.der"), offered);
  EXPECT_TRUE(requests.empty());

  // With no callback at all a request would reach the listener.
  korvTavroCpp::Tavro bare;
  // Even the bare Tavro, without the fixture's callback, must not connect for a document whose
  // signature fails.
  std::string forged = kitText("tsl-tampered.xml");
  EXPECT_EQ(-8017, SignatureVerification::verifyXmlSignature(bare, forged, false));
  EXPECT_FALSE(listener.connected());
}

// A manifest's extension types are read through the prefix in type="ext:Name", resolved where
// the type stands. Where exclusive C14N leaves that binding unsigned, the signed bindings of the
// extension's own prefixed content must agree with it, and a type the loader reads must not be
// passed over under it. Checked before the signature, on documents made here.
TEST_F(XmlSignatureVerificationTest, ManifestPrefixesMustMeanWhatTheSignerWrote) {
  // ext binds the prefix to the extension namespace; other binds the same prefix to a different
  // URI.
  const std::string ext = "xmlns:ext=\"https://trust.korvtavro.org/extensions/\"";
  const std::string other = "xmlns:ext=\"https://trust.korvtavro.org/other/\"";
  const std::string enveloped = "<ds:Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>";
  // Builds an exclusive C14N transform, with an InclusiveNamespaces PrefixList when a list is
  // given.
  auto exclusive = [](const char* prefixList) {
    std::string inclusive = prefixList == nullptr ? "" : std::string("<ec:InclusiveNamespaces xmlns:ec=\"http://www.w3.org/2001/10/xml-exc-c14n#\" PrefixList=\"") + prefixList + "\"/>";
    return "<ds:Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\">" + inclusive + "</ds:Transform>";
  };
  // usual signs no binding for prefixes used only in values. named lists 'ext', so its binding is
  // signed. namedOther lists 'x' and leaves 'ext' unsigned.
  const std::string usual = "<ds:Transforms>" + enveloped + exclusive(nullptr) + "</ds:Transforms>";
  const std::string named = "<ds:Transforms>" + enveloped + exclusive("ext") + "</ds:Transforms>";
  const std::string namedOther = "<ds:Transforms>" + enveloped + exclusive("x") + "</ds:Transforms>";
  struct Case {
    const char* name;
    std::string transforms;
    std::string extension;
    const char* refusedPrefix;  // null: accepted
  };
  // refusedPrefix names the prefix the check must refuse. Inclusive C14N and a reference with no
  // transforms both keep every binding, so they pass.
  const Case cases[] = {
      {"unsigned binding of the extension namespace", usual, "<Extension type=\"ext:Portrait\"/>", nullptr},
      {"read type under an unsigned other binding", usual, "<Extension " + other + " type=\"ext:Compression\"/>", "ext"},
      {"read type under a prefix declared nowhere", usual, "<Extension type=\"nope:Portrait\"/>", "nope"},
      {"type the loader does not read", usual, "<Extension " + other + " type=\"ext:UserAuthenticationExtension\"/>",
       nullptr},
      {"the Extension element named with the prefix", usual,
       "<ext:Extension " + other + " type=\"ext:PoliciesExtension\"/>", nullptr},
      {"prefixed content bound alike", usual,
       "<Extension " + other + " type=\"ext:PoliciesExtension\"><ext:Id>0A</ext:Id></Extension>", nullptr},
      {"prefixed content bound otherwise", usual,
       "<Extension type=\"ext:PoliciesExtension\"><Usage " + other + "><ext:Id>0A</ext:Id></Usage></Extension>",
       "ext"},
      {"prefixed attribute bound otherwise", usual,
       "<Extension " + other + " type=\"ext:PoliciesExtension\"><Id ext:note=\"n\" " + ext + ">0A</Id></Extension>",
       "ext"},
      {"prefix named in the PrefixList", named, "<Extension " + other + " type=\"ext:Label\"/>", nullptr},
      {"another prefix named in the PrefixList", namedOther, "<Extension " + other + " type=\"ext:Label\"/>", "ext"},
      {"inclusive C14N", "<ds:Transforms>" + enveloped + "</ds:Transforms>",
       "<Extension " + other + " type=\"ext:Label\"/>", nullptr},
      {"no transform at all", "", "<Extension " + other + " type=\"ext:Label\"/>", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seal.getLog()->clear();
    // The root binds ext to the extension namespace; digest and signature values stay empty
    // because only checkManifestNamespaces runs, never verify.
    const std::string text =
        "<Manifest xmlns=\"urn:test:manifest\" " + ext + "><Extensions>" + c.extension +
        "</Extensions><ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
        "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"/>"
        "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256\"/><ds:Reference URI=\"\">" +
        c.transforms +
        "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><ds:DigestValue/></ds:Reference>"
        "</ds:SignedInfo><ds:SignatureValue/></ds:Signature></Manifest>";
    XmlSignatureVerification verification(seal.getLog());
    ASSERT_EQ(0, verification.loadXml(text.data(), static_cast<int>(text.size())));
    ASSERT_EQ(0, verification.selectSignature()) << logText();
    // prefixesInValues gathers prefixes used inside values, such as 'ext' from
    // type="ext:Portrait", for comparison with the signed bindings.
    const int status = verification.checkManifestNamespaces(
        korvTavroCpp::Manifest::prefixesInValues(xmlDocGetRootElement(verification.document())));
    if (c.refusedPrefix == nullptr) {
      EXPECT_EQ(0, status) << logText();
      continue;
    }
    EXPECT_EQ(-8017, status);
    EXPECT_TRUE(logged(-8017, std::string("verifyManifestSignature: the signature does not cover the namespace of '") +
                                  c.refusedPrefix + "'."))
        << logText();
  }
}

// A manifest's reference keeps to the transforms that cannot drop namespace nodes; a list keeps
// its own transforms, and a manifest without prefixed values passes.
TEST_F(XmlSignatureVerificationTest, ManifestReferenceTransforms) {
  korvTavroCpp::SignedDocumentRules rules;
  // With valuePrefixes set, the XPath filter 2 transform is refused, while the same file passes
  // under the default rules below.
  rules.valuePrefixes = &korvTavroCpp::Manifest::prefixesInValues;
  std::string xpath = kitText("seal-manifest-xpath.xml");
  ASSERT_FALSE(xpath.empty());
  EXPECT_EQ(-8017, SignatureVerification::verifyXmlSignature(seal, xpath, false, true, rules));
  EXPECT_TRUE(logged(-8017,
                     "XmlSignatureVerification.verify: transform 'http://www.w3.org/2002/06/xmldsig-filter2' is not "
                     "allowed."))
      << logText();
  // The transform is refused before anything is fetched.
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(0, verifyText(kitText("seal-manifest-xpath.xml"))) << logText();
  std::string plain = kitText("manifest.xml");
  EXPECT_EQ(0, SignatureVerification::verifyXmlSignature(seal, plain, false, true, rules)) << logText();
}

// A kept keys manager goes only to a check that trusts exactly the same certificates, and the
// same documents verify the same way with managers taken from the pool as with new ones.
TEST_F(XmlSignatureVerificationTest, KeysManagersAreReusedOnlyForTheSameCertificates) {
  // The pool is keyed by the trusted list: root alone and root with int are different keys.
  const korvTavroCpp::TrustedCertificates root{{xmlSecKeyDataFormatDer, korvTest::readKitFile("root.der")}};
  const korvTavroCpp::TrustedCertificates rootAndIssuer{
      {xmlSecKeyDataFormatDer, korvTest::readKitFile("root.der")}, {xmlSecKeyDataFormatDer, korvTest::readKitFile("int.der")}};
  korvTavroCpp::KeysManagerFailure failure = korvTavroCpp::KeysManagerFailure::NotCreated;
  xmlSecKeysMngrPtr first = korvTavroCpp::acquireKeysManager(root, &failure);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(korvTavroCpp::KeysManagerFailure::None, failure);
  // A released manager stays pooled for a later acquire with the same list.
  korvTavroCpp::releaseKeysManager(root, first);
  xmlSecKeysMngrPtr other = korvTavroCpp::acquireKeysManager(rootAndIssuer, &failure);
  ASSERT_NE(nullptr, other);
  // other differs because its list differs, even while first is free in the pool; again, asked for
  // the root list, is first itself.
  EXPECT_NE(first, other);
  xmlSecKeysMngrPtr again = korvTavroCpp::acquireKeysManager(root, &failure);
  EXPECT_EQ(first, again);
  korvTavroCpp::releaseKeysManager(root, again);
  korvTavroCpp::releaseKeysManager(rootAndIssuer, other);

  // A DER that fails to load yields null and sets failure to CertificateNotLoaded.
  EXPECT_EQ(nullptr, korvTavroCpp::acquireKeysManager({{xmlSecKeyDataFormatDer, {0x30, 0x03, 0x02, 0x01, 0x00}}}, &failure));
  EXPECT_EQ(korvTavroCpp::KeysManagerFailure::CertificateNotLoaded, failure);

  // The second round takes managers the first released, and each result must match.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(0, verifyKitFile("tsl.xml")) << logText();
    EXPECT_EQ(-8016, verifyKitFile("tsl-expired.xml"));
    EXPECT_EQ(-8017, verifyKitFile("tsl-tampered.xml"));
    EXPECT_EQ(0, verifyKitFile("manifest.xml")) << logText();
  }
}

TEST_F(XmlSignatureVerificationTest, UnreadableTrustedCertificateFailsTheCheck) {
  XmlSignatureVerification verification(seal.getLog());
  const std::string text = kitText("tsl.xml");
  ASSERT_EQ(0, verification.loadXml(text.data(), static_cast<int>(text.size())));
  ASSERT_EQ(0, verification.selectSignature());
  // A 26-byte input is refused both before init and after it.
  std::vector<unsigned char> shortData(26, 0x30);
  EXPECT_EQ(-8017, verification.loadCertificate(shortData));  // before init
  ASSERT_EQ(0, verification.init());
  EXPECT_EQ(-8017, verification.loadCertificate(shortData));
  // 64 bytes are accepted here, yet verify then fails with -8017 and the loadCertificate message.
  std::vector<unsigned char> garbage(64, 0x30);
  EXPECT_EQ(0, verification.loadCertificate(garbage));
  seal.getLog()->clear();
  EXPECT_EQ(-8017, verification.verify());
  EXPECT_TRUE(logged(-8017, "XmlSignatureVerification.loadCertificate: unable to load certificat")) << logText();
}
