// Two runs on one cache folder, as the program makes them: a stale list or CRL in hand whose
// refresh answers an older document or a page that is no document leaves the folder's file as
// it was, so the second run judges as the first; a newer refresh is written and verifies.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/tests/CliRunner.h"
#include "cli/tests/KitCache.h"
#include "cli/utils.h"
#include "core/Tavro.h"
#include "trust/tests/SealKit.h"

using korvTavroCpp::ResourceCallbackArgs;
using korvTavroCpp::SignatureState;
using korvTest::ScratchFolder;

namespace {

// The kit behind the folder: what the folder does not hold is fetched from the kit (with the
// stale document in hand at its address), and a refresh of the refreshed address answers the
// refresh file.
struct KitNetwork {
  korvTest::KitServer kit;
  std::string refreshed;
  std::string refreshFile;

  int fetch(ResourceCallbackArgs& request) {
    bool update = false;
    request.getRequiresUpdate(&update);
    if (update) {
      if (request.uri != refreshed) return korvTavroCpp::ResourceNotFound;
      const std::vector<unsigned char> bytes = kit::bytes(refreshFile);
      return request.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
    }
    korvTavroCpp::korvTavroResourceCallbackArgs handle{&request, true};
    return korvTest::KitServer::serve(&kit, &handle);
  }
};

struct Outcome {
  int status = 0;
  std::vector<int> record;
  SignatureState state = SignatureState::CouldNotRun;
  std::string reason;  // the current time it gives hidden
};

// One run of the program on the folder: the verification, then the folder keeps what was taken.
Outcome runOnFolder(const ScratchFolder& folder, KitNetwork& network, const std::string& sealFile, bool fromLotl) {
  korvTavroCpp::Tavro seal;
  CacheFolder cache(folder.path().string());
  cache.fetch = [&network](ResourceCallbackArgs& request) { return network.fetch(request); };
  seal.setExternalResourceCallback(tavroCallbackHandler, &cache);
  if (fromLotl) seal.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
  const std::vector<unsigned char> bytes = kit::bytes(sealFile);
  Outcome outcome;
  outcome.status = seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), nullptr);
  cache.keepTaken(seal);
  const korvTavroCpp::Verdict verdict = seal.verdict();
  outcome.record = korvTest::values(verdict.record);
  outcome.state = verdict.state;
  outcome.reason = korvTest::withNowHidden(verdict.reason);
  return outcome;
}

