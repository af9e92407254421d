// The fixed world that the fuzz targets verify in: the test kit held in memory, answering every
// fetch of a seal through its resource callback, and nothing reaching the network.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "trust/CertificationChain.h"
#include "trust/tests/TestKit.h"

namespace korvFuzz {

// Points every HTTP(S) client of the process at a closed loopback port, so that a download that
// slipped past the callback fails at once and leaves its error in the seal's log.
inline void stayOffline() {
  static const bool done = [] {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      setenv(name, "http://127.0.0.1:9", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return true;
  }();
  (void)done;
}

// Answers every fetch with a failure: for targets that decode without a trust world.
inline int refuseFetch(void*, korvTavroCpp::korvTavroResourceCallbackArgs*) { return korvTavroCpp::ResourceNotFound; }

// Stops the run when the seal tried a download: the callback must have answered every fetch.
// Only the download's own error item counts, which starts with the caller's name; other items
// may quote fuzzed text that holds the same words.
inline void expectNoDownload(korvTavroCpp::Tavro& seal) {
  static const std::string downloadError = "getExternalResource: Download error";
  for (const auto& item : seal.getLog()->items) {
    if (item.message.compare(0, downloadError.size(), downloadError) == 0) {
      std::fprintf(stderr, "a fetch reached the network: %s\n", item.message.c_str());
      std::abort();
    }
  }
}

// Every kit file under its address (the kit's base address followed by the file's path in the
// kit), loaded once; the kit root as the only CA directory entry.
class KitWorld {
 public:
  static KitWorld& get() {
    static KitWorld world;
    return world;
  }

  const std::string& base() const { return base_; }

  // A kit file's bytes, or empty.
  const std::vector<unsigned char>& file(const std::string& name) const { return find(base_ + "/" + name); }

  void attach(korvTavroCpp::Tavro& seal) { seal.setExternalResourceCallback(&KitWorld::serve, this); }

  // The bytes of the address, or a failing status: never success without bytes, since the seal
  // would then download the address itself.
  static int serve(void* user, korvTavroCpp::korvTavroResourceCallbackArgs* handle) {
    const auto* self = static_cast<const KitWorld*>(user);
    korvTavroCpp::ResourceCallbackArgs& args = *handle->object;
    const std::vector<unsigned char>* bytes = &self->find(args.uri);
    // The 2D-Doc form of a certificate address ("folder/?...name=ID") names the folder's ID.cer.
    if (bytes->empty() && args.uri.find('?') != std::string::npos) {
      const std::string path = korvTest::kitFileOf(args.uri);
      if (!path.empty()) bytes = &self->file(path.substr(korvTest::kitDir().size() + 1));
    }
    if (bytes->empty()) return korvTavroCpp::ResourceNotFound;
    const int status = args.setOutputData(bytes->data(), static_cast<int>(bytes->size()));
    if (status == korvTavroCpp::Success && args.outputData.empty()) return korvTavroCpp::ResourceNotFound;
    return status;
  }

 private:
  KitWorld() {
    stayOffline();
    namespace fs = std::filesystem;
    const std::string& dir = korvTest::kitDir();
    base_ = korvTest::kitBaseUrl();
    if (dir.empty() || base_.empty()) {
      std::fprintf(stderr, "the test kit could not be made in %s\n", KORV_TESTKIT_DIR);
      std::abort();
    }
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
      // The kit's scratch folder, lock and stamp are no published files.
      if (it->path().filename().string().rfind('.', 0) == 0) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      files_[base_ + "/" + fs::relative(it->path(), dir).string()] = std::move(bytes);
    }
    // Each new keys manager of the XML Signature checks loads the platform's default CA file; in
    // the kit world the kit root is the one authority, and a one-certificate file keeps runs fast.
    setenv("SSL_CERT_FILE", (dir + "/root.pem").c_str(), 1);
    korvTavroCpp::CaDirectory directory;
    directory.current.emplace_back("KORV Root CA G3", base_ + "/root.der");
    std::vector<unsigned char> tunisianCa = file("int.der");
    directory.tunisianCaSha256 = korvTavroCpp::computeSha256(tunisianCa);
    korvTavroCpp::setCaDirectoryOverride(directory);
  }

  const std::vector<unsigned char>& find(const std::string& address) const {
    static const std::vector<unsigned char> none;
    const auto it = files_.find(address);
    return it == files_.end() ? none : it->second;
  }

  std::string base_;
  std::map<std::string, std::vector<unsigned char>> files_;
};

}  // namespace korvFuzz
