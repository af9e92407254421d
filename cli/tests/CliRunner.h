// Runs the built program as a child process in a scratch folder, and builds the seals it verifies.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "iso22376/Base64.h"
#include "iso22376/Utils.h"

extern char** environ;

namespace korvTest {

inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// text with the current time that an expiry message ("(now TIME)"), a stale list's ("(...,
// now TIME)") or a stale CRL's ("(NEXT / TIME)") gives written "<now>".
inline std::string withNowHidden(std::string text) {
  for (size_t at = text.find_first_of("(,/"); at != std::string::npos; at = text.find_first_of("(,/", at + 1)) {
    size_t from = at + 1;
    if (text[at] == '(' || text[at] == ',') {
      const std::string now = text[at] == '(' ? "now " : " now ";
      if (text.compare(from, now.size(), now) != 0) continue;
      from += now.size();
    } else {
      if (at == 0 || text[at - 1] != ' ' || text.compare(from, 1, " ") != 0) continue;
      from += 1;
    }
    size_t end = from;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == 'T' ||
                                 text[end] == ':' || text[end] == '-' || text[end] == 'Z'))
      ++end;
    if (end > from && end < text.size() && text[end] == ')') text.replace(from, end - from, "<now>");
  }
  return text;
}

// A new empty folder, removed with everything in it when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korv-cli-XXXXXX").string();
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path path_;
};

struct Run {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  long peakResidentKb = 0;  // the program's largest resident set
};

// Writes bytes to fd on a thread of its own and closes it; a reader that goes away early ends
// the writing (the process ignores SIGPIPE, so the write fails instead).
class Feeder {
 public:
  Feeder(int fd, std::string bytes) : bytes_(std::move(bytes)) {
    signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this, fd] {
      size_t done = 0;
      while (done < bytes_.size()) {
        const ssize_t n = write(fd, bytes_.data() + done, bytes_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
  }
  ~Feeder() { thread_.join(); }
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

 private:
  std::string bytes_;
  std::thread thread_;
};

// Feeds bytes into the FIFO at path once a reader opens it; gives up after a minute without
// one, so that a program that never reads cannot hang the test.
inline int openFifoForWriting(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

struct RunOptions {
  const std::string* standardInput = nullptr;  // bytes given through a pipe; /dev/null when null
  rlim_t fileSizeLimit = RLIM_INFINITY;        // the largest file the program may write
};

// Runs the program in folder with the arguments; argv[0] is the program's plain name so that
// the help text does not depend on the build tree.
inline Run runProgram(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                      const RunOptions& options = RunOptions()) {
  Run run;
  const std::string outPath = (folder / ".stdout").string();
  const std::string errPath = (folder / ".stderr").string();
  const std::string dir = folder.path().string();
  std::vector<char*> argv;
  std::string name = "korvTavroVerifCLI";
  argv.push_back(name.data());
  std::vector<std::string> copies(arguments);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int input[2] = {-1, -1};
  if (options.standardInput != nullptr && pipe2(input, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (input[0] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The program gets the default action of SIGPIPE whatever the tests set for themselves.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // A file size limit is inherited: set for the spawn, then restored. The program ignores
  // SIGXFSZ, so a write past the limit fails with EFBIG as a full disk would fail.
  rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  void (*savedHandler)(int) = SIG_DFL;
  if (options.fileSizeLimit != RLIM_INFINITY) {
    const rlimit lowered{options.fileSizeLimit, saved.rlim_max};
    savedHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, KORV_CLI_PROGRAM, &actions, &attributes, argv.data(), environ);
  if (options.fileSizeLimit != RLIM_INFINITY) {
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (input[0] >= 0) close(input[0]);
  std::unique_ptr<Feeder> feeder;
  if (input[1] >= 0) {
    if (spawned == 0) {
      feeder = std::make_unique<Feeder>(input[1], *options.standardInput);
    } else {
      close(input[1]);
    }
  }
  if (spawned != 0) return run;
  int wstatus = 0;
  rusage usage {};
  if (wait4(pid, &wstatus, 0, &usage) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  run.peakResidentKb = usage.ru_maxrss;
  feeder.reset();
  run.out = readAll(outPath);
  run.err = readAll(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

// ---- Seals: marker 0xDE, an ISO 22376 header of agency "FRA" for manifest 00C0DE sealed on
// 2023-09-12T06:06:56, the MessagePack payload {country: "FR", scores: [1, 2, 3]} and a dummy
// signature.

inline int c40Value(char c) {
  if (c == ' ') return 3;
  if (c >= '0' && c <= '9') return c - '0' + 4;
  return c - 'A' + 14;
}

// Hexadecimal text of the C40 pair holding three basic-set characters.
inline std::string c40(const char* three) {
  const int v = 1600 * c40Value(three[0]) + 40 * c40Value(three[1]) + c40Value(three[2]) + 1;
  std::string out;
  Iso22376::format(out, "%04X", v);
  return out;
}

inline std::string sealBytes() {
  const std::string hex = "DE03" + c40("FRA") + c40("FR0") + c40("1AB") + c40("CDX") +
                          "00C0DE" "65000000" "0007" "A24652" "93010203";
  std::vector<unsigned char> bytes;
  Iso22376::hexstr_to_bytes(hex.c_str(), bytes);
  bytes.insert(bytes.end(), 64, 0x5A);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  base64_encode(bytes.data(), bytes.size(), &text[0], text.size());
  text.pop_back();
  return text;
}

// While it lives, the programs run by the tests download nothing: every http address goes through
// a proxy address where nothing listens, so a document a test leaves out of the cache folder stays
// missing even while another test serves the kit's port. A test that answers some addresses
// itself names its own proxy.
class NoDownloads {
 public:
  explicit NoDownloads(const std::string& proxy = "http://127.0.0.1:9") {
    for (const char* name : {"http_proxy", "no_proxy", "NO_PROXY"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    setenv("http_proxy", proxy.c_str(), 1);
  }
  ~NoDownloads() {
    unsetenv("http_proxy");
    for (const auto& variable : saved_) setenv(variable.first.c_str(), variable.second.c_str(), 1);
  }
  NoDownloads(const NoDownloads&) = delete;
  NoDownloads& operator=(const NoDownloads&) = delete;

 private:
  std::map<std::string, std::string> saved_;
};

}  // namespace korvTest
