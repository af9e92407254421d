/*
 * Checks the offline test kit before other trust tests rely on it. The first test checks the
 * signer certificates' subject, issuer and key size. The second and third check that addresses
 * under the kit's base address, whether named by certificates, the LoTL or the trust list, map
 * through kitFileOf to files the kit holds. The last checks what the kit's server returns. The
 * helpers read kit files, parse DER certificates and fetch over libcurl with the kit's root.pem as
 * the only CA. All of them depend on kitDir having found or built the kit.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "iso22376/Log.h"
#include "trust/Certificate.h"
#include "trust/TrustServiceStatusList.h"
#include "trust/lotl-parser.h"
#include "trust/tests/TestKit.h"
#include "trust/tests/TestServer.h"

namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// A missing or unparsable file gives an empty pointer, which each caller's ASSERT_TRUE turns into
// a failed test rather than a crash.
X509Ptr loadKitCertificate(const std::string& name) {
  auto der = korvTest::readKitFile(name + ".der");
  // d2i_X509 advances the pointer it is given past the parsed bytes, so it gets a copy rather than
  // the vector's own data pointer.
  const unsigned char* p = der.data();
  return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
}

// Text longer than 255 characters is cut short, and a name without a common name yields an empty
// string.
std::string commonName(X509_NAME* name) {
  char text[256] = {};
  X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof text);
  return text;
}

// libcurl write callback: returning size * count tells libcurl that every byte was taken; any
// other count would abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// True only when the address lies under the base address and the mapped file opens, so foreign
// hosts and unmapped paths both count as not held.
bool kitHolds(const std::string& url) {
  const std::string file = korvTest::kitFileOf(url);
  return !file.empty() && std::ifstream(file).good();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string kitText(const std::string& name) { return fileText(korvTest::kitPath(name)); }

// Returns the HTTP status, or 0 when the transfer itself fails, for example on a TLS verification
// error or after the 10-second timeout. Trusting only root.pem makes a server certificate from
// another root fail here.
long fetch(const std::string& url, std::string& body) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, korvTest::kitPath("root.pem").c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
  long code = 0;
  if (curl_easy_perform(curl.get()) == CURLE_OK)
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &code);
  return code;
}

}  // namespace

TEST(TestKit, SignersHaveTheirKeysAndIdentifiers) {
  struct Case {
    const char* name;
    int bits;
  };
  const Case cases[] = {{"KT01", 256}, {"KT02", 384}, {"KT03", 521}, {"KT04", 2048}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cert = loadKitCertificate(c.name);
    ASSERT_TRUE(cert);
    EXPECT_EQ(c.name, commonName(X509_get_subject_name(cert.get())));
    EXPECT_EQ("KORV Issuing CA G3", commonName(X509_get_issuer_name(cert.get())));
    EXPECT_EQ(c.bits, EVP_PKEY_get_bits(X509_get0_pubkey(cert.get())));
  }
  auto root = loadKitCertificate("root");
  ASSERT_TRUE(root);
  EXPECT_EQ("KORV Root CA G3", commonName(X509_get_subject_name(root.get())));
}

TEST(TestKit, AddressesStartWithTheBaseAddress) {
  EXPECT_EQ(korvTest::kitPath("int.der"), korvTest::kitFileOf(korvTest::kitBaseUrl() + "/int.der"));
  EXPECT_EQ("", korvTest::kitFileOf("http://example.invalid/int.der"));
}

// Every address that a kit certificate or document names is a kit file, except the LoTL's
// pointer to an unpublished list and the OCSP responder, which nothing serves.
TEST(TestKit, AddressesInTheKitNameKitFiles) {
  const std::string base = korvTest::kitBaseUrl();
  // Each certificate's AIA and CRL distribution point addresses must resolve, including those of
  // the expired, self-issued and looping chains.
  const char* const certificates[] = {
      "root", "int", "KT01", "KT02", "KT03", "KT04", "listsigner", "manifestsigner",
      "evil-root", "evil-signer", "self-issued", "expired-root", "expired-root-signer",
      "expired-int", "expired-int-signer", "loop-a", "loop-b"};
  for (const char* name : certificates) {
    SCOPED_TRACE(name);
    korvTavroCpp::Certificate certificate;
    auto der = korvTest::readKitFile(std::string(name) + ".der");
    ASSERT_TRUE(certificate.load(der));
    for (int i = 0; i < certificate.getAuthorityInformationAccessListSize(); ++i)
      EXPECT_TRUE(kitHolds(certificate.getAuthorityInformationAccessUri(i)))
          << certificate.getAuthorityInformationAccessUri(i);
    for (int i = 0; i < certificate.getCrlDistributionPointsSize(); ++i)
      EXPECT_TRUE(kitHolds(certificate.getCrlDistributionPointsUri(i)))
          << certificate.getCrlDistributionPointsUri(i);
  }

  Iso22376::Log log;
  TavroLotl::LotlParser lotl(&log);
  lotl.load(kitText("lotl.xml").c_str());
  ASSERT_EQ(0, lotl.parse());
  for (const auto& pointer : lotl.pointers) {
    if (pointer.location != base + "/tsl-other.xml") {
      EXPECT_TRUE(kitHolds(pointer.location)) << pointer.location;
    }
  }

  korvTavroCpp::TrustServiceStatusList tsl(&log);
  tsl.load(kitText("tsl.xml").c_str());
  ASSERT_EQ(0, tsl.parse());
  std::string manifestBase;
  ASSERT_TRUE(tsl.getVdsExtManifestUri(manifestBase));
  EXPECT_EQ(kitText("manifest.xml"), fileText(korvTest::kitFileOf(manifestBase + "000001.xml")));
  // Each pair holds the name looked up in the trust list and the kit file whose bytes the found
  // address must serve, for example KTSI, which is served as self-issued.der.
  const char* const signers[][2] = {{"KT01", "KT01"}, {"KT02", "KT02"}, {"KT03", "KT03"},
                                    {"KT04", "KT04"}, {"KTSI", "self-issued"},
                                    {"KTXR", "expired-root-signer"}, {"KTXI", "expired-int-signer"}};
  for (const auto& signer : signers) {
    SCOPED_TRACE(signer[0]);
    // Both look-up modes use "KORV", so the provider must answer to it as an authority identifier
    // and as a trade name.
    for (bool byAuthorityId : {true, false}) {
      std::string uri, pem;
      ASSERT_EQ(0, tsl.findCerticateUri("KORV", signer[0], uri, pem, byAuthorityId));
      // A 2D-Doc address such as base + "/?op=get&&name=KT02" maps to kitPath("KT02.cer"): the
      // folder part before '?' is empty, so only the name after "name=" plus ".cer" remains.
      const std::string file = korvTest::kitFileOf(uri);
      ASSERT_FALSE(file.empty()) << uri;
      EXPECT_EQ(kitText(std::string(signer[1]) + ".der"), fileText(file));
    }
  }
  // No step above, parse or look-up, may have logged an error.
  EXPECT_FALSE(log.containErrors());
}

// Port 0 lets the system choose. running() is true only once the server has reported both its http
// and https ports.
TEST(TestKit, ServerServesTheKitOverHttpAndHttps) {
  korvTest::TestServer server;
  ASSERT_TRUE(server.running());
  auto der = korvTest::readKitFile("root.der");
  std::string body;
  EXPECT_EQ(200, fetch(server.https("/root.der"), body));
  EXPECT_EQ(std::string(der.begin(), der.end()), body);
  body.clear();
  EXPECT_EQ(404, fetch(server.http("/special/404"), body));
  EXPECT_EQ("no such page", body);
  body.clear();
  auto signer = korvTest::readKitFile("KT02.der");
  // The server answers the query form at the root folder just as kitFileOf maps it.
  EXPECT_EQ(200, fetch(server.http("/?op=get&&name=KT02"), body));
  EXPECT_EQ(std::string(signer.begin(), signer.end()), body);
  // The untrusted port's certificate does not chain to root.pem, so the transfer fails and fetch
  // returns 0. The body is not checked.
  EXPECT_EQ(0, fetch(server.httpsUntrusted("/root.der"), body));
}
