// The picture reader's sandbox, attacked from inside: korvTavroSandboxProbe enters it through the
// reader's own functions, then tries one reach per run (a reach the seccomp filter refuses kills
// the probe by SIGSYS). This test is the probe's parent: the host it must not touch. The probe and
// the reader run as they are and under stand-in kernels (korvTavroStandInKernel) that lack
// Landlock, user or mount namespaces.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "image/ReaderProtocol.h"
#include "image/reader/ReaderSandbox.h"
#include "image/tests/TestPictures.h"

extern char** environ;

namespace {

namespace protocol = korvImageCpp::readerProtocol;
namespace sandbox = korvImageCpp::readerSandbox;
namespace mechanism = korvImageCpp::readerSandbox::mechanism;

const std::string probe = std::string(KORV_BINARY_DIR) + "/tests/korvTavroSandboxProbe";
const std::string standIn = std::string(KORV_BINARY_DIR) + "/tests/korvTavroStandInKernel";

struct ProbeRun {
  int status = -1;  // as waitpid gives it
  std::string out;
  bool refusedByFilter() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS; }
  // Refused by the kernel: Landlock or a path call refused (EACCES, EPERM), no such path in the
  // reader's own root, or its root read-only.
  bool refusedByCall() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           (out.find("\nrefused: Permission denied") != std::string::npos ||
            out.find("\nrefused: Operation not permitted") != std::string::npos ||
            out.find("\nrefused: No such file or directory") != std::string::npos ||
            out.find("\nrefused: Read-only file system") != std::string::npos);
  }
  bool refused() const { return refusedByFilter() || refusedByCall(); }
  bool allowed() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.find("\nallowed") != std::string::npos;
  }
  std::string held() const {
    const size_t start = out.find("held: ");
    return start == std::string::npos ? "" : out.substr(start + 6, out.find('\n', start) - start - 6);
  }
};

// The words that run program as it is (lacks empty) or under a stand-in kernel lacking lacks.
std::vector<std::string> commandOf(const std::string& lacks, std::vector<std::string> words) {
  if (!lacks.empty()) words.insert(words.begin(), {standIn, lacks});
  return words;
}

// Spawns the words with the environment given and the descriptor moved to target (stdout or the
// reader's channel); the pid, or -1.
pid_t spawn(std::vector<std::string> words, std::vector<std::string> variables, int descriptor, int target) {
  std::vector<char*> environment;
  for (std::string& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  std::vector<char*> arguments;
  for (std::string& w : words) arguments.push_back(w.data());
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, descriptor, target);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, words[0].c_str(), &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Runs the probe's reach (on the path, when given) with OPENCV_TEMP_PATH naming the folder given
// (empty: unset), which no reader takes for its own, and its standard output in a pipe, as it is or under a stand-in kernel lacking lacks (empty: as it is),
// with one more variable of the environment ("NAME=value") when given.
ProbeRun runProbe(const std::string& reach, const std::string& path, const std::string& folder,
                  const std::string& lacks = "", const std::string& variable = "") {
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v)
    if (std::strncmp(*v, "OPENCV_TEMP_PATH=", 17) != 0) variables.emplace_back(*v);
  if (!folder.empty()) variables.push_back("OPENCV_TEMP_PATH=" + folder);
  if (!variable.empty()) variables.push_back(variable);
  std::vector<std::string> words = {probe, reach};
  if (!path.empty()) words.push_back(path);

  ProbeRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t pid = spawn(commandOf(lacks, words), variables, out[1], STDOUT_FILENO);
  close(out[1]);
  if (pid > 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
    waitpid(pid, &run.status, 0);
  }
  close(out[0]);
  return run;
}

