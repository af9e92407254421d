#include "image/reader/ReaderSandbox.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace korvImageCpp::readerSandbox {

namespace {

std::string errorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

void append(std::string& list, const std::string& item) {
  if (!list.empty()) list += ", ";
  list += item;
}

// ---- Namespaces ----

bool writeFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && written;
}

// A user namespace first: without privileges, the network, IPC and mount ones need its
// capabilities. The user and group keep their ids inside (unmapped, the process would be nobody
// and could create no file in its own tmpfs).
std::string enterNamespaces() {
  const std::string uid = std::to_string(geteuid());
  const std::string gid = std::to_string(getegid());
  const bool user = unshare(CLONE_NEWUSER) == 0 && writeFile("/proc/self/setgroups", "deny") &&
                    writeFile("/proc/self/uid_map", uid + " " + uid + " 1\n") &&
                    writeFile("/proc/self/gid_map", gid + " " + gid + " 1\n");
  const bool net = unshare(CLONE_NEWNET) == 0;
  const bool ipc = unshare(CLONE_NEWIPC) == 0;
  std::string names;
  if (user) names += "user";
  if (net) names += std::string(names.empty() ? "" : "/") + "net";
  if (ipc) names += std::string(names.empty() ? "" : "/") + "ipc";
  return names.empty() ? "" : names + " namespaces";
}

// ---- Landlock ----

// The kernel's rights by ABI version; the system's header may predate the later ones.
constexpr uint64_t fsRightsV1 = (1ULL << 13) - 1;  // EXECUTE to MAKE_SYM
constexpr uint64_t fsRefer = 1ULL << 13;           // ABI 2
constexpr uint64_t fsTruncate = 1ULL << 14;        // ABI 3
constexpr uint64_t fsIoctlDev = 1ULL << 15;        // ABI 5
constexpr uint64_t netBindTcp = 1ULL << 0;         // ABI 4
constexpr uint64_t netConnectTcp = 1ULL << 1;
constexpr uint64_t scopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr uint64_t scopeSignal = 1ULL << 1;
constexpr uint64_t fsReadFile = 1ULL << 2;
constexpr uint64_t fsWriteFile = 1ULL << 1;
constexpr uint64_t fsReadDir = 1ULL << 3;
constexpr uint64_t fsRemoveFile = 1ULL << 5;
constexpr uint64_t fsMakeReg = 1ULL << 8;

// struct landlock_ruleset_attr as of ABI 6; its size tells the kernel which fields are given.
struct RulesetAttributes {
  uint64_t handledAccessFs = 0;
  uint64_t handledAccessNet = 0;
  uint64_t scoped = 0;
};

struct PathBeneath {
  uint64_t allowedAccess;
  int32_t parentFd;
} __attribute__((packed));

int landlockAbi() {
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

// Restricts the process to the folder (-1: no file at all); whether it holds.
bool enterLandlock(int abi, int folder) {
  RulesetAttributes attributes;
  size_t size = sizeof attributes.handledAccessFs;
  attributes.handledAccessFs = fsRightsV1 | (abi >= 2 ? fsRefer : 0) | (abi >= 3 ? fsTruncate : 0) |
                               (abi >= 5 ? fsIoctlDev : 0);
  if (abi >= 4) {
    attributes.handledAccessNet = netBindTcp | netConnectTcp;
    size = offsetof(RulesetAttributes, scoped);
  }
  if (abi >= 6) {
    attributes.scoped = scopeAbstractUnixSocket | scopeSignal;
    size = sizeof attributes;
  }
  const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, size, 0));
  if (ruleset < 0) return false;
  bool entered = true;
  if (folder >= 0) {
    const PathBeneath rule{(fsReadFile | fsWriteFile | fsReadDir | fsRemoveFile | fsMakeReg |
                            (abi >= 3 ? fsTruncate : 0)),
                           folder};
    entered = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
  }
  entered = entered && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
  close(ruleset);
  return entered;
}

// ---- The file system ----

// The folder of the template's root where each reader mounts a tmpfs of its own, and where its
// temporary files go.
constexpr const char* readerFolder = "/reader";
constexpr unsigned long tmpfsFlags = MS_NOSUID | MS_NODEV | MS_NOEXEC;

