// A host of picture readers for the tests that need a process of their own: its own environment
// and limits, its own exit, the processes left behind it.
//   korvReaderHost read COUNT FILE...      reads each file COUNT times; one line per reading ("found
//                                          BYTES", "stop REASON", "failed FAILURE", "picture" or
//                                          "none"), then
//                                          "running N", its children still running (it adopts
//                                          what its readers leave behind)
//   korvReaderHost exit THREADS MS FILE... THREADS threads read the files over and over; after MS
//                                          milliseconds the main thread calls exit(0)
//   korvReaderHost killed THREADS MS FILE...
//                                          the same, but MS milliseconds after the first reading
//                                          ended the process kills itself (SIGKILL)
//   korvReaderHost threads THREADS COUNT FILE
//                                          THREADS threads read the file COUNT times each, all
//                                          waiting to start together; prints "found N slowest S
//                                          fastest F", the readings found and the slowest and
//                                          fastest of them in seconds
//   korvReaderHost forked FILE             reads the file, then forks: the child reads it and prints
//                                          "child PID RESULT", then the parent as "parent PID RESULT"
//   korvReaderHost contain ARGUMENTS...    runs itself with ARGUMENTS, adopting what it leaves
//                                          behind; prints "status S left N" (N: still running
//                                          10 s after it ended, then killed)
// With KORV_HOST_ALONE set, it reads its pictures as the command line does: each reader started
// alone for its picture.
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/BarcodeReading.h"
#include "image/PictureReader.h"
#include "image/tests/Processes.h"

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
  if (!reading.failure.empty()) return "failed " + reading.failure;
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

// Reads the file, forks once its readers are settled, and reads it again in the child and then in
// the parent.
int readInForkedChild(const std::string& file) {
  const Bytes picture = readFile(file);
  const auto read = [&] { return describe(korvImageCpp::readFirstBarcode(picture.data(), static_cast<int>(picture.size()))); };
  read();
  std::fflush(stdout);
  testprocesses::settled(runningChildren);
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    std::printf("child %d %s\n", static_cast<int>(getpid()), read().c_str());
    std::fflush(stdout);
    // _exit: the parent's libraries' finalizers are not the child's to run; its readers and
    // template die with it.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  std::printf("parent %d %s\n", static_cast<int>(getpid()), read().c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 2;
}

int readFiles(int count, const std::vector<std::string>& files) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::vector<Bytes> pictures;
  for (const std::string& file : files) pictures.push_back(readFile(file));
  for (const Bytes& picture : pictures)
    for (int i = 0; i < count; ++i)
      std::printf("%s\n", describe(korvImageCpp::readFirstBarcode(picture.data(), static_cast<int>(picture.size()))).c_str());
  // What a killed reader started takes a moment to be gone after the reader itself.
  const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!runningChildren().empty() && std::chrono::steady_clock::now() < settled)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::printf("running %zu\n", runningChildren().size());
  std::fflush(stdout);
  return 0;
}

// Ends with exit(0) while the threads read, or is killed (SIGKILL) once a reading ended.
int endWhileReading(bool killed, int threads, int milliseconds, const std::vector<std::string>& files) {
  // Never destroyed: the threads read them while the process exits.
  static std::vector<Bytes>& pictures = *new std::vector<Bytes>;
  static std::atomic<int> read{0};
  for (const std::string& file : files) pictures.push_back(readFile(file));
  for (int i = 0; i < threads; ++i) {
    std::thread([i] {
      for (size_t n = static_cast<size_t>(i);; ++n) {
        const Bytes& picture = pictures[n % pictures.size()];
        korvImageCpp::readFirstBarcode(picture.data(), static_cast<int>(picture.size()));
        ++read;
      }
    }).detach();
  }
  while (killed && read == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  if (killed) raise(SIGKILL);
  std::exit(0);
}

int readOnThreads(int threads, int count, const std::string& file) {
  const Bytes picture = readFile(file);
  std::mutex mutex;
  std::condition_variable go;
  bool started = false;
  int found = 0;
  double slowest = 0;
  double fastest = 1e9;
  std::vector<std::thread> readers;
  for (int i = 0; i < threads; ++i) {
    readers.emplace_back([&] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return started; });
      }
      for (int n = 0; n < count; ++n) {
        const auto began = std::chrono::steady_clock::now();
        const bool read = korvImageCpp::readFirstBarcode(picture.data(), static_cast<int>(picture.size())).found;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::lock_guard<std::mutex> lock(mutex);
        found += read ? 1 : 0;
        slowest = std::max(slowest, took);
        fastest = std::min(fastest, took);
      }
    });
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
  }
  go.notify_all();
  for (std::thread& reader : readers) reader.join();
  std::printf("found %d slowest %.3f fastest %.3f\n", found, slowest, fastest);
  return 0;
}

int contain(std::vector<char*> arguments) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  arguments.push_back(nullptr);
  pid_t host = 0;
  if (posix_spawn(&host, "/proc/self/exe", nullptr, nullptr, arguments.data(), environ) != 0) return 2;
  int status = 0;
  waitpid(host, &status, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
  if (std::getenv("KORV_HOST_ALONE") != nullptr) korvImageCpp::readPicturesAlone();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "read" && argc > 3) return readFiles(std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
  if ((mode == "exit" || mode == "killed") && argc > 4)
    return endWhileReading(mode == "killed", std::atoi(argv[2]), std::atoi(argv[3]),
                           std::vector<std::string>(argv + 4, argv + argc));
  if (mode == "forked" && argc == 3) return readInForkedChild(argv[2]);
  if (mode == "threads" && argc == 5) return readOnThreads(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  if (mode == "contain" && argc > 2) {
    std::vector<char*> arguments{argv[0]};
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    return contain(arguments);
  }
  std::fprintf(stderr,
               "usage: korvReaderHost read COUNT FILE... | exit|killed THREADS MS FILE... | threads THREADS COUNT FILE | "
               "forked FILE | "
               "contain ARGUMENTS...\n");
  return 2;
}
