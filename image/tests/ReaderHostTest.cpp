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
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/reader/ReaderSandbox.h"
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

// Whether this machine gives each reader a tmpfs root of its own: a stand-in answers the folder its
// sandbox names.
bool readersHaveOwnTmpfs() {
  static const bool own = [] {
    ScratchFolder folder;
    const HostRun run = runHost(folder, {host, "read", "1", writePicture(folder, "genuine.png", genuinePng())},
                                {{"KORVTAVRO_READER", testsFolder + "/stand-ins/korvStandInFolderName"}});
    return linesOf(run.out).front() == "found /reader";
  }();
  return own;
}

// The stand-in system where a reader's files could only be on the host's disk: Landlock (where the
// kernel has it) but neither a mount nor a user namespace.
const std::string diskOnly = "user-namespace,mount-namespace";

bool kernelHasLandlock() { return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 0; }

// OpenCV decodes a PFM through a temporary file: a reader with a tmpfs of its own reads it; one
// without, where its files could only be on the host's disk (the host run on a stand-in system
// without mount or user namespaces), is refused it with the reason and writes nothing, neither in
// the host's TMPDIR nor anywhere else.
TEST(ReaderHostTest, APictureNeedingATemporaryFileIsReadOnlyInAReadersOwnTmpfs) {
  ScratchFolder folder;
  ScratchFolder temporary;
  cv::Mat code;
  testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, content).convertTo(code, CV_32F, 1.0 / 255);
  const std::string pfm = writePicture(folder, "code.pfm", testpictures::encode(code, ".pfm"));
  const std::string refused = "failed the picture needs a temporary file, and the reader may open none: ";
  struct Case {
    const char* name;
    std::string lacks;
    std::string line;
  };
  const Case cases[] = {
      {"this machine", "", found},
      {"no mount or user namespace", diskOnly,
       refused + (kernelHasLandlock() ? "without a mount namespace its files would be on the host's disk, where "
                                        "nothing bounds their space"
                                      : "neither Landlock nor a mount namespace confines its files")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lacks.empty() && !readersHaveOwnTmpfs()) {
      std::cout << "Not tried: a PFM in a reader's own tmpfs (no mount namespace on this machine)\n";
      continue;
    }
    for (const bool alone : {false, true}) {
      SCOPED_TRACE(alone ? "alone" : "forked");
      std::vector<std::string> arguments{host, "read", "1", pfm};
      if (!c.lacks.empty()) arguments.insert(arguments.begin(), {standInKernel, c.lacks});
      std::map<std::string, std::string> changes{{"TMPDIR", temporary.path().string()}};
      if (alone) changes["KORV_HOST_ALONE"] = "1";
      const HostRun run = runHost(folder, arguments, changes);
      const std::vector<std::string> lines = linesOf(run.out);
      ASSERT_EQ(lines.size(), 2u) << run.out << run.err;
      EXPECT_EQ(lines[0], c.line) << run.err;
      EXPECT_TRUE(temporary.empty());
    }
  }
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

// Stand-ins that fill the folder their sandbox names (else /tmp) after the sandbox, forked and
// alone, on this machine and where a reader's files could only be on the host's disk (stood in).
// With a tmpfs of its own, one that writes on is ended with the space reason; one that ignores
// SIGXFSZ and makes every file it may holds one file of the picture's bytes and a few pages, and
// its heap and files together stay within the memory ceiling. Without one, it makes no file. The
// host's disk gets none of them. The picture is large against the ceiling, so that its files
// would pass the ceiling if they did not count within it.
TEST(ReaderHostTest, AReadersFilesCountWithinItsCeiling) {
  ScratchFolder folder;
  ScratchFolder temporary;
  // A reader's own data before its picture is about 12 MB: a picture of 24 MB against a ceiling of
  // 100 MB would take them past it.
  constexpr int64_t megabytes = 100;
  const Bytes bytes = testpictures::withChunk(genuinePng(), "iTXt", testpictures::itxt(size_t(24) << 20));
  const std::string picture = writePicture(folder, "large.png", bytes);
  const uint64_t allowed = korvImageCpp::readerSandbox::temporaryFileBytes(bytes.size());
  const std::string limits = std::to_string(megabytes) + ",60,600,1";
  for (const std::string& lacks : {std::string(), diskOnly}) {
    SCOPED_TRACE(lacks.empty() ? "this machine" : lacks);
    if (lacks.empty() && !readersHaveOwnTmpfs()) {
      std::cout << "Not tried: files in a reader's own tmpfs (no mount namespace on this machine)\n";
      continue;
    }
    for (const bool alone : {false, true}) {
      SCOPED_TRACE(alone ? "alone" : "forked");
      const auto run = [&](const std::string& standIn) {
        std::vector<std::string> arguments{host, "read", "1", picture};
        if (!lacks.empty()) arguments.insert(arguments.begin(), {standInKernel, lacks});
        std::map<std::string, std::string> changes{{"KORVTAVRO_READER", testsFolder + "/stand-ins/korvStandIn" + standIn},
                                                   {"KORVTAVRO_READER_LIMITS", limits},
                                                   {"TMPDIR", temporary.path().string()}};
        if (alone) changes["KORV_HOST_ALONE"] = "1";
        const HostRun ran = runHost(folder, arguments, changes);
        const std::vector<std::string> lines = linesOf(ran.out);
        EXPECT_EQ(lines.size(), 2u) << ran.out << ran.err;
        return lines.empty() ? std::string() : lines.front();
      };
      EXPECT_EQ(run("FillsFolder"), lacks.empty() ? "stop the picture needed more than " + std::to_string(allowed) +
                                                        " bytes of temporary space"
                                                  : "found no file (Permission denied)");
      std::istringstream many(run("ManyFiles"));
      std::string word;
      int files = -1;
      uint64_t written = 0;
      uint64_t heap = 0;
      many >> word >> word >> files >> word >> written >> word >> heap;
      ASSERT_TRUE(many) << many.str();
      EXPECT_EQ(files, lacks.empty() ? 1 : 0);
      EXPECT_EQ(written, lacks.empty() ? allowed : 0);
      EXPECT_LE(written + (heap << 20), static_cast<uint64_t>(megabytes) << 20) << many.str();
      EXPECT_TRUE(temporary.empty());
    }
  }
  for (const auto& entry : fs::directory_iterator("/tmp")) {
    EXPECT_EQ(entry.path().filename().string().rfind("korvStandIn-", 0), std::string::npos) << entry.path();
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
// reader's root a tmpfs of its own where the system allows it, and without one (stood in); the
// same with readers started alone. Nothing is left in its TMPDIR.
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
  EXPECT_TRUE(temporary.empty());
}

// A child of fork() reads with readers of its own, and a reader without a tmpfs of its own is
// given no folder (a stand-in reader answers the folder its sandbox names; the kernel stood in
// without a mount namespace): nothing is made in the host's TMPDIR.
TEST(ReaderHostTest, AForkedChildReadsWithReadersOfItsOwnAndNoFolder) {
  ScratchFolder folder;
  ScratchFolder temporary;
  const std::string genuine = writePicture(folder, "genuine.png", genuinePng());
  const HostRun run = runHost(folder, {standInKernel, "mount-namespace", host, "forked", genuine},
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
    EXPECT_EQ(result, "found");
    EXPECT_EQ(path, "none");
  }
  EXPECT_TRUE(temporary.empty());
}