// Sets the variables naming the folder where temporary files go (null: unset).
bool nameTemporaryFolder(const char* folder) {
  for (const char* variable : {privateFolderVariable, temporaryFolderVariable}) {
    if ((folder != nullptr ? setenv(variable, folder, 1) : unsetenv(variable)) != 0) return false;
  }
  return true;
}

// In a mount namespace of its own, the template's root becomes a small empty tmpfs, read-only,
// holding only the folder where each reader mounts its own: no path of the host is left. False
// where the system allows none (the process is then in a private copy of the host's mounts at
// worst, which changes nothing).
bool enterEmptyRoot() {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // Any folder of the host serves as the mount point: the mount is seen in this namespace only.
  for (const char* point : {"/tmp", "/mnt", "/dev"}) {
    if (mount("tmpfs", point, "tmpfs", tmpfsFlags, "size=16k,nr_inodes=8,mode=0711") != 0) continue;
    // The old root is let go once the new one is on top of it.
    return chdir(point) == 0 && syscall(SYS_pivot_root, ".", ".") == 0 && umount2(".", MNT_DETACH) == 0 &&
           chdir("/") == 0 && mkdir(readerFolder, 0700) == 0 &&
           mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | tmpfsFlags, nullptr) == 0 &&
           nameTemporaryFolder(readerFolder);
  }
  return false;
}

// A reader's files: an empty tmpfs of its own on readerFolder, in a mount namespace of its own,
// so that no other reader sees it. Nothing it writes reaches the disk, and it vanishes with the
// reader. A tmpfs's pages count against no limit of the process: it holds its folder and one file
// (OpenCV writes one temporary copy of a picture at a time, and the reader can make no folder or
// link), and that file no more than the picture's bytes once they are known (boundTemporaryFiles),
// which the reader's memory ceiling is lowered by. Its size, the reader's memory ceiling (the lower
// of the data and address space limits it runs under; 512 MB without one), bounds it before the
// picture. No allocation here: every page a forked reader writes is copied first. The tmpfs's size
// in bytes, 0 when it could not be had.
uint64_t enterOwnRoot() {
  rlim_t bytes = RLIM_INFINITY;
  for (const int resource : {RLIMIT_DATA, RLIMIT_AS}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0) bytes = std::min(bytes, limit.rlim_cur);
  }
  // size=0 would be no bound at all.
  bytes = bytes == RLIM_INFINITY ? rlim_t(512) << 20 : std::max<rlim_t>(bytes, 4096);
  char options[64];
  std::snprintf(options, sizeof options, "size=%llu,nr_inodes=2,mode=0700", static_cast<unsigned long long>(bytes));
  const bool mounted = unshare(CLONE_NEWNS) == 0 && mount("tmpfs", readerFolder, "tmpfs", tmpfsFlags, options) == 0 &&
                       chdir(readerFolder) == 0;
  return mounted ? bytes : 0;
}

// Drops every capability, the one a user namespace gives included: the filter refuses what they
// would allow, and nothing should rest on that alone.
bool dropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 && syscall(SYS_capset, &header, none) == 0;
}

// ---- Path calls refused ----

// How the reader's files are confined: by a tmpfs root of its own, or by having none at all.
enum class Files { OwnRoot, None };

// Set when the filter refused a call naming a path (the reader has no tmpfs of its own).
volatile sig_atomic_t pathRefused = 0;

