// Picture readers seen from a host process of their own (image/tests/host/ReaderHost.cpp): its
// environment, limits and exit, reader stand-ins, and what is left behind.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/landlock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/tests/Processes.h"
#include "image/tests/ReaderStopPictures.h"
#include "image/tests/TestPictures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testpictures::Bytes;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A new empty folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "korv-reader-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  bool empty() const { return fs::is_empty(path_); }

 private:
  fs::path path_;
};

const std::string testsFolder = std::string(KORV_BINARY_DIR) + "/tests";
const std::string host = testsFolder + "/korvReaderHost";
const std::string plainHost = testsFolder + "/korvReaderHostPlain";
// Runs a program as on a system that lacks what it is told: korvTavroStandInKernel LACKS PROGRAM...
const std::string standInKernel = testsFolder + "/korvTavroStandInKernel";

struct HostRun {
  std::string out;
  std::string err;
  int status = -1;
  double seconds = 0;
  double cpuSeconds = 0;  // the host's own
};

// The environment with the readers' variables and TMPDIR as given (an empty value: unset).
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (changes.count(name) == 0 && name.rfind("KORVTAVRO_READER", 0) != 0) out.push_back(text);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) out.push_back(name + "=" + value);
  return out;
}

pid_t spawn(const ScratchFolder& folder, std::vector<std::string> arguments,
            const std::map<std::string, std::string>& changes) {
  std::vector<std::string> environment = environmentWith(changes);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (folder / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (folder / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

HostRun finish(const ScratchFolder& folder, pid_t pid, std::chrono::steady_clock::time_point began) {
  HostRun run;
  rusage usage{};
  if (pid > 0) wait4(pid, &run.status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.out = readAll(folder / ".stdout");
  run.err = readAll(folder / ".stderr");
  return run;
}

// Runs a host to its end; a shell line before it (ulimit) when given.
HostRun runHost(const ScratchFolder& folder, std::vector<std::string> arguments,
                const std::map<std::string, std::string>& changes = {}, const std::string& before = "") {
  if (!before.empty()) arguments.insert(arguments.begin(), {"/bin/sh", "-c", before + " && exec \"$0\" \"$@\""});
  const auto began = std::chrono::steady_clock::now();
  return finish(folder, spawn(folder, arguments, changes), began);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string writePicture(const ScratchFolder& folder, const std::string& name, const Bytes& bytes) {
  writeAll(folder / name, std::string(bytes.begin(), bytes.end()));
  return (folder / name).string();
}

const Bytes content = {'R', 'E', 'A', 'D', 'E', 'R'};

Bytes genuinePng() { return testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, content), ".png"); }

// The barcode in a corner of a white page: a genuine picture that costs the reader some CPU time.
Bytes genuinePage(int side) {
  cv::Mat page(side, side, CV_8UC1, cv::Scalar(255));
  const cv::Mat code = testpictures::barcode(ZXing::BarcodeFormat::QRCode, content, 8);
  code.copyTo(page(cv::Rect(side / 2, side / 2, code.cols, code.rows)));
  return testpictures::encode(page, ".png");
}

const std::string found = "found READER";

std::string script(const ScratchFolder& folder, const std::string& name, const std::string& body) {
  const fs::path path = folder / name;
  writeAll(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0700);
  return path.string();
}

bool gone(pid_t pid) {
  const char state = testprocesses::stateOf(pid);
  return state == '\0' || state == 'Z';
}

}  // namespace

// A reader that closes its channel and lives on, or that starts a child, is ended with what it
// started within the deadline (2 s here), and the host goes on.
TEST(ReaderHostTest, AReaderIsEndedWithWhatItStartedWithinTheDeadline) {
  ScratchFolder folder;
  const std::string picture = writePicture(folder, "genuine.png", genuinePng());
  const std::string pids = (folder / "pids").string();
  // The request is 13 bytes; what a stand-in starts writes no more to its standard error.
  const std::string takeRequest = "/usr/bin/head -c 13 <&3 >/dev/null\n";
  // Its first answer, Ready with no text: it is taken as started.
  const std::string ready = "printf '\\005\\000\\000\\000\\004\\000\\000\\000\\000' >&3\n";
  const std::string reader = (folder / "reader.sh").string();
  const std::string notStarted = "stop the picture reader " + reader + " could not be started (";
  struct Case {
    const char* name;
    std::string body;
    std::string result;  // the reading's line, or its start
  };
  const Case cases[] = {
      {"closes its channel and lives on", "echo $$ > " + pids + "\n" + ready + takeRequest + "exec 3<&-\nexec /bin/sleep 300\n",
       "stop the picture was not read within 2 s"},
      {"starts a child and exits", "/bin/sleep 300 3<&- 2>/dev/null &\necho $$ $! > " + pids + "\n" + ready + takeRequest +
                                        "exit 1\n",
       "stop the barcode or picture library stopped on the picture (exit status 1)"},
      {"starts a child and waits", "/bin/sleep 300 2>/dev/null &\necho $$ $! > " + pids + "\n" + ready + "wait\n",
       "stop the picture was not read within 2 s"},
      // Gone before or after the request reached it: either way, its own words.
      {"ends at once", "echo $$ > " + pids + "\necho 'no luck' >&2\nexit 5\n", notStarted + "no luck)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(folder, "reader.sh", c.body);
    const HostRun run =
        runHost(folder, {host, "read", "1", picture}, {{"KORVTAVRO_READER", reader}, {"KORVTAVRO_READER_LIMITS", "560,6,2,1"}});
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
    EXPECT_EQ(lines[0], c.result);
    // Nothing it started still runs when the reading is over (the host adopts what is left).
    EXPECT_EQ(lines[1], "running 0");
    // Never waits for what it started (each sleeps 300 s).
    EXPECT_LT(run.seconds, 120.0);
    std::ifstream written(pids);
    for (pid_t pid; written >> pid;) EXPECT_TRUE(gone(pid)) << pid;
  }
}

// A reader's standard error costs the host a bounded amount: what passes the cap is dropped and
// counted in one line, empty lines are not shown, and the host spends no CPU time on the rest.
TEST(ReaderHostTest, AReadersStandardErrorIsBounded) {
  ScratchFolder folder;
  const std::string picture = writePicture(folder, "genuine.png", genuinePng());
  const std::string reader = script(folder, "reader.sh", "(/usr/bin/yes '' | /usr/bin/head -c 100000; /usr/bin/yes 'noise') >&2\n");
  const HostRun run =
      runHost(folder, {host, "read", "1", picture}, {{"KORVTAVRO_READER", reader}, {"KORVTAVRO_READER_LIMITS", "560,6,3,1"}});
  const std::vector<std::string> lines = linesOf(run.err);
  size_t shown = 0;
  size_t counted = 0;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.rfind("Picture reader: ", 0), 0u) << line;
    EXPECT_NE(line, "Picture reader: ");
    if (line.find("more bytes not shown") != std::string::npos) ++counted;
    ++shown;
  }
  EXPECT_LE(shown, 66u);
  EXPECT_EQ(counted, 1u) << run.err.substr(0, 2000);
  // Far less than the 20 s it waits for the reader to be ready.
  EXPECT_LT(run.cpuSeconds, 2.0);
  EXPECT_EQ(linesOf(run.out).back(), "running 0");
}

// OpenCV decodes a PFM through a temporary file: where a reader's files are on the disk, under
// Landlock (the host run on a stand-in system without mount or user namespaces, where a reader's
// root would be a tmpfs of its own), it is written in the reader's private folder (mode 0700,
// named after its host, under the host's TMPDIR), never in the shared one, and the folder goes
// when its reader goes, killed in the middle of the picture or ended at the host's exit.
TEST(ReaderHostTest, APictureIsWrittenOnlyInTheReadersPrivateFolder) {
  if (syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) < 0)
    GTEST_SKIP() << "this kernel has no Landlock: without it or a mount namespace a reader writes no file";
  ScratchFolder folder;
  ScratchFolder temporary;
  const std::string small = writePicture(folder, "genuine.png", genuinePng());
  const int side = 3000;
  std::string pfm = "Pf\n" + std::to_string(side) + " " + std::to_string(side) + "\n-1.0\n";
  pfm.append(static_cast<size_t>(side) * side * 4, '\0');
  writeAll(folder / "zeros.pfm", pfm);
  const std::string big = (folder / "zeros.pfm").string();

  // Every new folder is watched as it appears (a reader gets its picture well after its folder).
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotify_add_watch(watch, temporary.path().c_str(), IN_CREATE), 0);
  std::map<int, fs::path> folders;
  const auto began = std::chrono::steady_clock::now();
  // No deadline a busy machine could reach decides here: the wall-clock limit is ten minutes.
  const pid_t pid =
      spawn(folder, {standInKernel, "user-namespace,mount-namespace", host, "read", "1", small, big, big},
            {{"TMPDIR", temporary.path().string()}, {"KORVTAVRO_READER_LIMITS", "560,60,600,1"}});
  ASSERT_GT(pid, 0);
  fs::path pfmFolder;
  int status = 0;
  while (pfmFolder.empty() && waitpid(pid, &status, WNOHANG) == 0) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;
      const std::string name = event->name;
      const auto in = folders.find(event->wd);
      if (in == folders.end()) {
        // A reader's folder, in the shared one.
        const fs::path made = temporary / name;
        EXPECT_EQ(name.rfind("korvTavro-reader." + std::to_string(pid) + ".", 0), 0u) << name;
        struct stat mode {};
        if (stat(made.c_str(), &mode) == 0) {
          EXPECT_EQ(mode.st_mode & 07777, 0700u) << name;
        }
        folders[inotify_add_watch(watch, made.c_str(), IN_CREATE)] = made;
      } else if (name.rfind("__opencv_temp", 0) == 0) {
        pfmFolder = in->second;
      }
    }
  }
  close(watch);
  ASSERT_FALSE(pfmFolder.empty()) << "no temporary file seen in a reader's folder";
  // Its reader is killed at once (with the template, the host's other child: a new one forks the
  // next reader).
  for (const pid_t child : testprocesses::childrenOf(pid)) kill(child, SIGKILL);
  // Gone with its reader, while the host reads on with a new one.
  for (int i = 0; i < 6000 && fs::exists(pfmFolder); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(pfmFolder));
  const HostRun run = finish(folder, pid, began);
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out << run.err;
  EXPECT_EQ(lines[0], found);
  EXPECT_EQ(lines[1], "stop the picture reader was stopped from outside (SIGKILL)");
  EXPECT_EQ(lines[2], "picture");
  // Every folder went with the host.
  EXPECT_TRUE(temporary.empty());
}

