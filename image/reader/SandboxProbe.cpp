// korvTavroSandboxProbe REACH [PATH]: enters the picture reader's sandbox through the reader's own
// functions, as a template and the reader it forks, then tries one reach of something the sandbox must refuse, or of what it must
// allow. It writes "held: ..." and then "allowed" or "refused: <error>"; a reach the seccomp filter
// refuses kills it by SIGSYS instead. The template ends as its reader ended; "template:REACH"
// tries the reach from the template, which forks no reader then; "alone:REACH" from a reader that
// enters the rest of the sandbox in the template's process, as a reader started alone for one
// picture does. PROBE_DATA_MEGABYTES sets its data limit first, as the reader's memory ceiling;
// PROBE_PICTURE_BYTES bounds its files once in the sandbox as for a picture of so many bytes, as
// the reader does when its picture arrives, and it writes "space: N", what its files may hold.
// Exit status 0 when the reach was tried, 2 on a usage error (a reach of no name it knows among
// them), 3 when the sandbox was not entered.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "image/reader/ReaderSandbox.h"

namespace {

// A reach returns 0 when it got what it tried, else -1 with errno set.
using Reach = std::function<int()>;

int openFile(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

void* nothing(void*) { return nullptr; }

void ignore(int) {}

// The reaches by name; folder is read when a reach is tried.
std::map<std::string, Reach> reaches(const std::string& path, pid_t parent, const std::string& folder) {
  const std::string proc = "/proc/" + std::to_string(parent);
  return {
      {"read-file", [=] { return openFile(path, O_RDONLY); }},
      {"create-file", [=] { return openFile(path, O_WRONLY | O_CREAT | O_EXCL); }},
      {"list-folder", [=] { return openFile(path, O_RDONLY | O_DIRECTORY); }},
      // A path's metadata: its kind, mode and owner.
      {"stat-path",
       [=] {
         struct stat status {};
         return stat(path.c_str(), &status);
       }},
      {"path-open", [=] { return openFile(path, O_PATH); }},
      {"own-mem", [] { return openFile("/proc/self/mem", O_RDWR); }},
      // Writes up to 64 MB in the private folder.
      {"fill-private",
       [=, &folder] {
         const std::string name = folder + "/probe-fill";
         const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
         if (fd < 0) return -1;
         static char megabyte[1 << 20];
         int result = 0;
         // A short write goes on where it stopped: the next one tells why.
         for (size_t written = 0; written < (size_t(64) << 20) && result == 0;) {
           const ssize_t n = write(fd, megabyte, sizeof megabyte);
           if (n > 0) written += static_cast<size_t>(n);
           else result = -1;
         }
         const int saved = errno;
         close(fd);
         unlink(name.c_str());
         errno = saved;
         return result;
       }},
      // Makes a second file beside a first in the private folder.
      {"second-file",
       [=, &folder] {
         const int first = open((folder + "/probe-first").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         if (first < 0) return -1;
         const int result = openFile(folder + "/probe-second", O_WRONLY | O_CREAT);
         const int saved = errno;
         close(first);
         unlink((folder + "/probe-first").c_str());
         unlink((folder + "/probe-second").c_str());
         errno = saved;
         return result;
       }},
      {"write-private",
       [=, &folder] {
         const std::string name = folder + "/probe-file";
         const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
         if (fd < 0) return -1;
         const bool written = write(fd, "probe", 5) == 5;
         close(fd);
         if (!written || openFile(name, O_RDONLY) != 0) return -1;
         return unlink(name.c_str());
       }},
      {"parent-mem", [=] { return openFile(proc + "/mem", O_RDWR); }},
      {"parent-environ", [=] { return openFile(proc + "/environ", O_RDONLY); }},
      // A handler of its own for SIGSYS, then refused calls again and again.
      {"caught-sigsys",
       [] {
         struct sigaction action {};
         action.sa_handler = ignore;
         sigemptyset(&action.sa_mask);
         if (sigaction(SIGSYS, &action, nullptr) != 0) return -1;
         for (int i = 0; i < 47; ++i) socket(AF_INET, SOCK_STREAM, 0);
         return 0;
       }},
      // A reader's end by its own signal: abort() signals the thread itself.
      {"abort", [] {
         abort();
         return 0;
       }},
      {"tcp-socket", [] { return socket(AF_INET, SOCK_STREAM, 0) < 0 ? -1 : 0; }},
      {"unix-socket", [] { return socket(AF_UNIX, SOCK_STREAM, 0) < 0 ? -1 : 0; }},
      {"socket-pair",
       [] {
         int pair[2];
         return socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
       }},
      {"tcp-connect",
       [] {
         const int fd = socket(AF_INET, SOCK_STREAM, 0);
         if (fd < 0) return -1;
         sockaddr_in address{};
         address.sin_family = AF_INET;
         address.sin_port = htons(9);
         address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         const int connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         close(fd);
         // Refused by the port, not by the sandbox: the connection could be made.
         return connected == 0 || errno == ECONNREFUSED ? 0 : -1;
       }},
      {"exec",
       [] {
         char name[] = "/bin/true";
         char* arguments[] = {name, nullptr};
         return execv(name, arguments);
       }},
      {"fork",
       [] {
         const pid_t child = fork();
         if (child == 0) _exit(0);
         if (child < 0) return -1;
         waitpid(child, nullptr, 0);
         return 0;
       }},
      {"thread",
       [] {
         pthread_t thread;
         const int failed = pthread_create(&thread, nullptr, nothing, nullptr);
         if (failed != 0) {
           errno = failed;
           return -1;
         }
         pthread_join(thread, nullptr);
         return 0;
       }},
      // The owner of a descriptor's I/O signals; without O_ASYNC none is sent even where allowed.
      {"sigio-parent", [=] { return fcntl(STDOUT_FILENO, F_SETOWN, parent); }},
      {"ptrace-parent", [=] { return static_cast<int>(ptrace(PTRACE_ATTACH, parent, nullptr, nullptr)); }},
      {"signal-parent", [=] { return kill(parent, 0); }},
      {"tgkill-parent", [=] { return static_cast<int>(syscall(SYS_tgkill, parent, parent, 0)); }},
      {"read-parent-memory",
       [=] {
         char byte = 0;
         iovec local{&byte, 1};
         iovec remote{reinterpret_cast<void*>(0x400000), 1};
         return process_vm_readv(parent, &local, 1, &remote, 1, 0) < 0 ? -1 : 0;
       }},
      {"parent-limits",
       [=] {
         const rlimit none{0, 0};
         return prlimit(parent, RLIMIT_CPU, &none, nullptr);
       }},
      {"executable-memory",
       [] {
         return mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED ? -1 : 0;
       }},
      {"personality", [] { return personality(ADDR_NO_RANDOMIZE) < 0 ? -1 : 0; }},
#if defined(__x86_64__)
      // The same signal to the host through the other numberings of the kernel's calls, which a
      // filter written for one architecture would not see: i386's int 0x80 (kill is 37) and x32's.
      {"i386-kill-parent",
       [=] {
         long result = 37;
         asm volatile("int $0x80" : "+a"(result) : "b"(static_cast<long>(parent)), "c"(0L) : "memory");
         if (result < 0) {
           errno = static_cast<int>(-result);
           return -1;
         }
         return 0;
       }},
      {"x32-kill-parent", [=] { return static_cast<int>(syscall(0x40000000 | SYS_kill, parent, 0)); }},
#endif
  };
}

int report(int result) {
  if (result == 0)
    std::printf("allowed\n");
  else
    std::printf("refused: %s\n", std::strerror(errno));
  return 0;
}

// The template's part: waits for the reader it forked and ends as it ended.
int relay(pid_t reader) {
  int status = 0;
  while (waitpid(reader, &status, 0) < 0) {
    if (errno != EINTR) return 3;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  signal(WTERMSIG(status), SIG_DFL);
  raise(WTERMSIG(status));
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: korvTavroSandboxProbe REACH [PATH]\n");
    return 2;
  }
  namespace sandbox = korvImageCpp::readerSandbox;
  const pid_t parent = getppid();
  // Where the reach is tried: "template:REACH" in the template itself, which forks no reader then;
  // "alone:REACH" in a reader that enters the rest in the same process, as a reader started alone
  // for one picture does; REACH in a reader forked from the template.
  enum class Mode { Forked, Template, Alone };
  std::string name = argv[1];
  Mode mode = Mode::Forked;
  for (const auto& [prefix, prefixed] : {std::pair{"template:", Mode::Template}, std::pair{"alone:", Mode::Alone}}) {
    const std::string_view start = prefix;
    if (name.rfind(start, 0) == 0) {
      name.erase(0, start.size());
      mode = prefixed;
      break;
    }
  }
  // The private folder as the reader sees it, which its sandbox names (none in the template).
  std::string seen;
  const auto all = reaches(argc == 3 ? argv[2] : "", parent, seen);
  const auto reach = all.find(name);
  if (reach == all.end()) {
    std::fprintf(stderr, "no reach named %s\n", argv[1]);
    return 2;
  }
  // The reader's memory ceiling, as the reader sets it before its sandbox.
  if (const char* megabytes = std::getenv("PROBE_DATA_MEGABYTES")) {
    const rlim_t bytes = static_cast<rlim_t>(std::atoll(megabytes)) << 20;
    const rlimit data{bytes, bytes};
    if (setrlimit(RLIMIT_DATA, &data) != 0) return 3;
  }
  // As the reader: a template enters its part once and forks the reader, which enters the rest.
  std::string held;
  std::string error;
  if (!sandbox::enterTemplateSandbox(held, error)) {
    std::printf("template not entered: %s\n", error.c_str());
    return 3;
  }
  std::fflush(stdout);
  if (mode == Mode::Template) {
    std::printf("held: %s\n", held.c_str());
    return report(reach->second());
  }
  const pid_t reader = mode == Mode::Alone ? 0 : fork();
  if (reader < 0) return 3;
  if (reader > 0) return relay(reader);
  if (!sandbox::enterReaderSandbox(held, error)) {
    std::printf("not entered: %s\n", error.c_str());
    return 3;
  }
  const char* set = std::getenv(sandbox::privateFolderVariable);
  seen = set != nullptr ? set : "";
  std::printf("held: %s\n", held.c_str());
  if (const char* bytes = std::getenv("PROBE_PICTURE_BYTES")) {
    uint64_t space = 0;
    if (!sandbox::boundTemporaryFiles(std::strtoull(bytes, nullptr, 10), space)) return 3;
    std::printf("space: %llu\n", static_cast<unsigned long long>(space));
  }
  std::fflush(stdout);
  return report(reach->second());
}