// Where the reader has no tmpfs of its own, the filter traps every call that names a path, so that
// it fails with EACCES and the reader can tell why a picture was not read. fstat is one of them
// (glibc makes it fstatat of an empty path): it is made here as fstat of the descriptor itself. A
// handler installed instead of this one gains nothing: a trapped call is never made.
void onPathCall(int, siginfo_t* info, void* context) {
  auto* registers = &static_cast<ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
  greg_t* result = &registers->gregs[REG_RAX];
  const greg_t* arguments[] = {&registers->gregs[REG_RDI], &registers->gregs[REG_RSI], &registers->gregs[REG_RDX],
                               &registers->gregs[REG_R10]};
  auto argument = [&](int i) { return static_cast<unsigned long>(*arguments[i]); };
  auto answer = [&](long value) { *result = static_cast<greg_t>(value); };
#elif defined(__aarch64__)
  auto argument = [&](int i) { return static_cast<unsigned long>(registers->regs[i]); };
  auto answer = [&](long value) { registers->regs[0] = static_cast<unsigned long long>(value); };
#else
#error "the registers of a trapped call are not known on this architecture"
#endif
  if (info->si_syscall == SYS_newfstatat && (argument(3) & AT_EMPTY_PATH) != 0 && argument(1) != 0 &&
      *reinterpret_cast<const char*>(argument(1)) == '\0') {
    const int saved = errno;
    const long done = syscall(SYS_fstat, static_cast<int>(argument(0)), reinterpret_cast<struct stat*>(argument(2)));
    answer(done == 0 ? 0 : -errno);
    errno = saved;
    return;
  }
  pathRefused = 1;
  answer(-EACCES);
}

bool trapPathCalls() {
  struct sigaction action {};
  action.sa_sigaction = onPathCall;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGSYS, &action, nullptr) == 0;
}

// ---- Seccomp ----

struct Rule {
  const char* name;
  uint32_t action;
  std::vector<scmp_arg_cmp> conditions;
};

Rule allow(const char* name, std::vector<scmp_arg_cmp> conditions = {}) {
  return Rule{name, SCMP_ACT_ALLOW, std::move(conditions)};
}

// The calls a reader makes whatever confines its files; every other call kills it.
std::vector<Rule> readerCalls() {
  // No memory is made executable: the code is all loaded.
  const scmp_arg_cmp notExecutable = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
  const scmp_arg_cmp itself = SCMP_A0(SCMP_CMP_EQ, 0);
  return {
      // Memory.
      allow("mmap", {notExecutable}), allow("mprotect", {notExecutable}), allow("munmap"), allow("mremap"),
      allow("madvise"), allow("brk"),
      // The channel and the standard error.
      allow("recvmsg"), allow("sendmsg"), allow("sendto"), allow("recvfrom"), allow("read"), allow("write"),
      allow("readv"), allow("writev"), allow("poll"), allow("ppoll"), allow("close"),
      // Descriptors it holds: the picture, the temporary files it opened.
      allow("pread64"), allow("lseek"), allow("fstat"), allow("ftruncate"), allow("getdents64"),
      // Descriptor flags and seals; not F_SETOWN or F_SETSIG, which would signal another process.
      allow("fcntl", {SCMP_A1(SCMP_CMP_EQ, F_GETFD)}), allow("fcntl", {SCMP_A1(SCMP_CMP_EQ, F_SETFD)}),
      allow("fcntl", {SCMP_A1(SCMP_CMP_EQ, F_GETFL)}), allow("fcntl", {SCMP_A1(SCMP_CMP_EQ, F_SETFL)}),
      allow("fcntl", {SCMP_A1(SCMP_CMP_EQ, F_GET_SEALS)}),
      // isatty() on a standard stream: the answer is "not a terminal", nothing else is asked.
      Rule{"ioctl", SCMP_ACT_ERRNO(ENOTTY), {SCMP_A1(SCMP_CMP_EQ, TCGETS)}},
      // Time, and the resources and timers of this process only.
      allow("clock_gettime"), allow("clock_getres"), allow("clock_nanosleep"), allow("nanosleep"),
      allow("gettimeofday"), allow("getrusage"), allow("times"), allow("getrlimit"), allow("setrlimit"),
      allow("prlimit64", {itself}), allow("timer_create"), allow("timer_settime"), allow("timer_gettime"),
      allow("timer_getoverrun"), allow("timer_delete"), allow("setitimer"), allow("getitimer"),
      // Threads of this process, which has one; signals to itself (tgkill of its own pid, added when
      // it is known: abort, raise).
      allow("futex"), allow("sched_yield"), allow("sched_getaffinity", {itself}), allow("getpid"), allow("gettid"),
      allow("rt_sigaction"), allow("rt_sigprocmask"), allow("rt_sigreturn"), allow("sigaltstack"),
      allow("restart_syscall"), allow("exit"), allow("exit_group"), allow("getrandom"),
      // The machine's memory size, which glibc's qsort asks for once.
      allow("sysinfo"),
      // glibc tries clone3 first and falls back to clone, which this filter refuses: the same end
      // either way, and clone3's flags cannot be seen by a filter.
      Rule{"clone3", SCMP_ACT_ERRNO(ENOSYS), {}},
  };
}

