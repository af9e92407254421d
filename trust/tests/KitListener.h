// The kit's server listening on the kit's own port, writing down the path of every request it
// receives, with a seal callback that serves chosen kit files at chosen addresses and lets every
// other address be downloaded from that server: what a verification fetches shows on both sides.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "trust/tests/KitFiles.h"
#include "trust/tests/TestServer.h"

namespace korvTest {

class KitListener {
 public:
  KitListener()
      : requestLog_(std::filesystem::temp_directory_path() /
                    ("korv-kit-requests-" + std::to_string(getpid()) + ".txt")) {
    std::filesystem::remove(requestLog_);
    const std::string base = kit::baseUrl();
    setenv("KORV_SERVER_REQUEST_LOG", requestLog_.c_str(), 1);
    server_ = TestServer::onFixedPort(std::atoi(base.substr(base.rfind(':') + 1).c_str()));
    unsetenv("KORV_SERVER_REQUEST_LOG");
  }
  ~KitListener() {
    server_.reset();
    std::filesystem::remove(requestLog_);
  }
  KitListener(const KitListener&) = delete;
  KitListener& operator=(const KitListener&) = delete;

  bool running() const { return server_->running(); }

  // Address -> kit file served by the callback; every other address is downloaded.
  std::map<std::string, std::string> served;
  // Every address the seal asked for, in order.
  std::vector<std::string> requested;

  void attach(korvTavroCpp::Tavro& seal) { seal.setExternalResourceCallback(&KitListener::serve, this); }

  // Whether the seal asked for the address, or the server received a request for its path.
  bool sawRequestFor(const std::string& address) const {
    for (const std::string& r : requested)
      if (r == address) return true;
    const std::string base = kit::baseUrl();
    if (address.compare(0, base.size(), base) != 0) return false;
    std::ifstream in(requestLog_);
    std::string line;
    while (std::getline(in, line))
      if (line == address.substr(base.size())) return true;
    return false;
  }

 private:
  static int serve(void* user, korvTavroCpp::korvTavroResourceCallbackArgs* handle) {
    auto* self = static_cast<KitListener*>(user);
    korvTavroCpp::ResourceCallbackArgs& args = *handle->object;
    self->requested.push_back(args.uri);
    const auto file = self->served.find(args.uri);
    if (file == self->served.end()) return korvTavroCpp::Success;
    const std::vector<unsigned char> bytes = kit::bytes(file->second);
    if (bytes.empty()) return korvTavroCpp::ResourceNotFound;
    return args.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
  }

  std::filesystem::path requestLog_;
  std::unique_ptr<TestServer> server_;
};

}  // namespace korvTest
