#include "image/reader/ReaderSandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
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

// A user namespace first: without privileges, the network and IPC ones need its capabilities.
std::string enterNamespaces() {
  const bool user = unshare(CLONE_NEWUSER) == 0;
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

// Restricts the process to the folder (-1: no file at all). Empty when it holds, else why not.
std::string enterLandlock(int abi, int folder) {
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
  if (ruleset < 0) return "its ruleset was refused (" + errorText(errno) + ")";
  std::string failure;
  if (folder >= 0) {
    const PathBeneath rule{(fsReadFile | fsWriteFile | fsReadDir | fsRemoveFile | fsMakeReg |
                            (abi >= 3 ? fsTruncate : 0)),
                           folder};
    if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
      failure = "its rule for the private folder was refused (" + errorText(errno) + ")";
  }
  if (failure.empty() && syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    failure = "it could not be entered (" + errorText(errno) + ")";
  close(ruleset);
  return failure;
}

// ---- Seccomp ----

struct Rule {
  const char* name;
  uint32_t action;
  std::vector<scmp_arg_cmp> conditions;
};

// Everything else raises SIGSYS. Files are opened, written and removed by name: Landlock, not
// this filter, confines the names.
std::vector<Rule> allowedCalls() {
  const auto allow = [](const char* name, std::vector<scmp_arg_cmp> conditions = {}) {
    return Rule{name, SCMP_ACT_ALLOW, std::move(conditions)};
  };
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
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
      // Files: OpenCV's temporary copies of some formats, in the private folder.
      allow("open"), allow("openat"), allow("pread64"), allow("lseek"), allow("fstat"), allow("newfstatat"),
      allow("statx"), allow("unlink"), allow("unlinkat"), allow("ftruncate"), allow("getdents64"),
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
      // Threads of this process, which has one; signals to itself (abort, raise).
      allow("futex"), allow("sched_yield"), allow("sched_getaffinity", {itself}), allow("getpid"), allow("gettid"),
      allow("tgkill", {SCMP_A0(SCMP_CMP_EQ, self)}), allow("rt_sigaction"), allow("rt_sigprocmask"),
      allow("rt_sigreturn"), allow("sigaltstack"), allow("restart_syscall"),
      allow("exit"), allow("exit_group"), allow("getrandom"),
      // The machine's memory size, which glibc's qsort asks for once.
      allow("sysinfo"),
      // glibc tries clone3 first and falls back to clone, which this filter refuses: the same end
      // either way, and clone3's flags cannot be seen by a filter.
      Rule{"clone3", SCMP_ACT_ERRNO(ENOSYS), {}},
  };
}

std::string installFilter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_TRAP);
  if (filter == nullptr) return "no seccomp filter could be made";
  std::string failure;
  // Calls of another architecture's numbering are refused as well; every thread gets the filter.
  int result = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_TRAP);
  if (result == 0) result = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  if (result != 0) failure = "the seccomp filter's settings were refused (" + errorText(-result) + ")";
  for (const Rule& rule : allowedCalls()) {
    if (!failure.empty()) break;
    const int number = seccomp_syscall_resolve_name(rule.name);
    // A call this architecture does not have (open on arm64) needs no rule.
    if (number == __NR_SCMP_ERROR) continue;
    result = seccomp_rule_add_array(filter, rule.action, number, static_cast<unsigned>(rule.conditions.size()),
                                    rule.conditions.data());
    if (result != 0) failure = std::string("the seccomp rule for ") + rule.name + " was refused (" + errorText(-result) + ")";
  }
  if (failure.empty() && (result = seccomp_load(filter)) != 0)
    failure = "the seccomp filter could not be installed (" + errorText(-result) + ")";
  seccomp_release(filter);
  return failure;
}

// What the template entered, inherited by the readers it forks.
struct TemplateState {
  bool entered = false;
  std::string namespaces;
};
TemplateState templateState;

}  // namespace

bool enterTemplateSandbox(std::string& held, std::string& error) {
  held.clear();
  error.clear();
  templateState.namespaces = enterNamespaces();
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    error = "no new privileges could not be set (" + errorText(errno) + ")";
    return false;
  }
  templateState.entered = true;
  held = mechanism::noNewPrivileges;
  if (!templateState.namespaces.empty()) append(held, templateState.namespaces);
  return true;
}

bool enterReaderSandbox(const char* privateFolder, std::string& held, std::string& error) {
  held.clear();
  error.clear();
  if (!templateState.entered) {
    error = "the reader was not forked from a template in its sandbox";
    return false;
  }
  int folder = -1;
  if (privateFolder != nullptr && *privateFolder != '\0') {
    folder = open(privateFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
      error = std::string("the private folder ") + privateFolder + " cannot be opened (" + errorText(errno) + ")";
      return false;
    }
  }
  const int abi = landlockAbi();
  const bool landlock = abi > 0 && enterLandlock(abi, folder).empty();
  if (folder >= 0) close(folder);
  error = installFilter();
  if (!error.empty()) return false;
  held = mechanism::seccomp;
  append(held, mechanism::noNewPrivileges);
  if (landlock) append(held, mechanism::landlock);
  if (!templateState.namespaces.empty()) append(held, templateState.namespaces);
  return true;
}

bool enterSandbox(const char* privateFolder, std::string& held, std::string& error) {
  return enterTemplateSandbox(held, error) && enterReaderSandbox(privateFolder, held, error);
}

std::string takePathRefusal() { return ""; }

}  // namespace korvImageCpp::readerSandbox
