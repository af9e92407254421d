// Runs the built program as a child process in a scratch folder, and builds the seals it verifies.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "iso22376/Base64.h"
#include "iso22376/Utils.h"

extern char** environ;

namespace korvTest {

inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A new empty folder, removed with everything in it when the object goes.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korv-cli-XXXXXX").string();
    if (mkdtemp(&pattern[0]) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // The names in the folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path path_;
};

struct Run {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when the program did not exit normally
};

// Runs the program in folder with the arguments; argv[0] is the program's plain name so that
// the help text does not depend on the build tree.
inline Run runProgram(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
  Run run;
  const std::string outPath = (folder / ".stdout").string();
  const std::string errPath = (folder / ".stderr").string();
  const std::string dir = folder.path().string();
  std::vector<char*> argv;
  std::string name = "korvTavroVerifCLI";
  argv.push_back(name.data());
  std::vector<std::string> copies(arguments);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, KORV_CLI_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  run.out = readAll(outPath);
  run.err = readAll(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

// ---- Seals: marker 0xDE, an ISO 22376 header of agency "FRA" for manifest 00C0DE sealed on
// 2023-09-12T06:06:56, the MessagePack payload {country: "FR", scores: [1, 2, 3]} and a dummy
// signature.

inline int c40Value(char c) {
  if (c == ' ') return 3;
  if (c >= '0' && c <= '9') return c - '0' + 4;
  return c - 'A' + 14;
}

// Hexadecimal text of the C40 pair holding three basic-set characters.
inline std::string c40(const char* three) {
  const int v = 1600 * c40Value(three[0]) + 40 * c40Value(three[1]) + c40Value(three[2]) + 1;
  std::string out;
  Iso22376::format(out, "%04X", v);
  return out;
}

inline std::string sealBytes() {
  const std::string hex = "DE03" + c40("FRA") + c40("FR0") + c40("1AB") + c40("CDX") +
                          "00C0DE" "65000000" "0007" "A24652" "93010203";
  std::vector<unsigned char> bytes;
  Iso22376::hexstr_to_bytes(hex.c_str(), bytes);
  bytes.insert(bytes.end(), 64, 0x5A);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  base64_encode(bytes.data(), bytes.size(), &text[0], text.size());
  text.pop_back();
  return text;
}

}  // namespace korvTest