// The calls that name a path, by what confines the reader's files:
// - its own tmpfs root: allowed, but for opening a path without reading it (O_PATH): EACCES;
// - no tmpfs of its own: all trapped, and they fail (onPathCall).
std::vector<Rule> pathCalls(Files files) {
  const uint32_t action = files == Files::None ? SCMP_ACT_TRAP : SCMP_ACT_ALLOW;
  const uint32_t metadata = action;
  const uint32_t pathOpen = files == Files::None ? SCMP_ACT_TRAP : SCMP_ACT_ERRNO(EACCES);
  // The open's flags argument, with O_PATH among them (pathFlag O_PATH) or not (0).
  const auto opensPath = [](unsigned flagsArgument, scmp_datum_t pathFlag) {
    return scmp_arg_cmp{flagsArgument, SCMP_CMP_MASKED_EQ, O_PATH, pathFlag};
  };
  return {Rule{"open", action, {opensPath(1, 0)}},          Rule{"openat", action, {opensPath(2, 0)}},
          Rule{"open", pathOpen, {opensPath(1, O_PATH)}},   Rule{"openat", pathOpen, {opensPath(2, O_PATH)}},
          Rule{"newfstatat", metadata, {}},                 Rule{"statx", metadata, {}},
          Rule{"unlink", action, {}},                       Rule{"unlinkat", action, {}}};
}

// The template's own filter: it forks readers, which enter their sandbox from it, and never
// reads a caller's byte. What a process taken over could use to leave, or to reach other
// processes, is refused; the rest is allowed.
std::vector<Rule> templateRefusals() {
  const auto refuse = [](const char* name, std::vector<scmp_arg_cmp> conditions = {}) {
    return Rule{name, SCMP_ACT_ERRNO(EPERM), std::move(conditions)};
  };
  const scmp_arg_cmp newUser = SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_NEWUSER, CLONE_NEWUSER);
  std::vector<Rule> rules = {
      refuse("execve"), refuse("execveat"), refuse("socket"), refuse("connect"), refuse("bind"), refuse("listen"),
      refuse("accept"), refuse("accept4"), refuse("ptrace"), refuse("process_vm_readv"),
      refuse("process_vm_writev"), refuse("process_madvise"), refuse("pidfd_getfd"), refuse("bpf"),
      refuse("io_uring_setup"), refuse("io_uring_enter"), refuse("io_uring_register"), refuse("userfaultfd"),
      refuse("perf_event_open"), refuse("keyctl"), refuse("add_key"), refuse("request_key"), refuse("setns"),
      refuse("open_by_handle_at"), refuse("name_to_handle_at"), refuse("kexec_load"), refuse("kexec_file_load"),
      refuse("init_module"), refuse("finit_module"), refuse("delete_module"), refuse("personality"),
      refuse("unshare", {newUser}), refuse("clone", {newUser}), refuse("ioctl", {SCMP_A1(SCMP_CMP_EQ, TIOCSTI)}),
      Rule{"clone3", SCMP_ACT_ERRNO(ENOSYS), {}},
  };
  return rules;
}

// Adds the rules; empty when all are added, else which was refused.
std::string addRules(scmp_filter_ctx filter, const std::vector<Rule>& rules) {
  for (const Rule& rule : rules) {
    const int number = seccomp_syscall_resolve_name(rule.name);
    // A call this architecture does not have (open on arm64) needs no rule.
    if (number == __NR_SCMP_ERROR) continue;
    const int result = seccomp_rule_add_array(filter, rule.action, number,
                                              static_cast<unsigned>(rule.conditions.size()), rule.conditions.data());
    if (result != 0)
      return std::string("the seccomp rule for ") + rule.name + " was refused (" + errorText(-result) + ")";
  }
  return "";
}