// An HTTP proxy on 127.0.0.1 for the program's downloads: each absolute address it is asked for
// is answered with the bytes given for it, any other with 404.
class AnswerProxy {
 public:
  explicit AnswerProxy(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~AnswerProxy() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  AnswerProxy(const AnswerProxy&) = delete;
  AnswerProxy& operator=(const AnswerProxy&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool running() const { return port_ != 0; }

 private:
  void serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      close(client);
    }
  }
  // One request ("GET http://host/path HTTP/1.1" and its headers), one answer.
  void answer(int client) {
    std::string request;
    char block[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(client, block, sizeof block);
      if (got <= 0) return;
      request.append(block, static_cast<size_t>(got));
    }
    const size_t from = request.find(' ') + 1;
    const auto found = answers_.find(request.substr(from, request.find(' ', from) - from));
    const std::string body = found != answers_.end() ? found->second : "no such page";
    std::string response = found != answers_.end() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    response += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    for (size_t done = 0; done < response.size();) {
      const ssize_t sent = send(client, response.data() + done, response.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return;
      done += static_cast<size_t>(sent);
    }
  }

  std::map<std::string, std::string> answers_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST(CacheFolderTest, KeepsOnlyTheRefreshesTheVerificationTook) {
  korvTest::KitDirectory directory;
  const std::string base = kit::baseUrl();
  const std::string tsl = base + "/seal/tsl.xml";
  const std::string lotl = base + "/seal/lotl.xml";
  const std::string national = korvTavroCpp::french2dDocTslUrl;
  const std::string frCrl = base + "/2ddoc/fr-ca.crl";
  const char* const html = "captive-portal.html";
  struct Case {
    const char* name;
    std::string seal;  // kit file
    std::string address;
    std::string inHand;   // kit file at the address when the first run starts
    std::string refresh;  // kit file its refresh answers
    bool taken;
  };
  const Case cases[] = {
      {"TSL (sequence 5) refreshed by an older list", "seal/iso-KT01.bin", tsl, "seal-tsl-stale-seq5.xml",
       "seal/tsl.xml", false},
      {"TSL refreshed by an HTML page", "seal/iso-KT01.bin", tsl, "seal-tsl-stale.xml", html, false},
      {"TSL refreshed by a newer list", "seal/iso-KT01.bin", tsl, "seal-tsl-stale.xml", "seal-tsl-seq2.xml", true},
      {"LoTL refreshed by an HTML page", "seal/iso-KT01.bin", lotl, "seal/lotl-stale.xml", html, false},
      {"LoTL refreshed by a newer list", "seal/iso-KT01.bin", lotl, "seal/lotl-stale.xml", "seal/lotl-seq2.xml", true},
      {"national TSL (sequence 5) refreshed by an older list", "2ddoc/seal-v4.txt", national,
       "2ddoc/tsl-stale-seq5.xml", "2ddoc/tsl.xml", false},
      {"national TSL refreshed by an HTML page", "2ddoc/seal-v4.txt", national, "2ddoc/tsl-stale.xml", html, false},
      {"national TSL refreshed by a newer list", "2ddoc/seal-v4.txt", national, "2ddoc/tsl-stale.xml",
       "2ddoc/tsl-seq2.xml", true},
      {"CRL refreshed by an older CRL", "2ddoc/seal-v4.txt", frCrl, "2ddoc/fr-ca-issued-2025-03.crl",
       "2ddoc/fr-ca-issued-2024-06.crl", false},
      {"CRL refreshed by an HTML page", "2ddoc/seal-v4.txt", frCrl, "2ddoc/fr-ca-stale.crl", html, false},
      {"CRL refreshed by a newer CRL", "2ddoc/seal-v4.txt", frCrl, "2ddoc/fr-ca-stale.crl",
       "2ddoc/fr-ca-issued-2024-06.crl", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    KitNetwork network;
    network.kit.serveTwoDDocKit();
    network.kit.overrides[c.address] = c.inHand;
    network.refreshed = c.address;
    network.refreshFile = c.refresh;
    const bool fromLotl = c.seal.rfind("seal/", 0) == 0;
    const std::string file = (folder / cacheFileName(c.address)).string();

    const Outcome first = runOnFolder(folder, network, c.seal, fromLotl);
    EXPECT_EQ(first.state, c.taken ? SignatureState::Verified : SignatureState::NotTrusted) << first.reason;
    const std::string kept = korvTest::readAll(file);
    EXPECT_EQ(kept, korvTest::readAll(kit::path(c.taken ? c.refresh : c.inHand)));

    const Outcome second = runOnFolder(folder, network, c.seal, fromLotl);
    EXPECT_EQ(second.status, first.status);
    EXPECT_EQ(second.record, first.record);
    EXPECT_EQ(second.state, first.state);
    EXPECT_EQ(second.reason, first.reason);
    EXPECT_EQ(korvTest::readAll(file), kept);
  }
}

// The same with the program itself, twice on one -c folder, its refreshes downloaded: the second
// run prints what the first printed, and the folder keeps the document in hand; a newer refresh
// is written and verifies.
TEST(CacheFolderTest, ProgramRunsKeepOnlyTheRefreshesTaken) {
  const korvTest::KitCache kitCache;
  const std::string lotl = kitCache.base + "/seal/lotl.xml";
  const std::vector<std::pair<std::string, std::string>> iso = korvTest::KitCache::isoDocuments();
  const char* const html = "captive-portal.html";
  struct Case {
    const char* name;
    std::string seal;     // kit file
    std::string path;     // kit path of the refreshed document
    std::string inHand;   // kit file in the folder at its address
    std::string refresh;  // kit file its refresh downloads
    bool taken;
    std::string line;  // a line of both reports
  };
  const Case cases[] = {
      {"TSL (sequence 5) refreshed by an older list", "seal/iso-KT01.bin", "seal/tsl.xml", "seal-tsl-stale-seq5.xml",
       "seal/tsl.xml", false, "  TSL governance valid: Error\n"},
      {"TSL refreshed by an HTML page", "seal/iso-KT01.bin", "seal/tsl.xml", "seal-tsl-stale.xml", html, false,
       "  TSL governance valid: Error\n"},
      {"TSL refreshed by a newer list", "seal/iso-KT01.bin", "seal/tsl.xml", "seal-tsl-stale.xml", "seal-tsl-seq2.xml",
       true, "  VDS signature verified: Ok\n"},
      {"LoTL refreshed by an HTML page", "seal/iso-KT01.bin", "seal/lotl.xml", "seal/lotl-stale.xml", html, false,
       "' failed its governance check; nothing it names is used.\n"},
      {"LoTL refreshed by a newer list", "seal/iso-KT01.bin", "seal/lotl.xml", "seal/lotl-stale.xml",
       "seal/lotl-seq2.xml", true, "  VDS signature verified: Ok\n"},
      {"CRL refreshed by an older CRL", "2ddoc/seal-v4.txt", "2ddoc/fr-ca.crl", "2ddoc/fr-ca-issued-2025-03.crl",
       "2ddoc/fr-ca-issued-2024-06.crl", false, "  Certification chain verified: Error\n"},
      {"CRL refreshed by an HTML page", "2ddoc/seal-v4.txt", "2ddoc/fr-ca.crl", "2ddoc/fr-ca-stale.crl", html, false,
       "  Certification chain verified: Error\n"},
      {"CRL refreshed by a newer CRL", "2ddoc/seal-v4.txt", "2ddoc/fr-ca.crl", "2ddoc/fr-ca-stale.crl",
       "2ddoc/fr-ca-issued-2024-06.crl", true, "  Certification chain verified: Ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string address = kitCache.base + "/" + c.path;
    AnswerProxy proxy(std::map<std::string, std::string>{{address, korvTest::readAll(kit::path(c.refresh))}});
    ASSERT_TRUE(proxy.running());
    const korvTest::NoDownloads onlyTheRefresh(proxy.address());
    ScratchFolder folder;
    const std::filesystem::path cache = folder / "cache";
    const bool fromLotl = c.seal.rfind("seal/", 0) == 0;
    if (fromLotl) {
      kitCache.fill(cache, iso);
    } else {
      kitCache.fillTwoDDoc(cache);
    }
    kitCache.fill(cache, {{c.path, c.inHand}});
    std::vector<std::string> arguments = {"-f", kit::path(c.seal), "-c", "cache"};
    if (fromLotl) arguments.insert(arguments.end(), {"-l", lotl});
    const std::string file = (cache / cacheFileName(address)).string();

    const korvTest::Run first = korvTest::runProgram(folder, arguments);
    EXPECT_EQ(first.status, 0);
    EXPECT_NE(first.out.find(c.line), std::string::npos) << first.out;
    const std::string kept = korvTest::readAll(file);
    EXPECT_EQ(kept, korvTest::readAll(kit::path(c.taken ? c.refresh : c.inHand)));

    const korvTest::Run second = korvTest::runProgram(folder, arguments);
    EXPECT_EQ(second.status, first.status);
    EXPECT_EQ(korvTest::withNowHidden(second.out), korvTest::withNowHidden(first.out));
    EXPECT_EQ(korvTest::readAll(file), kept);
  }
}
