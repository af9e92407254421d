// Processes as /proc shows them, for the tests that watch readers come and go.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace testprocesses {
// Each test file has its own copy.
namespace {

// The state letter of a process ('R', 'S', 'T', 'Z', ...), '\0' once it is gone. Read after the
// last ')': the name before it may hold anything.
inline char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '\0';
  const size_t name = line.rfind(')');
  return name == std::string::npos || name + 2 >= line.size() ? '\0' : line[name + 2];
}

// The children of a process, those of each of its threads; none once it is gone.
inline std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream listed(task.path() / "children");
    for (pid_t child; listed >> child;) children.push_back(child);
  }
  return children;
}

// Waits until the processes listed come out the same twice 100 ms apart (at most 10 s): a pool
// that forked its next reader and ended its last. A fork made then finds no thread of the pool at
// work, so no lock held, the sanitizers' allocator's included, stays held in the child.
template <typename List>
std::vector<pid_t> settled(List list) {
  std::vector<pid_t> before = list();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<pid_t> now = list();
    if (now == before) break;
    before = now;
  }
  return before;
}

}  // namespace
}  // namespace testprocesses