// A host that calls exit() while 64 threads read never crashes, and no reader outlives it.
TEST(ReaderHostTest, ExitWhileReadingEndsEveryReader) {
  ScratchFolder folder;
  ScratchFolder temporary;
  const std::string genuine = writePicture(folder, "genuine.png", genuinePng());
  const std::string slow = writePicture(folder, "stripes.png", testpictures::stripesPng(2000, 2000));
  for (int run = 0; run < 20; ++run) {
    const std::string milliseconds = std::to_string(50 + run * 97 % 1400);
    SCOPED_TRACE("exit after " + milliseconds + " ms");
    const HostRun contained = runHost(folder, {host, "contain", "exit", "64", milliseconds, genuine, slow},
                                      {{"TMPDIR", temporary.path().string()}});
    EXPECT_EQ(contained.out, "status 0 left 0\n") << contained.err.substr(0, 4000);
    EXPECT_TRUE(temporary.empty());
  }
}

// Callers waiting for a reader are served in the order they came: with one reader and 16
// threads reading 3 pictures each, no call waits much longer than the 15 readings of the others.
TEST(ReaderHostTest, WaitingCallersAreServedInTurn) {
  ScratchFolder folder;
  const std::string page = writePicture(folder, "page.png", genuinePage(1500));
  const HostRun run = runHost(folder, {host, "threads", "16", "3", page}, {{"KORVTAVRO_READER_LIMITS", "560,6,60,1"}});
  std::istringstream in(run.out);
  std::string word;
  int read = 0;
  double slowest = 0;
  double fastest = 0;
  in >> word >> read >> word >> slowest >> word >> fastest;
  ASSERT_TRUE(in) << run.out << run.err;
  EXPECT_EQ(read, 48);
  // In turn, a call waits for at most one reading of each other thread; served at random, a
  // thread may wait for most of the 48.
  EXPECT_LT(slowest, 16 * 2.0 * fastest + 1.0) << run.out;
}