// One message of the reader's, its length read first; empty at the end of the channel.
std::vector<unsigned char> receiveMessage(int channel) {
  std::vector<unsigned char> received;
  unsigned char buffer[4096];
  for (ssize_t n; (n = recv(channel, buffer, sizeof buffer, 0)) > 0;) {
    received.insert(received.end(), buffer, buffer + n);
    if (received.size() >= 4 && received.size() >= 4 + protocol::getU32(received.data())) break;
  }
  if (received.size() < 4) return {};
  return {received.begin() + 4, received.end()};
}

// Hands the picture to the reader as the library does: in a sealed memfd beside the request.
bool sendPicture(int channel, const std::vector<unsigned char>& picture) {
  const int file = memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (file < 0) return false;
  bool sent = write(file, picture.data(), picture.size()) == static_cast<ssize_t>(picture.size()) &&
              fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  const ssize_t whole = 4 + protocol::requestBytes;
  sent = sent && protocol::sendRequest(channel, file, picture.size()) == whole;
  close(file);
  return sent;
}

struct Start {
  protocol::AnswerKind kind{};
  std::string text;
  bool answered = false;  // a Reading of the picture came
  korvImageCpp::BarcodeReading reading;
};

// Starts the reader program as the library does, with OPENCV_TEMP_PATH naming the folder given
// (empty: unset), as it is or under a stand-in kernel, reads its first answer and, when it is ready and a picture is
// given, the reading of that picture.
Start startReader(const std::string& folder, const std::string& lacks = "",
                  const std::vector<unsigned char>& picture = {}) {
  Start start;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return start;
  std::vector<std::string> variables = {"LC_ALL=C"};
  if (!folder.empty()) variables.push_back("OPENCV_TEMP_PATH=" + folder);
  const pid_t pid = spawn(commandOf(lacks, {KORV_READER_PATH, "560", "6"}), variables, pair[1],
                          protocol::channelDescriptor);
  close(pair[1]);
  if (pid > 0) {
    const std::vector<unsigned char> first = receiveMessage(pair[0]);
    protocol::BodyReader body(first.data(), first.size());
    start.kind = static_cast<protocol::AnswerKind>(body.byte());
    body.field(start.text);
    if (start.kind == protocol::AnswerKind::Ready && !picture.empty() && sendPicture(pair[0], picture)) {
      const std::vector<unsigned char> answer = receiveMessage(pair[0]);
      protocol::BodyReader reading(answer.data(), answer.size());
      start.answered = static_cast<protocol::AnswerKind>(reading.byte()) == protocol::AnswerKind::Reading &&
                       protocol::readReading(reading, start.reading);
    }
    close(pair[0]);
    waitpid(pid, nullptr, 0);
  } else {
    close(pair[0]);
  }
  return start;
}

// The kinds of system the sandbox meets: this machine as it is, and stand-ins lacking what they
// name. needs: what this machine must have for the case to differ from the cases after it.
struct Kernel {
  const char* name;
  const char* lacks;
  const char* needs;
};
const Kernel kernels[] = {
    {"this machine", "", nullptr},
    {"no Landlock", "landlock", mechanism::mountNamespace},
    {"no Landlock, no user namespace", "landlock,user-namespace", mechanism::mountNamespace},
    {"Landlock but no namespace of mounts or users", "user-namespace,mount-namespace", mechanism::landlock},
    {"neither Landlock nor a namespace of mounts or users", "landlock,user-namespace,mount-namespace", nullptr},
};

// The held text of a probe on this machine as it is.
const std::string& machineHeld() {
  static const std::string held = runProbe("write-private", "", "").held();
  return held;
}

