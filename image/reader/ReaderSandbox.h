// The picture reader's sandbox, entered once its libraries are loaded and a first picture is
// decoded, before it reads any caller's picture. What it holds, strongest first:
// - a seccomp filter that refuses every system call but those decoding and answering need
//   (memory, its channel and the files it opens, time and resources of its own, signals to
//   itself): no socket, no exec, no new process or thread, no ptrace, no signal to another
//   process. A refused call raises SIGSYS, which ends the reader;
// - no new privileges (nothing it could exec would gain any);
// - Landlock, where the kernel has it: no file system but the private folder, no TCP, no signal
//   or abstract socket outside its own domain;
// - new user, network and IPC namespaces, where the system allows them.
// Seccomp and no new privileges are required; the others are taken where they hold.
#pragma once

#include <string>

namespace korvImageCpp::readerSandbox {

// The environment variable naming the reader's private folder (OpenCV's temporary files go there).
constexpr const char* privateFolderVariable = "OPENCV_TEMP_PATH";

// Enters the sandbox for good. privateFolder is the only folder left reachable (null or empty: no
// file at all). True with held naming what holds ("seccomp, no-new-privileges, landlock, user/net/ipc
// namespaces"); false with error when the private folder, no new privileges or the seccomp filter
// cannot be had: the process must then read nothing.
bool enterSandbox(const char* privateFolder, std::string& held, std::string& error);

}  // namespace korvImageCpp::readerSandbox