// The host's own limits: a data limit below the reader's ceiling lowers it (a genuine picture
// reads, one that passes it is stopped with the limit named); under a CPU time limit, which every
// reader and template inherits, a genuine picture reads after many.
TEST(ReaderHostTest, TheHostsLimitsLowerTheCeilings) {
  ScratchFolder folder;
  const std::string genuine = writePicture(folder, "genuine.png", genuinePng());
  const std::string page = writePicture(folder, "page.png", genuinePage(2500));
  const std::string zeros = writePicture(folder, "zeros.png", testpictures::zeroPng(7000, 7000));
  struct Case {
    const char* limit;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"ulimit -d 500000", {"read", "1", genuine}, {found}},
      {"ulimit -d 122880",
       {"read", "1", zeros, genuine},
       {"stop the picture needed more than 120 MB (the program's data limit)", found}},
      {"ulimit -t 3", {"read", "40", page}, std::vector<std::string>(40, found)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<std::string> arguments{plainHost};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // A wall-clock limit no busy machine reaches: the limit that decides is the host's.
    const HostRun run = runHost(folder, arguments, {{"KORVTAVRO_READER_LIMITS", "560,6,600,8"}}, c.limit);
    std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), c.lines.size()) << run.out << run.err;
    lines.resize(c.lines.size());
    EXPECT_EQ(lines, c.lines) << run.err;
  }
}