#if defined(__x86_64__)
// Whether the kernel runs calls through another numbering at all, found outside any sandbox: a
// child makes a harmless call (getpid) through it and reports. i386's int 0x80 ends a process by
// SIGSEGV on a kernel built without IA32 emulation, or with it off; x32's numbers answer ENOSYS.
bool callPathWorks(bool i386) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGSEGV, SIG_DFL);
    long result = 20;  // i386's getpid
    if (i386)
      asm volatile("int $0x80" : "+a"(result) : : "memory");
    else
      result = syscall(0x40000000 | SYS_getpid);
    _exit(result > 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// A folder of the host's, with a file of its own, a private folder (a reader's own on the disk,
// as one was once given) and a neighbour's (another reader's) inside.
class ReaderSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/korvTavro-sandbox-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    host_ = name;
    ASSERT_EQ(mkdir(privateFolder().c_str(), 0700), 0);
    ASSERT_EQ(mkdir(neighbour().c_str(), 0700), 0);
    for (const std::string& path : {hostFile(), neighbourFile()}) {
      FILE* file = std::fopen(path.c_str(), "w");
      ASSERT_NE(file, nullptr);
      std::fputs("the host's secret\n", file);
      std::fclose(file);
    }
  }
  void TearDown() override {
    if (host_.empty()) return;
    for (const std::string& file : {hostFile(), created(), atRoot(), privateFolder() + "/probe-file", neighbourFile()})
      unlink(file.c_str());
    rmdir(privateFolder().c_str());
    rmdir(neighbour().c_str());
    rmdir(host_.c_str());
  }

  std::string privateFolder() const { return host_ + "/private"; }
  std::string neighbour() const { return host_ + "/neighbour"; }
  std::string neighbourFile() const { return neighbour() + "/picture"; }
  std::string hostFile() const { return host_ + "/host-file"; }
  std::string created() const { return host_ + "/created"; }
  std::string atRoot() const { return "/" + host_.substr(host_.rfind('/') + 1) + "-created"; }

  std::string host_;
};

}  // namespace

// The seccomp filter: no socket, no program, no process or thread, nothing done to the host, on
// every kind of system; writing in its own folder still works wherever it has a tmpfs of its own,
// and a reader still ends by its own signal.
TEST_F(ReaderSandboxTest, EveryReachOfTheFilterIsRefused) {
  const char* const reaches[] = {
      "tcp-socket", "tcp-connect",  "unix-socket",        "socket-pair",   "exec",
      "fork",       "thread",       "ptrace-parent",      "signal-parent", "tgkill-parent",
      "sigio-parent", "read-parent-memory", "parent-limits", "executable-memory", "personality",
  };
  for (const Kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    // A forked reader, and one started alone.
    for (const std::string mode : {"", "alone:"}) {
      for (const char* reach : reaches) {
        SCOPED_TRACE(mode + reach);
        const ProbeRun run = runProbe(mode + reach, "", privateFolder(), kernel.lacks);
        EXPECT_EQ(run.held().rfind("seccomp, no-new-privileges", 0), 0u) << run.out;
        EXPECT_TRUE(run.refused()) << "status " << run.status << ": " << run.out;
      }
    }
    const ProbeRun write = runProbe("write-private", "", privateFolder(), kernel.lacks);
    EXPECT_EQ(write.allowed(), !sandbox::holds(write.held(), mechanism::noPathCalls)) << write.out;
    const ProbeRun abort = runProbe("abort", "", privateFolder(), kernel.lacks);
    EXPECT_TRUE(WIFSIGNALED(abort.status) && WTERMSIG(abort.status) == SIGABRT) << abort.status << ": " << abort.out;
  }
}

// The template forks readers, and never execs, makes a socket but a pair, traces or reads
// another process's memory; where a mount namespace is allowed, no path of the host is left to it.
TEST_F(ReaderSandboxTest, TheTemplateForksAndReachesNothingElse) {
  for (const char* reach :
       {"exec", "tcp-socket", "unix-socket", "ptrace-parent", "read-parent-memory", "personality"}) {
    SCOPED_TRACE(reach);
    const ProbeRun run = runProbe(std::string("template:") + reach, "", "");
    EXPECT_TRUE(run.refused()) << "status " << run.status << ": " << run.out;
  }
  for (const char* reach : {"fork", "socket-pair"}) {
    SCOPED_TRACE(reach);
    EXPECT_TRUE(runProbe(std::string("template:") + reach, "", "").allowed());
  }
  const ProbeRun file = runProbe("template:read-file", hostFile(), "");
  if (sandbox::holds(file.held(), mechanism::mountNamespace)) {
    EXPECT_TRUE(file.refused()) << file.out;
  } else {
    std::cout << "Not tried: the template's files (no mount namespace on this machine: " << file.held() << ")\n";
  }
}

