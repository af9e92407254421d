// korvTavroStandInKernel LACKS PROGRAM [ARGUMENT...]: runs the program as on a system that lacks
// what LACKS names (a comma list), through a seccomp filter it installs before the exec:
//   landlock         the landlock_* calls answer ENOSYS, as on a kernel without Landlock;
//   user-namespace   a new user namespace is refused (EPERM), as where the system allows none;
//   mount-namespace  a new mount namespace is refused (EPERM), as for a user without the right.
// clone3, whose flags a filter cannot see, answers ENOSYS, and glibc falls back to clone.
// Exit status 2 on a usage error, 3 when the filter cannot be installed.
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Refusal {
  const char* name;
  int error;
  std::vector<scmp_arg_cmp> conditions;
};

bool add(scmp_filter_ctx filter, const Refusal& refusal) {
  return seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(refusal.error), seccomp_syscall_resolve_name(refusal.name),
                                static_cast<unsigned>(refusal.conditions.size()), refusal.conditions.data()) == 0;
}

std::vector<Refusal> refusalsOf(const std::string& lack) {
  const auto newNamespace = [](const char* call, unsigned argument, scmp_datum_t flag) {
    return Refusal{call, EPERM, {scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, flag, flag}}};
  };
  if (lack == "landlock")
    return {{"landlock_create_ruleset", ENOSYS, {}}, {"landlock_add_rule", ENOSYS, {}},
            {"landlock_restrict_self", ENOSYS, {}}};
  if (lack == "user-namespace")
    return {newNamespace("unshare", 0, CLONE_NEWUSER), newNamespace("clone", 0, CLONE_NEWUSER)};
  if (lack == "mount-namespace")
    return {newNamespace("unshare", 0, CLONE_NEWNS), newNamespace("clone", 0, CLONE_NEWNS)};
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: korvTavroStandInKernel LACKS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  bool ok = filter != nullptr && add(filter, {"clone3", ENOSYS, {}});
  const std::string lacks = argv[1];
  for (size_t start = 0; ok && start <= lacks.size();) {
    const size_t end = std::min(lacks.find(',', start), lacks.size());
    const std::vector<Refusal> refusals = refusalsOf(lacks.substr(start, end - start));
    if (refusals.empty()) {
      std::fprintf(stderr, "korvTavroStandInKernel: no lack named %s\n", lacks.substr(start, end - start).c_str());
      return 2;
    }
    for (const Refusal& refusal : refusals) ok = ok && add(filter, refusal);
    start = end + 1;
  }
  ok = ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && seccomp_load(filter) == 0;
  if (filter != nullptr) seccomp_release(filter);
  if (!ok) {
    std::fprintf(stderr, "korvTavroStandInKernel: the filter could not be installed\n");
    return 3;
  }
  execv(argv[2], argv + 2);
  std::fprintf(stderr, "korvTavroStandInKernel: %s cannot be run (%s)\n", argv[2], std::strerror(errno));
  return 3;
}