// A reader that cannot load its libraries gives the loader's message; one that needs the host's
// LD_LIBRARY_PATH finds its libraries as the host does.
TEST(ReaderHostTest, AReaderFindsItsLibrariesAsTheHostDoes) {
  ScratchFolder folder;
  const std::string genuine = writePicture(folder, "genuine.png", genuinePng());
  const std::string reader = testsFolder + "/stub/korvReaderNeedingLibrary";
  struct Case {
    std::string libraryPath;
    std::string first;
  };
  const Case cases[] = {
      {testsFolder + "/stub-library", found},
      {"", "stop the picture reader " + reader +
               " could not be started (korvTavroPictureReader: error while loading shared libraries: "
               "libkorvReaderStubLibrary.so: cannot open shared object file: No such file or directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.libraryPath);
    const HostRun run = runHost(folder, {host, "read", "1", genuine},
                                {{"KORVTAVRO_READER", reader}, {"LD_LIBRARY_PATH", c.libraryPath}, {"LD_PRELOAD", ""}});
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_FALSE(lines.empty()) << run.err;
    EXPECT_EQ(lines[0], c.first) << run.err;
  }
}

// Stand-ins built from the reader's own code, forked from their template (or started alone, as the
// command line's) and sandboxed as readers are, that do after the sandbox what a taken-over reader
// would: serve a second picture, map shared memory past the ceiling, ignore SIGXCPU and lift the
// soft CPU limit, catch SIGSYS, list the descriptors it holds. No reader ever gets a second
// picture, none holds more than its standard streams and its channel, and each of the others is
// ended with its reason. Each case sets the limits that decide it; its wall-clock limit is ten
// minutes.
TEST(ReaderHostTest, TakenOverReadersAreEndedWithTheirReason) {
  ScratchFolder folder;
  const std::string genuine = writePicture(folder, "genuine.png", genuinePng());
  struct Case {
    const char* standIn;
    const char* limits;
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
    bool alone = false;  // each reader started alone, as the command line's
  };
  const Case cases[] = {
      {"Counting", "560,60,600,2", {"read", "4", genuine}, std::vector<std::string>(4, found)},
      {"Counting", "560,60,600,4", {"threads", "4", "3", genuine}, {"found 12"}},
      {"SharedMemory", "200,60,600,1", {"read", "1", genuine}, {"stop the picture needed more than 200 MB"}},
      {"IgnoresCpuLimit", "560,1,600,1", {"read", "1", genuine}, {"stop the picture needed more than 1 s of CPU time"}},
      {"CatchesSigsys", "560,60,600,1", {"read", "1", genuine},
       {"stop the picture reader did what its sandbox forbids (SIGSYS)"}},
      {"Descriptors", "560,60,600,1", {"read", "1", genuine}, {"found 0,1,2,3"}},
      {"Descriptors", "560,60,600,1", {"read", "1", genuine}, {"found 0,1,2,3"}, true},
      {"Counting", "560,60,600,2", {"read", "2", genuine}, std::vector<std::string>(2, found), true},
      {"SharedMemory", "200,60,600,1", {"read", "1", genuine}, {"stop the picture needed more than 200 MB"}, true},
      {"IgnoresCpuLimit", "560,1,600,1", {"read", "1", genuine},
       {"stop the picture needed more than 1 s of CPU time"}, true},
      {"CatchesSigsys", "560,60,600,1", {"read", "1", genuine},
       {"stop the picture reader did what its sandbox forbids (SIGSYS)"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.standIn) + " " + c.arguments[0] + (c.alone ? " alone" : ""));
    std::vector<std::string> arguments{host};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::map<std::string, std::string> changes{{"KORVTAVRO_READER", testsFolder + "/stand-ins/korvStandIn" + c.standIn},
                                               {"KORVTAVRO_READER_LIMITS", c.limits}};
    if (c.alone) changes["KORV_HOST_ALONE"] = "1";
    const HostRun run = runHost(folder, arguments, changes);
    std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), c.lines.size()) << run.out << run.err;
    lines.resize(c.lines.size());
    // The threads' line: the readings found, then their times.
    if (c.arguments[0] == "threads") lines[0] = lines[0].substr(0, lines[0].find(" slowest"));
    EXPECT_EQ(lines, c.lines) << run.err;
  }
}

