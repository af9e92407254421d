// A host of picture readers for the tests that need a process of their own: its own environment
// and limits, its own exit, the processes left behind it.
//   korvReaderHost read COUNT FILE...      reads each file COUNT times; one line per reading, then
//                                          "running N", its children still running (it adopts
//                                          what its readers leave behind)
//   korvReaderHost exit THREADS MS FILE... THREADS threads read the files over and over; after MS
//                                          milliseconds the main thread calls exit(0)
//   korvReaderHost contain ARGUMENTS...    runs itself with ARGUMENTS, adopting what it leaves
//                                          behind; prints "status S left N" (N: still running
//                                          3 s after it ended, then killed)
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "image/BarcodeReading.h"

extern char** environ;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string printable(const Bytes& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string describe(const korvImageCpp::BarcodeReading& reading) {
  if (reading.stop != korvImageCpp::ReaderStop::None) return "stop " + reading.stopReason;
  if (reading.found) return "found " + printable(reading.bytes);
  return reading.isPicture ? "picture" : "none";
}

// This process's children that still run (zombies aside).
std::vector<pid_t> runningChildren() {
  std::vector<pid_t> running;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      if (std::getline(stat, line) && line.find(") Z ") == std::string::npos) running.push_back(pid);
    }
  }
  return running;
}

int readFiles(int count, const std::vector<std::string>& files) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::vector<Bytes> pictures;
  for (const std::string& file : files) pictures.push_back(readFile(file));
  for (const Bytes& picture : pictures)
    for (int i = 0; i < count; ++i)
      std::printf("%s\n", describe(korvImageCpp::readFirstBarcode(picture.data(), static_cast<int>(picture.size()))).c_str());
  std::printf("running %zu\n", runningChildren().size());
  std::fflush(stdout);
  return 0;
}

int exitWhileReading(int threads, int milliseconds, const std::vector<std::string>& files) {
  // Never destroyed: the threads read them while the process exits.
  static std::vector<Bytes>& pictures = *new std::vector<Bytes>;
  for (const std::string& file : files) pictures.push_back(readFile(file));
  for (int i = 0; i < threads; ++i) {
    std::thread([i] {
      for (size_t n = static_cast<size_t>(i);; ++n) {
        const Bytes& picture = pictures[n % pictures.size()];
        korvImageCpp::readFirstBarcode(picture.data(), static_cast<int>(picture.size()));
      }
    }).detach();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  std::exit(0);
}

int contain(std::vector<char*> arguments) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  arguments.push_back(nullptr);
  pid_t host = 0;
  if (posix_spawn(&host, "/proc/self/exe", nullptr, nullptr, arguments.data(), environ) != 0) return 2;
  int status = 0;
  waitpid(host, &status, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::vector<pid_t> left;
  for (;;) {
    for (int ended; waitpid(-1, &ended, WNOHANG) > 0;) {
    }
    left = runningChildren();
    if (left.empty() || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const pid_t pid : left) kill(pid, SIGKILL);
  for (int ended; waitpid(-1, &ended, 0) > 0;) {
  }
  std::printf("status %d left %zu\n", status, left.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "read" && argc > 3) return readFiles(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
  if (mode == "exit" && argc > 4)
    return exitWhileReading(std::atoi(argv[2]), std::atoi(argv[3]), std::vector<std::string>(argv + 4, argv + argc));
  if (mode == "contain" && argc > 2) {
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    return contain(arguments);
  }
  std::fprintf(stderr, "usage: korvReaderHost read COUNT FILE... | exit THREADS MS FILE... | contain ARGUMENTS...\n");
  return 2;
}
