// The picture reader's sandbox, attacked from inside: korvTavroSandboxProbe enters it through the
// reader's own function, then tries one reach per run (a reach the seccomp filter refuses ends
// the probe by SIGSYS). This test is the probe's parent: the host it must not touch.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/ReaderProtocol.h"

extern char** environ;

namespace {

namespace protocol = korvImageCpp::readerProtocol;

const std::string probe = std::string(KORV_BINARY_DIR) + "/tests/korvTavroSandboxProbe";

struct ProbeRun {
  int status = -1;  // as waitpid gives it
  std::string out;
  bool refusedByFilter() const { return WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS; }
  bool refusedByCall() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           (out.find("\nrefused: Permission denied") != std::string::npos ||
            out.find("\nrefused: Operation not permitted") != std::string::npos);
  }
  bool allowed() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && out.find("\nallowed") != std::string::npos;
  }
  std::string held() const {
    const size_t start = out.find("held: ");
    return start == std::string::npos ? "" : out.substr(start + 6, out.find('\n', start) - start - 6);
  }
};

// Runs the probe with the private folder (empty: none) and its standard output in a pipe.
ProbeRun runProbe(const std::string& reach, const std::string& path, const std::string& folder) {
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v)
    if (std::strncmp(*v, "OPENCV_TEMP_PATH=", 17) != 0) variables.emplace_back(*v);
  if (!folder.empty()) variables.push_back("OPENCV_TEMP_PATH=" + folder);
  std::vector<char*> environment;
  for (std::string& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  std::vector<std::string> words = {probe, reach};
  if (!path.empty()) words.push_back(path);
  std::vector<char*> arguments;
  for (std::string& w : words) arguments.push_back(w.data());
  arguments.push_back(nullptr);

  ProbeRun run;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, probe.c_str(), &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (failed == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<size_t>(n));
    waitpid(pid, &run.status, 0);
  }
  close(out[0]);
  return run;
}

struct Start {
  protocol::AnswerKind kind{};
  std::string text;
};

// Starts the reader program as the library does, with the private folder given (empty: none),
// and reads its first answer.
Start startReader(const std::string& folder) {
  Start start;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return start;
  std::string locale = "LC_ALL=C";
  std::string temporary = "OPENCV_TEMP_PATH=" + folder;
  std::vector<char*> environment = {locale.data()};
  if (!folder.empty()) environment.push_back(temporary.data());
  environment.push_back(nullptr);
  std::string program = KORV_READER_PATH;
  std::string megabytes = "560";
  std::string seconds = "6";
  char* arguments[] = {program.data(), megabytes.data(), seconds.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], protocol::channelDescriptor);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (failed == 0) {
    std::vector<unsigned char> received;
    unsigned char buffer[4096];
    for (ssize_t n; (n = recv(pair[0], buffer, sizeof buffer, 0)) > 0;) {
      received.insert(received.end(), buffer, buffer + n);
      if (received.size() >= 4 && received.size() >= 4 + protocol::getU32(received.data())) break;
    }
    protocol::BodyReader body(received.data() + 4, received.size() < 4 ? 0 : received.size() - 4);
    start.kind = static_cast<protocol::AnswerKind>(body.byte());
    body.field(start.text);
    close(pair[0]);
    waitpid(pid, nullptr, 0);
  }
  return start;
}

// A folder of the host's, with a file of its own and the reader's private folder inside.
class ReaderSandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/korvTavro-sandbox-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    host_ = name;
    ASSERT_EQ(mkdir(privateFolder().c_str(), 0700), 0);
    FILE* file = std::fopen(hostFile().c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("the host's secret\n", file);
    std::fclose(file);
  }
  void TearDown() override {
    if (host_.empty()) return;
    for (const std::string& file : {hostFile(), created(), privateFolder() + "/probe-file"}) unlink(file.c_str());
    rmdir(privateFolder().c_str());
    rmdir(host_.c_str());
  }

  std::string privateFolder() const { return host_ + "/private"; }
  std::string hostFile() const { return host_ + "/host-file"; }
  std::string created() const { return host_ + "/created"; }

  std::string host_;
};

}  // namespace

// The seccomp filter: no socket, no program, no process or thread, nothing done to the host;
// writing in the private folder still works.
TEST_F(ReaderSandboxTest, EveryReachOfTheFilterIsRefused) {
  struct Case {
    const char* reach;
  };
  const Case cases[] = {
      {"tcp-socket"},    {"tcp-connect"},   {"unix-socket"},        {"socket-pair"},   {"exec"},
      {"fork"},          {"thread"},        {"ptrace-parent"},      {"signal-parent"}, {"tgkill-parent"}, {"sigio-parent"},
      {"read-parent-memory"}, {"parent-limits"}, {"executable-memory"}, {"personality"},
#if defined(__x86_64__)
      {"i386-kill-parent"}, {"x32-kill-parent"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reach);
    const ProbeRun run = runProbe(c.reach, "", privateFolder());
    EXPECT_EQ(run.held().rfind("seccomp, no-new-privileges", 0), 0u) << run.out;
    EXPECT_TRUE(run.refusedByFilter() || run.refusedByCall()) << "status " << run.status << ": " << run.out;
  }
  const ProbeRun write = runProbe("write-private", "", privateFolder());
  EXPECT_TRUE(write.allowed()) << write.out;
}

// Landlock: no file of the host's, no /proc of the host, nothing created outside the private
// folder, and nothing at all without one.
TEST_F(ReaderSandboxTest, NoFileOutsideThePrivateFolder) {
  const std::string held = runProbe("write-private", "", privateFolder()).held();
  if (held.find(", landlock") == std::string::npos)
    GTEST_SKIP() << "Landlock does not hold on this system (" << held
                 << "): the reader's files are confined by nothing but its user's rights";
  struct Case {
    const char* name;
    const char* reach;
    std::string path;
    bool withFolder;
  };
  const Case cases[] = {
      {"the system's password file", "read-file", "/etc/passwd", true},
      {"a file of the host's", "read-file", hostFile(), true},
      {"the host's folder", "list-folder", host_, true},
      {"a new file beside the private folder", "create-file", created(), true},
      {"a new file beside the private folder when none is given", "create-file", created(), false},
      {"a new file in the private folder when none is given", "create-file", privateFolder() + "/probe-file", false},
      {"the host's memory", "parent-mem", "", true},
      {"the host's environment", "parent-environ", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProbeRun run = runProbe(c.reach, c.path, c.withFolder ? privateFolder() : "");
    EXPECT_TRUE(run.refusedByCall()) << "status " << run.status << ": " << run.out;
  }
  EXPECT_NE(access(created().c_str(), F_OK), 0);
  EXPECT_NE(access((privateFolder() + "/probe-file").c_str(), F_OK), 0);
}

// The reader itself says what holds before its first picture, and reads none when its private
// folder cannot be had.
TEST_F(ReaderSandboxTest, TheReaderSaysWhatHoldsBeforeItsFirstPicture) {
  const Start ready = startReader(privateFolder());
  EXPECT_EQ(ready.kind, protocol::AnswerKind::Ready);
  EXPECT_EQ(ready.text.rfind("seccomp, no-new-privileges, ", 0), 0u) << ready.text;
  const Start none = startReader("");
  EXPECT_EQ(none.kind, protocol::AnswerKind::Ready) << none.text;
  const Start missing = startReader(host_ + "/missing");
  EXPECT_EQ(missing.kind, protocol::AnswerKind::StartFailed);
  EXPECT_EQ(missing.text, "the private folder " + host_ + "/missing cannot be opened (No such file or directory)");
}