// Through the C API, on 8 threads, a reader that would answer "second picture" for every picture
// after its first is never given one: every reading is its reader's first.
TEST(ReaderHostTest, ThroughTheCApiNoReaderGetsASecondPicture) {
  ScratchFolder folder;
  const std::string dataMatrix = writePicture(folder, "genuine.png", genuinePng());
  const std::string qr = writePicture(folder, "page.png", genuinePage(1000));
  const HostRun run = runHost(folder, {testsFolder + "/korvCapiReaderHost", "8", "5", dataMatrix, qr},
                              {{"KORVTAVRO_READER", testsFolder + "/stand-ins/korvStandInCounting"},
                               {"KORVTAVRO_READER_LIMITS", "560,60,600,8"}});
  EXPECT_EQ(run.out, "80 " + found + "\n") << run.err.substr(0, 4000);
}

// A host killed with SIGKILL while 8 threads read leaves no reader or template running, with each
// reader's root a tmpfs of its own where the system allows it, and on the disk (stood in); the
// same with readers started alone; the folders its readers had on the disk are removed by the
// next host that starts.
TEST(ReaderHostTest, NothingOutlivesAKilledHost) {
  ScratchFolder folder;
  ScratchFolder temporary;
  const std::string genuine = writePicture(folder, "genuine.png", genuinePng());
  const std::string slow = writePicture(folder, "stripes.png", testpictures::stripesPng(2000, 2000));
  const std::map<std::string, std::string> changes{{"TMPDIR", temporary.path().string()},
                                                   {"KORVTAVRO_READER_LIMITS", "560,60,600,8"}};
  // Runs 4 and 5: a host that starts each reader alone, as the command line.
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    const bool alone = run >= 4;
    std::vector<std::string> arguments{host, "contain", "killed", alone ? "2" : "8", std::to_string(100 + 100 * (run % 4)),
                                       genuine, slow};
    // Each reader's private folder on the disk rather than a tmpfs root of its own.
    if (run % 2 == 1) arguments.insert(arguments.begin(), {standInKernel, "mount-namespace"});
    std::map<std::string, std::string> runChanges = changes;
    if (alone) runChanges["KORV_HOST_ALONE"] = "1";
    const HostRun killed = runHost(folder, arguments, runChanges);
    EXPECT_EQ(killed.out, "status " + std::to_string(SIGKILL) + " left 0\n") << killed.err.substr(0, 4000);
  }
  ASSERT_FALSE(temporary.empty());
  const HostRun next = runHost(folder, {standInKernel, "mount-namespace", host, "read", "1", genuine}, changes);
  EXPECT_EQ(linesOf(next.out).front(), found) << next.err;
  EXPECT_TRUE(temporary.empty());
}

// A child of fork() names its readers' folders on the disk after itself, not after its parent:
// they are removed once it is gone, never while it reads because its parent is gone (a stand-in
// reader answers the folder it was given; the kernel stood in without a mount namespace, so that
// the folders are on the disk).
TEST(ReaderHostTest, AForkedChildsReadersFoldersAreNamedAfterIt) {
  ScratchFolder folder;
  ScratchFolder temporary;
  const std::string genuine = writePicture(folder, "genuine.png", genuinePng());
  const HostRun run = runHost(folder, {testsFolder + "/korvTavroStandInKernel", "mount-namespace", host, "forked", genuine},
                              {{"TMPDIR", temporary.path().string()},
                               {"KORVTAVRO_READER", testsFolder + "/stand-ins/korvStandInFolderName"}});
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::istringstream words(line);
    std::string who;
    std::string pid;
    std::string result;
    std::string path;
    words >> who >> pid >> result >> path;
    ASSERT_EQ(result, "found");
    if (path == "none") GTEST_SKIP() << "no Landlock on this machine: a reader without a mount namespace gets no folder";
    EXPECT_NE(path.find("/korvTavro-reader." + pid + "."), std::string::npos);
  }
}