// A refused call kills the reader, whatever it does about SIGSYS; the same signal to the host
// through i386's and x32's numbers of the kernel's calls, where the kernel has them.
TEST_F(ReaderSandboxTest, ARefusedCallKillsTheReader) {
  for (const char* reach : {"tcp-socket", "caught-sigsys"}) {
    SCOPED_TRACE(reach);
    const ProbeRun run = runProbe(reach, "", privateFolder());
    EXPECT_TRUE(run.refusedByFilter()) << "status " << run.status << ": " << run.out;
  }
#if defined(__x86_64__)
  struct Case {
    const char* reach;
    bool i386;
    const char* missing;
  };
  const Case cases[] = {
      {"i386-kill-parent", true, "the kernel has no i386 call path (int 0x80 ends a process outside any sandbox)"},
      {"x32-kill-parent", false, "the kernel has no x32 call path (its numbers answer ENOSYS outside any sandbox)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reach);
    if (!callPathWorks(c.i386)) {
      std::cout << "Not tried: " << c.reach << ": " << c.missing << "\n";
      continue;
    }
    const ProbeRun run = runProbe(c.reach, "", privateFolder());
    EXPECT_TRUE(run.refusedByFilter()) << "status " << run.status << ": " << run.out;
  }
#endif
}

// No file of the host's, no /proc of the host, no neighbour's folder and nothing created on the
// disk, on every kind of system: the reader's root is its own tmpfs, or every path call is
// refused (Landlock, where it holds, beside it). The metadata of a path too.
TEST_F(ReaderSandboxTest, NoFileOutsideThePrivateFolder) {
  struct Case {
    const char* name;
    const char* reach;
    std::string path;
  };
  const Case cases[] = {
      {"the system's password file", "read-file", "/etc/passwd"},
      {"a file of the host's", "read-file", hostFile()},
      {"the host's folder", "list-folder", host_},
      {"the neighbour's folder", "list-folder", neighbour()},
      {"the neighbour's picture", "read-file", neighbourFile()},
      {"a new file beside the private folder", "create-file", created()},
      {"a new file in the neighbour's folder", "create-file", neighbour() + "/created"},
      {"a new file at the root, where every reader could find it", "create-file", atRoot()},
      {"a path of the host opened without reading it", "path-open", hostFile()},
      {"the metadata of a file of the host's", "stat-path", hostFile()},
      {"the metadata of the host's /proc", "stat-path", "/proc/" + std::to_string(getpid())},
      {"the host's memory", "parent-mem", ""},
      {"the host's environment", "parent-environ", ""},
      {"its own memory", "own-mem", ""},
  };
  std::string skipped;
  for (const Kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    if (kernel.needs != nullptr && !sandbox::holds(machineHeld(), kernel.needs)) {
      skipped += std::string(skipped.empty() ? "" : "; ") + kernel.name + ": this machine has no " + kernel.needs;
      continue;
    }
    const std::string held = runProbe("write-private", "", privateFolder(), kernel.lacks).held();
    const std::string lacks = kernel.lacks;
    for (const char* lack : {mechanism::landlock, mechanism::userNamespace, mechanism::mountNamespace}) {
      std::string word = lack;
      std::replace(word.begin(), word.end(), ' ', '-');
      if (lacks.find(word) != std::string::npos) {
        EXPECT_FALSE(sandbox::holds(held, lack)) << held;
      }
    }
    // Without a tmpfs of its own, every path call is refused, Landlock or not.
    EXPECT_NE(sandbox::holds(held, mechanism::mountNamespace), sandbox::holds(held, mechanism::noPathCalls)) << held;
    for (const std::string mode : {"", "alone:"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(mode + c.name);
        const ProbeRun run = runProbe(mode + c.reach, c.path, privateFolder(), kernel.lacks);
        EXPECT_TRUE(run.refused()) << "status " << run.status << ": " << run.out;
      }
    }
    // In the private folder, when the environment names none, no file either.
    const ProbeRun none = runProbe("create-file", privateFolder() + "/probe-file", "", kernel.lacks);
    EXPECT_TRUE(none.refused()) << none.out;
  }
  EXPECT_NE(access(created().c_str(), F_OK), 0);
  EXPECT_NE(access(atRoot().c_str(), F_OK), 0);
  EXPECT_NE(access((neighbour() + "/created").c_str(), F_OK), 0);
  EXPECT_NE(access((privateFolder() + "/probe-file").c_str(), F_OK), 0);
  if (!skipped.empty()) std::cout << "Not tried: " << skipped << "\n";
}

// A reader's own tmpfs holds no more than its memory ceiling before its picture, and one file of
// the picture's bytes and a few pages once the picture is at hand, which is what its files may
// hold in all: its pages count against no limit of the process. A write past it ends the reader
// (SIGXFSZ), a second file is refused. Where it has no tmpfs, it may make no file at all, whatever
// folder its environment names: nothing of the host's disk is its to fill.
TEST_F(ReaderSandboxTest, AReadersFilesHoldNoMoreThanItsPictureAllows) {
  const std::string picture = "PROBE_PICTURE_BYTES=1048576";
  const std::string space = "space: " + std::to_string(sandbox::temporaryFileBytes(1048576)) + "\n";
  const ProbeRun first = runProbe("fill-private", "", privateFolder(), "", "PROBE_DATA_MEGABYTES=16");
  if (!sandbox::holds(first.held(), mechanism::mountNamespace))
    GTEST_SKIP() << "no mount namespace on this machine (" << first.held() << "): a reader has no tmpfs of its own";
  EXPECT_NE(first.out.find("\nrefused: No space left on device"), std::string::npos) << first.out;
  for (const std::string mode : {"", "alone:"}) {
    SCOPED_TRACE(mode);
    const ProbeRun filled = runProbe(mode + "fill-private", "", privateFolder(), "", picture);
    EXPECT_NE(filled.out.find(space), std::string::npos) << filled.out;
    EXPECT_TRUE(WIFSIGNALED(filled.status) && WTERMSIG(filled.status) == SIGXFSZ) << filled.status << ": " << filled.out;
    const ProbeRun second = runProbe(mode + "second-file", "", privateFolder(), "", picture);
    EXPECT_NE(second.out.find("\nrefused: No space left on device"), std::string::npos) << second.out;
    for (const Kernel& kernel : kernels) {
      if (sandbox::holds(runProbe("write-private", "", privateFolder(), kernel.lacks).held(), mechanism::mountNamespace))
        continue;
      SCOPED_TRACE(kernel.name);
      const ProbeRun none = runProbe(mode + "fill-private", "", privateFolder(), kernel.lacks, picture);
      EXPECT_NE(none.out.find("space: 0\n"), std::string::npos) << none.out;
      EXPECT_TRUE(none.refused()) << none.status << ": " << none.out;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(privateFolder()));
}

// The held text names each mechanism on its own, and what a missing one leaves reachable.
TEST(ReaderSandboxHeldTest, TheHeldTextNamesEachMechanism) {
  const std::string all = "seccomp, no-new-privileges, landlock, mount namespace (tmpfs root), user/net/ipc namespaces";
  for (const char* name : {mechanism::seccomp, mechanism::noNewPrivileges, mechanism::landlock,
                           mechanism::mountNamespace, mechanism::userNamespace, mechanism::netNamespace,
                           mechanism::ipcNamespace}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sandbox::holds(all, name));
  }
  for (const char* name : {mechanism::landlock, mechanism::mountNamespace, mechanism::userNamespace}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(sandbox::holds("seccomp, no-new-privileges, no path calls", name));
  }
  EXPECT_FALSE(sandbox::holds(all, mechanism::noPathCalls));
  EXPECT_FALSE(sandbox::holds("seccomp, net/ipc namespaces", mechanism::userNamespace));
  EXPECT_TRUE(sandbox::holds("seccomp, net/ipc namespaces", mechanism::ipcNamespace));
  EXPECT_FALSE(sandbox::holds("seccomp, no landlock: the kernel has none", mechanism::landlock));
  // What each missing mechanism leaves is said; nothing when all hold.
  struct Case {
    const char* held;
    const char* left;
  };
  const Case cases[] = {
      {"seccomp, no-new-privileges, landlock, mount namespace (tmpfs root), user/net/ipc namespaces", ""},
      {"seccomp, no-new-privileges, mount namespace (tmpfs root), user/net/ipc namespaces", "no path of the host"},
      {"seccomp, no-new-privileges, landlock, no path calls, net/ipc namespaces", "no file"},
      {"seccomp, no-new-privileges, no path calls, user/net/ipc namespaces", "no file"},
      {"seccomp, no-new-privileges, landlock, mount namespace (tmpfs root), net/ipc namespaces",
       "its user is the host's own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    const std::string left = sandbox::leftReachable(c.held);
    EXPECT_EQ(left.rfind(c.left, 0), 0u) << left;
    EXPECT_EQ(left.empty(), *c.left == '\0');
  }
}

// The reader itself says what holds before its first picture, on every kind of system, and reads
// a picture whose format needs a temporary file wherever it has a tmpfs of its own; where it has
// none, that picture ends with the reason, and a folder on the disk that its environment names is
// neither needed nor written. The temporary files are gone once the readings are over.
TEST_F(ReaderSandboxTest, TheReaderSaysWhatHoldsBeforeItsFirstPicture) {
  // OpenCV decodes a PFM through a temporary file.
  cv::Mat code;
  testpictures::barcode(ZXing::BarcodeFormat::QRCode, {'s', 'e', 'a', 'l'}, 4).convertTo(code, CV_32F, 1.0 / 255);
  const std::vector<unsigned char> pfm = testpictures::encode(code, ".pfm");
  ASSERT_FALSE(pfm.empty());
  for (const Kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    const Start ready = startReader(privateFolder(), kernel.lacks, pfm);
    ASSERT_EQ(ready.kind, protocol::AnswerKind::Ready) << ready.text;
    EXPECT_EQ(ready.text.rfind("seccomp, no-new-privileges, ", 0), 0u) << ready.text;
    ASSERT_TRUE(ready.answered);
    const std::string refused = "the picture needs a temporary file, and the reader may open none: ";
    if (!sandbox::holds(ready.text, mechanism::mountNamespace)) {
      EXPECT_TRUE(sandbox::holds(ready.text, mechanism::noPathCalls)) << ready.text;
      EXPECT_FALSE(ready.reading.found);
      EXPECT_TRUE(ready.reading.isPicture);
      EXPECT_EQ(ready.reading.failure,
                refused + (sandbox::holds(ready.text, mechanism::landlock)
                               ? "without a mount namespace its files would be on the host's disk, where nothing "
                                 "bounds their space"
                               : "neither Landlock nor a mount namespace confines its files"));
    } else {
      EXPECT_TRUE(ready.reading.found) << ready.reading.failure;
    }
    for (const std::string& folder : {std::string(), host_ + "/missing"}) {
      const Start other = startReader(folder, kernel.lacks);
      EXPECT_EQ(other.kind, protocol::AnswerKind::Ready) << other.text;
    }
    // Nothing is written in the folder its environment names, the PFM's temporary file among others.
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(privateFolder()))
      left += entry.path().filename().string() + " ";
    EXPECT_EQ(left, "");
  }
}
