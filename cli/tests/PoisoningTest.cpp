// An attacker's server never gets a request from an address without a scheme, and nothing it
// serves lands in the cache folder under the name of a genuine address: a later verification in
// the same folder gets no "Ok" from what the attacker left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/tests/CliRunner.h"
#include "cli/utils.h"
#include "core/Tavro.h"
#include "trust/Download.h"
#include "trust/SignatureVerification.h"
#include "trust/tests/SealKit.h"
#include "trust/tests/TestServer.h"

using korvTavroCpp::Tavro;
using korvTest::ScratchFolder;

namespace {

// The attacker's host that the kit's address certificates name (address-kit.sh).
const int kAttackPort = 39681;
const std::string kAttackHost = "127.0.0.1:" + std::to_string(kAttackPort);

// The kit's server on the attacker's port, recording every request it receives.
struct AttackerServer {
  ScratchFolder folder;
  std::string requestLog = (folder / "requests.txt").string();
  std::unique_ptr<korvTest::TestServer> server;

  AttackerServer() {
    setenv("KORV_SERVER_REQUEST_LOG", requestLog.c_str(), 1);
    server = korvTest::TestServer::onFixedPort(kAttackPort);
    unsetenv("KORV_SERVER_REQUEST_LOG");
  }
  std::string requests() const { return korvTest::readAll(requestLog); }
};

// The command line's callback on a cache folder, with no network behind it: an address whose
// file is absent is not found.
int offlineCache(void* folder, korvTavroCpp::korvTavroResourceCallbackArgs* args) {
  const std::string path = static_cast<CacheFolder*>(folder)->pathOf(args->object->uri);
  if (path.empty() || !std::filesystem::exists(path)) return korvTavroCpp::ResourceNotFound;
  return tavroCallbackHandler(folder, args);
}

}  // namespace