// A filter whose default is the action, every thread of the process under it, and calls of
// another architecture's numbering (i386's int 0x80, x32) killing it.
scmp_filter_ctx newFilter(uint32_t action, std::string& failure) {
  scmp_filter_ctx filter = seccomp_init(action);
  if (filter == nullptr) {
    failure = "no seccomp filter could be made";
    return nullptr;
  }
  int result = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
  if (result == 0) result = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  if (result != 0) {
    failure = "the seccomp filter's settings were refused (" + errorText(-result) + ")";
    seccomp_release(filter);
    return nullptr;
  }
  return filter;
}

// Loads the filter and releases it; empty when it holds.
std::string load(scmp_filter_ctx filter, std::string failure) {
  int result = 0;
  if (failure.empty() && (result = seccomp_load(filter)) != 0)
    failure = "the seccomp filter could not be installed (" + errorText(-result) + ")";
  seccomp_release(filter);
  return failure;
}

// ---- The reader's filter, made ready by the template ----

// Stands for the reader's pid in the filters the template makes: above any pid the kernel gives
// (at most 2^22), and no other number of the rules.
constexpr uint32_t pidToCome = 0x5eed1d5;

using Program = std::vector<sock_filter>;

// The reader's filter for the way its files are confined, as the kernel loads it, its own pid
// left to come: made by libseccomp once in the template, so that a reader only puts its pid in.
std::string makeReaderProgram(Files files, Program& program) {
  std::string failure;
  scmp_filter_ctx filter = newFilter(SCMP_ACT_KILL_PROCESS, failure);
  if (filter == nullptr) return failure;
  std::vector<Rule> rules = readerCalls();
  for (Rule& rule : pathCalls(files)) rules.push_back(std::move(rule));
  // Signals to itself only (abort, raise).
  rules.push_back(allow("tgkill", {SCMP_A0(SCMP_CMP_EQ, pidToCome)}));
  failure = addRules(filter, rules);
  int pipe[2] = {-1, -1};
  if (failure.empty() && pipe2(pipe, O_CLOEXEC) != 0) failure = "no pipe for the filter (" + errorText(errno) + ")";
  int result = 0;
  if (failure.empty() && (result = seccomp_export_bpf(filter, pipe[1])) != 0)
    failure = "the seccomp filter could not be made (" + errorText(-result) + ")";
  seccomp_release(filter);
  if (pipe[1] >= 0) close(pipe[1]);
  std::vector<unsigned char> bytes;
  unsigned char buffer[4096];
  for (ssize_t n; failure.empty() && (n = read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failure = "the seccomp filter could not be read (" + errorText(errno) + ")";
    else bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (pipe[0] >= 0) close(pipe[0]);
  if (failure.empty() && (bytes.empty() || bytes.size() % sizeof(sock_filter) != 0))
    failure = "the seccomp filter came out malformed";
  program.resize(bytes.size() / sizeof(sock_filter));
  if (failure.empty()) std::memcpy(program.data(), bytes.data(), bytes.size());
  return failure;
}

// Puts the reader's pid in its program and loads it; empty when it holds.
std::string loadReaderProgram(Program& program) {
  size_t placed = 0;
  for (sock_filter& instruction : program) {
    if (instruction.code == (BPF_JMP | BPF_JEQ | BPF_K) && instruction.k == pidToCome) {
      instruction.k = static_cast<uint32_t>(getpid());
      ++placed;
    }
  }
  if (placed == 0) return "the seccomp filter has no place for the reader's pid";
  const sock_fprog code{static_cast<unsigned short>(program.size()), program.data()};
  if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &code) != 0)
    return "the seccomp filter could not be installed (" + errorText(errno) + ")";
  return "";
}

// ---- What the template entered ----

// Inherited by the readers it forks.
struct TemplateState {
  bool entered = false;
  bool emptyRoot = false;  // its root is an empty tmpfs; each reader mounts its own in it
  std::string namespaces;  // "user/net/ipc namespaces", what of them holds
  Program readerPrograms[2];  // by Files
};
TemplateState templateState;

// What the reader entered: the size of its tmpfs (0: it has none), and whether Landlock holds.
struct ReaderState {
  uint64_t ownRootBytes = 0;
  bool landlock = false;
};
ReaderState readerState;

