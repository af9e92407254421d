// Starts scripts/testkit/server.py on the test kit for the lifetime of the object.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "trust/tests/TestKit.h"

extern char** environ;

namespace korvTest {

class TestServer {
 public:
  // httpPort 0 lets the system choose; a fixed port serves the kit at its own base address.
  explicit TestServer(int httpPort = 0) {
    int out[2], in[2];
    if (kitDir().empty() || pipe(out) != 0) return;
    if (pipe(in) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = KORV_SOURCE_DIR "/scripts/testkit/server.py";
    std::string dir = kitDir();
    std::string port = "--http-port=" + std::to_string(httpPort);
    char* argv[] = {const_cast<char*>("python3"), script.data(), dir.data(), port.data(), nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    if (pid_ > 0) readPorts(out[0]);
    close(out[0]);
  }

  ~TestServer() {
    if (stdin_ >= 0) close(stdin_);  // the server also stops when its input closes
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // A server on a fixed port that another test of the suite may hold for a while (tests run in
  // parallel): tries again for up to thirty seconds. Check running() on the result.
  static std::unique_ptr<TestServer> onFixedPort(int httpPort) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      auto server = std::make_unique<TestServer>(httpPort);
      if (server->running() || std::chrono::steady_clock::now() > until) return server;
      server.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  bool running() const { return http_ > 0 && https_ > 0; }

  std::string http(const std::string& path) const { return url("http", http_, path); }
  std::string https(const std::string& path) const { return url("https", https_, path); }
  // Certificate for another host name, and certificate under a root the tests do not trust.
  std::string httpsWrongHost(const std::string& path) const {
    return url("https", wrongHost_, path);
  }
  std::string httpsUntrusted(const std::string& path) const {
    return url("https", untrusted_, path);
  }

 private:
  static std::string url(const char* scheme, int port, const std::string& path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
  }

  void readPorts(int fd) {
    std::string line;
    char c;
    // However long the server takes to start on a busy machine: the pipe ends if it stops first.
    for (;;) {
      const ssize_t n = read(fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || c == '\n') break;
      line += c;
    }
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      auto eq = word.find('=');
      if (eq == std::string::npos) continue;
      int port = std::atoi(word.c_str() + eq + 1);
      std::string name = word.substr(0, eq);
      if (name == "http")
        http_ = port;
      else if (name == "https")
        https_ = port;
      else if (name == "https-wronghost")
        wrongHost_ = port;
      else if (name == "https-untrusted")
        untrusted_ = port;
    }
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int http_ = 0, https_ = 0, wrongHost_ = 0, untrusted_ = 0;
};

}  // namespace korvTest