TEST(PoisoningTest, AttackerAddressesLeaveNothingUnderGenuineNames) {
  AttackerServer attacker;
  if (!attacker.server->running()) GTEST_SKIP() << "port " << kAttackPort << " is taken";
  korvTest::KitDirectory directory;
  ScratchFolder cache;
  CacheFolder folder(cache.path().string());
  const std::string rootAddress = kit::baseUrl() + "/root.der";
  const std::string rootLookAlike = kAttackHost + "/X" + rootAddress.substr(rootAddress.find("//") + 2);
  // The crafted address's readable name is the genuine root's: only the hash tells them apart.
  ASSERT_EQ(korvTavroCpp::ResourceCallbackArgs::convertUriToResourceName(rootLookAlike),
            korvTavroCpp::ResourceCallbackArgs::convertUriToResourceName(rootAddress));

  // First verification: a forged TSL, validly signed by a certificate whose issuer and CRL
  // addresses have no scheme and point at the attacker's server.
  {
    Tavro seal;
    seal.setExternalResourceCallback(tavroCallbackHandler, &folder);
    std::string tsl = kit::text("address/tsl-schemeless.xml");
    ASSERT_FALSE(tsl.empty());
    EXPECT_NE(korvTavroCpp::SignatureVerification::verifyXmlSignature(seal, tsl, false), 0);
    EXPECT_TRUE(korvTest::logHas(seal, korvTavroCpp::DownloadError,
                                 "getExternalResource: '" + rootLookAlike + "' is not an http or https address."))
        << korvTest::logText(seal);
  }
  EXPECT_EQ(attacker.requests(), "");
  EXPECT_TRUE(cache.names().empty());

  // What the attacker's server would have answered, had the address been guessed to be http.
  std::vector<unsigned char> served;
  ASSERT_EQ(download(nullptr, served, ("http://" + rootLookAlike).c_str(), "test"), 0);
  EXPECT_EQ(served, kit::bytes("evil-root.der"));

  // Even fetched over plain http, the attacker's answers are kept under their own addresses.
  const std::vector<std::string> lookAlikes = {
      "http://" + rootLookAlike, "http://" + kAttackHost + "/Xants.gouv.fr/2D-DOC/V1/PRD/01_TSL/tsl_signed.xml",
      "http://" + kAttackHost + "/Xpki.korvtavro.org/certs/korv-root-ca-g2.pem"};
  {
    Tavro seal;
    seal.setExternalResourceCallback(tavroCallbackHandler, &folder);
    for (const std::string& address : lookAlikes) {
      korvTavroCpp::ResourceCallbackArgs args(korvTavroCpp::ResourceType::Certificate);
      args.setUri(address);
      EXPECT_EQ(seal.getExternalResource(args), 0) << address;
    }
  }
  std::vector<std::string> expected;
  for (const std::string& address : lookAlikes) expected.push_back(cacheFileName(address));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cache.names(), expected);
  for (const std::string& genuine : {rootAddress, std::string(korvTavroCpp::french2dDocTslUrl),
                                     std::string("https://pki.korvtavro.org/certs/korv-root-ca-g2.pem")}) {
    SCOPED_TRACE(genuine);
    EXPECT_FALSE(std::filesystem::exists(cache / cacheFileName(genuine)));
    EXPECT_FALSE(std::filesystem::exists(cache / korvTavroCpp::ResourceCallbackArgs::convertUriToResourceName(genuine)));
  }

  // Second verification in the same folder: the attacker's seal, signed by a look-alike
  // "KT01" under the look-alike root, gets no "Ok" for governance, chain or signature, and
  // sends the attacker's server nothing.
  const std::string requestsBefore = attacker.requests();
  ASSERT_FALSE(requestsBefore.empty());
  Tavro seal;
  seal.setExternalResourceCallback(offlineCache, &folder);
  seal.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
  const std::vector<unsigned char> bytes = kit::bytes("seal/iso-evil.bin");
  korvTavroCpp::VerificationResult record = korvTest::unsetRecord();
  seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record);
  for (const int value : {record.governanceValid, record.lotlGovernanceValid, record.tslGovernanceValid,
                          record.manifestGovernanceValid, record.certificationChainVerified,
                          record.vdsSignatureVerified, record.caCertificateVerified}) {
    EXPECT_NE(value, 1) << korvTest::logText(seal);
  }
  EXPECT_EQ(attacker.requests(), requestsBefore);
}

// The national 2D-Doc TSL's file is written only for that exact https address: a seal that
// fetches its list finds it there, whatever the attacker's look-alikes left beside it.
TEST(PoisoningTest, NationalTslFileComesOnlyFromItsAddress) {
  korvTest::KitDirectory directory;
  ScratchFolder cache;
  CacheFolder folder(cache.path().string());
  const std::string national = korvTavroCpp::french2dDocTslUrl;
  const std::string forged = kit::text("address/tsl-schemeless.xml");
  // Look-alikes planted as an attacker's earlier answers would have been stored.
  for (const std::string& address :
       {"http" + national.substr(5), "https://ANTS.gouv.fr" + national.substr(national.find(".fr/") + 3),
        kAttackHost + "/X" + national.substr(8), national + "#"}) {
    SCOPED_TRACE(address);
    ASSERT_NE(cacheFileName(address), cacheFileName(national));
    korvTest::writeAll(cache / cacheFileName(address), forged);
  }
  korvTest::writeAll(cache / cacheFileName(national), kit::text("2ddoc/tsl.xml"));

  // The genuine list names the seal's CA by its trade name FRKT; the forged one does not.
  Tavro seal;
  seal.setExternalResourceCallback(offlineCache, &folder);
  seal.setVerifiesGovernance(false);
  const std::string text = kit::text("2ddoc/seal-v4.txt");
  ASSERT_FALSE(text.empty());
  korvTavroCpp::VerificationResult record = korvTest::unsetRecord();
  EXPECT_EQ(seal.verifyFromString(text.c_str(), &record), 0) << korvTest::logText(seal);
  EXPECT_TRUE(korvTest::logHas(seal, 0, "Certificate AC: FRKT, ID: FK01.")) << korvTest::logText(seal);
}