std::string heldText(std::initializer_list<std::pair<bool, std::string>> items) {
  std::string held;
  for (const auto& [holding, name] : items) {
    if (holding) append(held, name);
  }
  return held;
}

const std::string emptyRootName = std::string(mechanism::mountNamespace) + " (tmpfs root)";

}  // namespace

bool enterTemplateSandbox(std::string& held, std::string& error) {
  held.clear();
  error.clear();
  if (templateState.entered) {
    error = "the template entered its sandbox already";
    return false;
  }
  templateState.namespaces = enterNamespaces();
  templateState.emptyRoot = enterEmptyRoot();
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    error = "no new privileges could not be set (" + errorText(errno) + ")";
    return false;
  }
  std::string failure;
  for (const Files files : {Files::OwnRoot, Files::None}) {
    if (failure.empty()) failure = makeReaderProgram(files, templateState.readerPrograms[static_cast<int>(files)]);
  }
  scmp_filter_ctx own = failure.empty() ? newFilter(SCMP_ACT_ALLOW, failure) : nullptr;
  if (own != nullptr) failure = load(own, addRules(own, templateRefusals()));
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  templateState.entered = true;
  held = heldText({{true, mechanism::seccomp},
                   {true, mechanism::noNewPrivileges},
                   {templateState.emptyRoot, emptyRootName},
                   {!templateState.namespaces.empty(), templateState.namespaces}});
  return true;
}

bool enterReaderSandbox(std::string& held, std::string& error) {
  held.clear();
  error.clear();
  if (!templateState.entered) {
    error = "the reader was not forked from a template in its sandbox";
    return false;
  }
  pathRefused = 0;
  readerState.ownRootBytes = templateState.emptyRoot ? enterOwnRoot() : 0;
  const bool ownRoot = readerState.ownRootBytes != 0;
  // Landlock holds the reader to its tmpfs, or to no file where it has none.
  int folder = -1;
  if (ownRoot && (folder = open(readerFolder, O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) {
    error = std::string("the private folder ") + readerFolder + " cannot be opened (" + errorText(errno) + ")";
    return false;
  }
  const int abi = landlockAbi();
  const bool landlock = abi > 0 && enterLandlock(abi, folder);
  if (folder >= 0) close(folder);
  readerState.landlock = landlock;
  const Files files = ownRoot ? Files::OwnRoot : Files::None;
  // The template named the folder of a root of the reader's own.
  if (!ownRoot && !nameTemporaryFolder(nullptr)) {
    error = "the private folder could not be named (" + errorText(errno) + ")";
    return false;
  }
  if (!dropCapabilities()) {
    error = "the capabilities could not be dropped (" + errorText(errno) + ")";
    return false;
  }
  if (files != Files::OwnRoot && !trapPathCalls()) {
    error = "the refusal of path calls could not be set (" + errorText(errno) + ")";
    return false;
  }
  error = loadReaderProgram(templateState.readerPrograms[static_cast<int>(files)]);
  if (!error.empty()) return false;
  held = heldText({{true, mechanism::seccomp},
                   {true, mechanism::noNewPrivileges},
                   {landlock, mechanism::landlock},
                   {ownRoot, emptyRootName},
                   {!ownRoot, mechanism::noPathCalls},
                   {!templateState.namespaces.empty(), templateState.namespaces}});
  return true;
}

bool boundTemporaryFiles(uint64_t pictureBytes, uint64_t& space) {
  const rlim_t most = temporaryFileBytes(pictureBytes);
  const rlimit files{most, most};
  space = std::min<uint64_t>(most, readerState.ownRootBytes);
  return setrlimit(RLIMIT_FSIZE, &files) == 0;
}

std::string takePathRefusal() {
  if (pathRefused == 0) return "";
  pathRefused = 0;
  const std::string refused = "the picture needs a temporary file, and the reader may open none: ";
  if (readerState.landlock)
    return refused + "without a mount namespace its files would be on the host's disk, where nothing bounds their space";
  return refused + "neither Landlock nor a mount namespace confines its files";
}

}  // namespace korvImageCpp::readerSandbox
