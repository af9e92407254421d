// The picture reader's sandbox, entered once its libraries are loaded and a first picture is
// decoded, before it reads any caller's picture. What it holds, strongest first:
// - a seccomp filter that refuses every system call but those decoding and answering need
//   (memory, its channel and the files of its private folder, time and resources of its own,
//   signals to itself): no socket, no exec, no new process or thread, no ptrace, no signal to
//   another process. A refused call kills the reader (SIGSYS), whatever handler it installed;
// - no new privileges (nothing it could exec would gain any);
// - its files: a mount namespace whose root is an empty read-only tmpfs holding a tmpfs of its own
//   (/reader) of one file at most, where the system allows one (as root, or in a user namespace):
//   no path of the host or of another reader exists for it, and what it writes counts within its
//   memory ceiling (boundTemporaryFiles). Landlock beside it where the kernel has it. Without such
//   a tmpfs, its files could only be on the host's disk, where nothing bounds how many it makes:
//   the filter refuses every call that names a path (Landlock, where the kernel has it, holding
//   the reader to no file beside it), and the reader opens no file at all;
// - new user, network and IPC namespaces, where the system allows them; no capability left.
// Seccomp and no new privileges are required; the others are taken where they hold.
//
// A warm template forks one reader per picture: it enters what every reader inherits once
// (enterTemplateSandbox), and each reader enters the rest before it is handed its picture
// (enterReaderSandbox). A reader on its own enters both, one after the other, in one process.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvImageCpp::readerSandbox {

// The environment variables naming the folder of the reader's own tmpfs: OpenCV's temporary files
// go to the first, other libraries' to the second.
constexpr const char* privateFolderVariable = "OPENCV_TEMP_PATH";
constexpr const char* temporaryFolderVariable = "TMPDIR";

// The words of the held text, a comma list of what holds (e.g. "seccomp, no-new-privileges,
// landlock, mount namespace (tmpfs root), user/net/ipc namespaces"). A mechanism missing is absent.
namespace mechanism {
constexpr const char* seccomp = "seccomp";
constexpr const char* noNewPrivileges = "no-new-privileges";
constexpr const char* landlock = "landlock";
constexpr const char* mountNamespace = "mount namespace";
constexpr const char* userNamespace = "user namespace";
constexpr const char* netNamespace = "net namespace";
constexpr const char* ipcNamespace = "ipc namespace";
// No tmpfs of its own (no mount namespace): the filter refuses every call that names a path.
constexpr const char* noPathCalls = "no path calls";
}  // namespace mechanism

// Whether the held text names the mechanism: an item equal to it, or to it followed by a remark in
// parentheses ("mount namespace (tmpfs root)"); "user/net/ipc namespaces" names the three namespaces.
inline bool holds(std::string_view held, std::string_view name) {
  constexpr std::string_view separator = ", ";
  constexpr std::string_view namespaces = " namespaces";
  constexpr std::string_view single = " namespace";
  while (!held.empty()) {
    const size_t end = std::min(held.find(separator), held.size());
    std::string_view item = held.substr(0, end);
    held.remove_prefix(std::min(end + separator.size(), held.size()));
    if (const size_t remark = item.find(" ("); remark != std::string_view::npos) item = item.substr(0, remark);
    if (item == name) return true;
    if (item.size() > namespaces.size() && item.substr(item.size() - namespaces.size()) == namespaces &&
        name.size() > single.size() && name.substr(name.size() - single.size()) == single) {
      std::string_view kinds = item.substr(0, item.size() - namespaces.size());
      const std::string_view kind = name.substr(0, name.size() - single.size());
      while (!kinds.empty()) {
        const size_t slash = std::min(kinds.find('/'), kinds.size());
        if (kinds.substr(0, slash) == kind) return true;
        kinds.remove_prefix(std::min(slash + 1, kinds.size()));
      }
    }
  }
  return false;
}

// What confines the reach of a reader taken over by its picture beyond the filter: seccomp and no
// new privileges hold wherever a reader reads, these only where the system allows them.
constexpr const char* confinements[] = {mechanism::landlock, mechanism::mountNamespace, mechanism::userNamespace};

// The confinements the held text does not name, as a comma list; empty when they all hold.
inline std::string missingConfinements(std::string_view held) {
  std::string missing;
  for (const char* name : confinements) {
    if (!holds(held, name)) missing += std::string(missing.empty() ? "" : ", ") + name;
  }
  return missing;
}

// What the held text leaves a reader taken over by its picture able to reach beyond its channel,
// in a sentence, when any of the confinements is missing; empty when they all hold.
inline std::string leftReachable(std::string_view held) {
  const bool landlock = holds(held, mechanism::landlock);
  const bool mount = holds(held, mechanism::mountNamespace);
  std::string left;
  if (mount && !landlock)
    left = "no path of the host (its root is its own tmpfs); sockets and signals to other processes are refused "
           "by the filter alone";
  else if (!mount)
    left = "no file (every path call is refused), so the formats read through a temporary file are not read";
  if (!holds(held, mechanism::userNamespace))
    left += std::string(left.empty() ? "" : "; ") +
            "its user is the host's own, so only the filter keeps it from signalling or tracing the host's processes";
  return left;
}

// In the template, once, after its warm-up and before its first fork (single-threaded): the
// user, network and IPC namespaces where allowed, a mount namespace whose root is an empty tmpfs
// where allowed (no path of the host is left to the template either; privateFolderVariable and
// temporaryFolderVariable then name the readers' folder in it), no new privileges, and a
// filter of the template's own that lets it fork readers but never exec, make a socket other than
// a pair, trace or reach another process's memory. The readers' filter is made ready to load.
// True with held naming what the template holds; false with error (the template must then fork
// no reader).
bool enterTemplateSandbox(std::string& held, std::string& error);

// In each reader forked from the template (single-threaded), before it reads anything of a
// caller's: its file confinement (a tmpfs of its own in a mount namespace of its own, where the
// template's root is its empty one; else every path call refused, Landlock beside it where the
// kernel has it), no capability left, and the reader's filter. Sets privateFolderVariable and
// temporaryFolderVariable to its tmpfs as seen from inside (unset where it has none). Where it has
// no tmpfs, a handler of its own answers SIGSYS (the refused path calls): the reader must not
// replace it. True with held naming what holds (the text of the reader's Ready); false with error
// when the filter or the tmpfs's folder cannot be had: the reader must read nothing. Costs a few
// milliseconds (the kernel loading the filter most): a reader forked ahead of need enters it
// before its picture is at hand.
bool enterReaderSandbox(std::string& held, std::string& error);

// The most a file of a reader may hold, for a picture of so many bytes: OpenCV writes the bytes
// it is given as they are to its temporary file, and a few pages more leave room for the end of
// the last one.
constexpr uint64_t temporaryFileBytes(uint64_t pictureBytes) { return pictureBytes + 4 * 4096; }

// Once the picture is at hand, before it is decoded: no file of the reader may grow past
// temporaryFileBytes (RLIMIT_FSIZE, soft and hard; a write past it ends the reader by SIGXFSZ),
// and space is what its files may hold in all (its tmpfs holds one; 0 where it may make none),
// by which the caller lowers its memory ceiling so that its heap and its files stay within it.
// False when the limit cannot be set: the reader must read nothing.
bool boundTemporaryFiles(uint64_t pictureBytes, uint64_t& space);

// The reason a picture was not read when the filter refused a call that named a path since the
// last call (the reader has no tmpfs of its own, so a format read through a temporary file cannot
// be read); empty otherwise. Clears what it tells.
std::string takePathRefusal();

}  // namespace korvImageCpp::readerSandbox
