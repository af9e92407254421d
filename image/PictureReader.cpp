#include "image/PictureReader.h"

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "image/BarcodeReading.h"
#include "image/ReaderProtocol.h"
#include "iso22376/ConsoleText.h"

namespace korvImageCpp {

namespace protocol = readerProtocol;

namespace {

const char* const limitsVariable = "KORVTAVRO_READER_LIMITS";
const char* const readerVariable = "KORVTAVRO_READER";

// What the caller reads of a reader's standard error per picture, the lines it shows of it and
// the longest line shown; past the first, it drains at most one more pipe's worth and says how
// much it dropped.
constexpr size_t maxErrorBytes = 64 * 1024;
constexpr size_t maxErrorLines = 64;
constexpr size_t maxErrorLine = 512;
constexpr size_t maxDrainedBytes = 1024 * 1024;

// How long an idle reader may take to answer that it is alive before it is replaced, and how long
// it may be idle before it is asked.
constexpr auto pingBound = std::chrono::milliseconds(300);
constexpr auto pingAfter = std::chrono::seconds(1);

template <typename Call>
auto retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // close() is not retried on EINTR: Linux has released the descriptor either way.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

std::string errorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

std::string signalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// ---- Where the reader program is ----

// The object (main program or shared library) whose mapping holds an address.
struct MappingQuery {
  uintptr_t address = 0;
  bool found = false;
  std::string name;  // empty for the main program
};

int findMapping(dl_phdr_info* info, size_t, void* data) {
  auto* query = static_cast<MappingQuery*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (query->address >= start && query->address < start + segment.p_memsz) {
      query->found = true;
      query->name = info->dlpi_name != nullptr ? info->dlpi_name : "";
      return 1;
    }
  }
  return 0;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct ReaderProgram {
  std::string path;
  std::string error;
};

// KORVTAVRO_READER, else the installed place relative to this code's own file: a program that
// links the library statically is named by /proc/self/exe (its mapping has no name), the shared
// library by its mapping's path.
ReaderProgram findReaderProgram() {
  ReaderProgram program;
  if (const char* set = std::getenv(readerVariable); set != nullptr && *set != '\0') {
    program.path = set;
    return program;
  }
  MappingQuery query;
  query.address = reinterpret_cast<uintptr_t>(&findMapping);
  dl_iterate_phdr(findMapping, &query);
  const bool library = query.found && !query.name.empty();
  const std::string self = library ? query.name : "/proc/self/exe";
  char resolved[PATH_MAX];
  if (realpath(self.c_str(), resolved) == nullptr) {
    program.error = "the place of " + self + " cannot be read (" + errorText(errno) + ")";
    return program;
  }
  program.path = folderOf(resolved) + "/" + (library ? KORV_READER_FROM_LIBRARY : KORV_READER_FROM_PROGRAM);
  return program;
}

// Never destroyed: a caller may still be reading while the process exits.
const ReaderProgram& readerProgram() {
  static const ReaderProgram& program = *new ReaderProgram(findReaderProgram());
  return program;
}

// ---- One reader process ----

int usableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// A descriptor above the three standard ones and the channel's place in the reader, so that the
// file actions never move one descriptor onto another they still need.
Descriptor above(Descriptor fd) {
  if (fd.get() > protocol::channelDescriptor) return fd;
  return Descriptor(fcntl(fd.get(), F_DUPFD_CLOEXEC, protocol::channelDescriptor + 1));
}

using Clock = std::chrono::steady_clock;

// How long a reader killed with SIGKILL may take to be gone before it is waited for no more.
constexpr auto killGrace = std::chrono::seconds(2);

// Waits until a descriptor is readable or the deadline passes; true when readable.
bool readableBy(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// A process's state letter and its CPU time in seconds, from /proc; false when it is gone.
bool processState(pid_t pid, char& state, double& cpuSeconds) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const Descriptor file(open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  char text[1024];
  const ssize_t n = retried([&] { return read(file.get(), text, sizeof text - 1); });
  if (n <= 0) return false;
  text[n] = '\0';
  // After the name in parentheses (which may hold anything): state, then utime and stime as the
  // 12th and 13th fields after it.
  const char* rest = std::strrchr(text, ')');
  if (rest == nullptr) return false;
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (std::sscanf(rest + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &state, &user, &system) != 3)
    return false;
  cpuSeconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  return true;
}

class Reader {
 public:
  Reader(pid_t pid, Descriptor process, Descriptor channel, Descriptor errors, std::string folder)
      : pid_(pid),
        process_(std::move(process)),
        channel_(std::move(channel)),
        errors_(std::move(errors)),
        folder_(std::move(folder)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { end(); }

  int channel() const { return channel_.get(); }
  int errors() const { return errors_.get(); }
  pid_t pid() const { return pid_; }
  // When it was last given back idle.
  Clock::time_point idleSince() const { return idleSince_; }
  void noteIdle() { idleSince_ = Clock::now(); }

  // An idle reader writes nothing: anything to read, or the end, means it died.
  bool alive() const {
    pollfd p{channel_.get(), POLLIN, 0};
    return retried([&] { return poll(&p, 1, 0); }) == 0;
  }

  // Its process group is killed, unless it was waited for already. Safe beside the thread that
  // owns the reader: at exit, the pool ends busy readers too.
  void kill() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reaped_) killpg(pid_, SIGKILL);
  }

  // Its wait status once it ended (-1 when it cannot be had: the host reaps children). Waits
  // until the deadline at most; past it (late), its process group is killed first.
  int waitForEnd(Clock::time_point deadline, bool& late) {
    late = !exitedBy(deadline);
    if (late) {
      kill();
      exitedBy(Clock::now() + killGrace);
    }
    return reap();
  }

  // Killed with everything it started, waited for, and its folder removed; its descriptors stay
  // (the pool ends busy readers this way at exit, beside the threads that use them).
  void finish() {
    kill();
    exitedBy(Clock::now() + killGrace);
    reap();
    removeFolder();
  }

  void end() {
    channel_.reset();
    errors_.reset();
    finish();
    process_.reset();
  }

  // The CPU time it used in all, once waited for.
  double cpuSeconds() const { return cpuSeconds_; }

  // In a child of fork(): the descriptors go; the parent's process and folder are left alone.
  void abandon() {
    channel_.reset();
    errors_.reset();
    process_.reset();
    reaped_ = true;
    folder_.clear();
  }

  // Reads what waits on the reader's standard error, showing its complete lines, up to what a
  // picture may write; false once the reader closed it or wrote that much (it is watched no
  // more: a reader that writes on blocks, and the deadline ends it).
  bool takeErrors() {
    char buffer[4096];
    while (errorBytes_ < maxErrorBytes) {
      const size_t most = std::min(sizeof buffer, maxErrorBytes - errorBytes_);
      const ssize_t n = retried([&] { return read(errors_.get(), buffer, most); });
      if (n == 0) return false;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      errorBytes_ += static_cast<size_t>(n);
      pending_.append(buffer, static_cast<size_t>(n));
      size_t start = 0;
      for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
        showLine(pending_.substr(start, end - start));
      pending_.erase(0, start);
    }
    return false;
  }

  // At the end of a picture: the rest of its last line, and what is left in the pipe counted
  // and dropped in one line.
  void endErrors() {
    takeErrors();
    if (!pending_.empty()) showLine(pending_);
    char buffer[4096];
    for (size_t drained = 0; drained < maxDrainedBytes;) {
      const ssize_t n = retried([&] { return read(errors_.get(), buffer, sizeof buffer); });
      if (n <= 0) break;
      drained += static_cast<size_t>(n);
      droppedBytes_ += static_cast<size_t>(n);
    }
    if (droppedBytes_ > 0) {
      const std::string text = "Picture reader: (" + std::to_string(droppedBytes_) + " more bytes not shown)\n";
      fwrite(text.data(), 1, text.size(), stderr);
    }
    pending_.clear();
    errorBytes_ = 0;
    droppedBytes_ = 0;
    shownLines_ = 0;
  }

  // The last line it wrote (escaped), for a reader that ended before it could read a picture.
  const std::string& lastLine() const { return lastLine_; }

 private:
  // Polls its pidfd: true once the process ended.
  bool exitedBy(Clock::time_point deadline) {
    if (reaped_ || process_.get() < 0) return true;
    return readableBy(process_.get(), deadline);
  }

  int reap() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reaped_) return status_;
    // What it started goes with it; its id stays its own until it is waited for.
    killpg(pid_, SIGKILL);
    int status = 0;
    rusage usage{};
    // Without a pidfd (an old kernel) the end was not watched: waited for here, killed as it is.
    const int options = process_.get() >= 0 ? WNOHANG : 0;
    const pid_t waited = retried([&] { return wait4(pid_, &status, options, &usage); });
    if (waited == 0) return -1;  // not gone within the grace (killed): not waited for
    status_ = waited > 0 ? status : -1;
    cpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    reaped_ = true;
    return status_;
  }

  void removeFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }

  void showLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t\r\f\v") == std::string::npos) return;
    if (shownLines_ >= maxErrorLines) {
      droppedBytes_ += line.size() + 1;
      return;
    }
    ++shownLines_;
    if (line.size() > maxErrorLine) line = line.substr(0, maxErrorLine) + "...";
    lastLine_ = Iso22376::consoleText(line);
    const std::string text = "Picture reader: " + lastLine_ + "\n";
    fwrite(text.data(), 1, text.size(), stderr);
  }

  std::mutex mutex_;  // the process's state, between its owner and the pool's end at exit
  const pid_t pid_;
  Descriptor process_;  // its pidfd: waited on with a deadline, never reused for another process
  Descriptor channel_;
  Descriptor errors_;
  std::string folder_;
  std::atomic<bool> reaped_{false};
  int status_ = -1;
  double cpuSeconds_ = 0;
  Clock::time_point idleSince_ = Clock::now();
  std::string pending_;
  std::string lastLine_;
  size_t errorBytes_ = 0;
  size_t droppedBytes_ = 0;
  size_t shownLines_ = 0;
};

// Each reader's own temporary folder is made under $TMPDIR, else /tmp.
std::string temporaryBase() {
  const char* set = std::getenv("TMPDIR");
  return set != nullptr && set[0] == '/' ? set : "/tmp";
}

// What a reader gets of the caller's environment besides its folder: the library path by which
// the caller found its libraries. LD_PRELOAD and the caller's OPENCV_* never reach the decoders.
const std::string& libraryPath() {
  static const std::string& path = *new std::string([] {
    const char* set = std::getenv("LD_LIBRARY_PATH");
    return set != nullptr ? std::string("LD_LIBRARY_PATH=") + set : std::string();
  }());
  return path;
}

class ReaderPool;

struct Started {
  std::unique_ptr<Reader> reader;
  std::string error;
};

// Made and started under the lock the fork handler takes, and registered with the pool before
// it is let go: a child of fork() never holds a reader's end it does not know of.
std::mutex& spawnMutex() {
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}

Started startReader(const ReaderLimits& limits, ReaderPool& pool);

// ---- The pool ----

class ReaderPool {
 public:
  explicit ReaderPool(int most) : most_(most) {}

  // A reader for one picture; waits while as many as allowed are busy, in the order callers came.
  std::unique_ptr<Reader> acquire(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    free_.wait(lock, [&] { return closed_ || (ticket == serving_ && (!idle_.empty() || running_ < most_)); });
    if (closed_) {
      error = "the process is ending";
      return nullptr;
    }
    ++serving_;
    std::unique_ptr<Reader> reader;
    if (!idle_.empty()) {
      reader = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++running_;
    }
    lock.unlock();
    free_.notify_all();
    if (reader != nullptr && fit(*reader)) return reader;
    if (reader != nullptr) retire(std::move(reader));
    return replacement(error);
  }

  // A reader that died, or whose answer cannot be trusted, is ended; its slot is taken by a new one.
  std::unique_ptr<Reader> replace(std::unique_ptr<Reader> reader, std::string& error) {
    retire(std::move(reader));
    return replacement(error);
  }

  // Gives back a reader fit for the next picture, or null after retiring one.
  void release(std::unique_ptr<Reader> reader) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (reader != nullptr && !closed_) {
      reader->noteIdle();
      idle_.push_back(std::move(reader));
    } else {
      --running_;
      lock.unlock();
      retire(std::move(reader));
      lock.lock();
    }
    lock.unlock();
    free_.notify_all();
  }

  void retire(std::unique_ptr<Reader> reader) {
    if (reader == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all_.erase(reader.get());
    }
    reader.reset();
  }

  // A reader just started joins the pool, unless the process is ending.
  bool enroll(Reader* reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    all_.insert(reader);
    return true;
  }

  // At exit or unload: every reader ends, the busy ones too (their callers get the reason when
  // they look); the pool itself stays, so that a caller still reading finds it.
  bool closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

  void close() {
    std::vector<std::unique_ptr<Reader>> idle;
    // After any reader being started joined: none starts after.
    std::lock_guard<std::mutex> spawning(spawnMutex());
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    idle.swap(idle_);
    running_ -= static_cast<int>(idle.size());
    for (const auto& reader : idle) all_.erase(reader.get());
    free_.notify_all();
    for (Reader* reader : all_) reader->kill();
    for (const auto& reader : idle) reader->kill();
    // Under the lock: a busy reader is destroyed only once it left all_.
    for (Reader* reader : all_) reader->finish();
    idle.clear();
  }

  void lockForFork() {
    spawnMutex().lock();
    mutex_.lock();
  }
  void unlockAfterFork() {
    mutex_.unlock();
    spawnMutex().unlock();
  }
  // The child's copy: every reader's descriptors close; the parent's processes are left alone.
  void abandonInChild() {
    for (Reader* reader : all_) reader->abandon();
    // Abandoned above; kept, never destroyed here, where a lock a parent's thread held stays held.
    abandoned_.swap(idle_);
    all_.clear();
    closed_ = true;
    mutex_.unlock();
    spawnMutex().unlock();
  }

 private:
  std::unique_ptr<Reader> replacement(std::string& error) {
    Started started = startReader(readerLimits(), *this);
    if (started.reader == nullptr) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        error = started.error;
        --running_;
      }
      free_.notify_all();
      return nullptr;
    }
    return std::move(started.reader);
  }

  // An idle reader gets a picture only when it is alive and not stopped, has CPU time left under
  // the caller's limit, and answers at once: asked when it was idle a while or is not waiting for
  // its channel (a reader given back a moment ago and asleep there costs the next picture no
  // round trip).
  static bool fit(Reader& reader) {
    if (!reader.alive()) return false;
    char state = '?';
    double cpuSeconds = 0;
    if (!processState(reader.pid(), state, cpuSeconds) || state == 'T' || state == 't' || state == 'Z') return false;
    const ReaderLimits& limits = readerLimits();
    if (limits.hostCpuSeconds > 0 && cpuSeconds > static_cast<double>(limits.hostCpuSeconds - limits.cpuSeconds))
      return false;
    return (state == 'S' && Clock::now() - reader.idleSince() < pingAfter) || answersPing(reader);
  }

  static bool answersPing(Reader& reader) {
    const unsigned char ping[5] = {1, 0, 0, 0, protocol::pingKind};
    if (retried([&] { return send(reader.channel(), ping, sizeof ping, MSG_NOSIGNAL | MSG_DONTWAIT); }) !=
        static_cast<ssize_t>(sizeof ping))
      return false;
    const unsigned char alive[5] = {1, 0, 0, 0, static_cast<unsigned char>(protocol::AnswerKind::Alive)};
    unsigned char got[sizeof alive];
    const auto deadline = Clock::now() + pingBound;
    for (size_t have = 0; have < sizeof got;) {
      if (!readableBy(reader.channel(), deadline)) return false;
      const ssize_t n = retried([&] { return recv(reader.channel(), got + have, sizeof got - have, MSG_DONTWAIT); });
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      have += static_cast<size_t>(n);
    }
    return std::memcmp(got, alive, sizeof alive) == 0;
  }

  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Reader>> idle_;
  std::set<Reader*> all_;  // idle and busy, for the child of a fork and the end at exit
  std::vector<std::unique_ptr<Reader>> abandoned_;  // in a child of fork(): the parent's idle readers
  int running_ = 0;        // readers idle, busy or being started
  uint64_t nextTicket_ = 0;
  uint64_t serving_ = 0;
  const int most_;
  bool closed_ = false;
};

// Makes its folder, channel and pipe and spawns it, all under the spawn lock, and enrolls it.
Started spawnReader(const ReaderLimits& limits, ReaderPool& pool) {
  Started started;
  const ReaderProgram& program = readerProgram();
  if (program.path.empty()) {
    started.error = "no picture reader can be looked for: " + program.error;
    return started;
  }
  // Its folder's name, made below; the environment refers to it.
  std::string folder = temporaryBase() + "/korvTavro-reader.XXXXXX";
  std::string megabytes = std::to_string(limits.megabytes);
  std::string cpuSeconds = std::to_string(limits.cpuSeconds);
  std::string path = program.path;
  char name[] = "korvTavroPictureReader";
  char* arguments[] = {name, megabytes.data(), cpuSeconds.data(), nullptr};
  // A fixed environment: the library path as the caller has it, the reader's own folder (OpenCV
  // writes some formats to a file there before decoding), nothing else of the caller's.
  std::string locale = "LC_ALL=C";
  std::string openCvFolder;
  std::string temporary;
  std::string libraries = libraryPath();

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  // A group of its own: the terminal's ^C reaches the caller, which decides, and whatever the
  // reader starts is killed with it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // Nothing starts once the pool closed at exit: it ends every reader made before.
  std::lock_guard<std::mutex> spawning(spawnMutex());
  if (pool.closed()) {
    posix_spawnattr_destroy(&attributes);
    started.error = "the process is ending";
    return started;
  }
  if (mkdtemp(folder.data()) == nullptr) {
    posix_spawnattr_destroy(&attributes);
    started.error = "no private folder for a picture reader in " + temporaryBase() + " (" + errorText(errno) + ")";
    return started;
  }
  // Removed again unless a reader takes it over.
  std::unique_ptr<std::string, void (*)(std::string*)> folderGuard(&folder, [](std::string* path) {
    std::error_code ignored;
    std::filesystem::remove_all(*path, ignored);
  });
  openCvFolder = "OPENCV_TEMP_PATH=" + folder;
  temporary = "TMPDIR=" + folder;
  std::vector<char*> environment{locale.data(), openCvFolder.data(), temporary.data()};
  if (!libraries.empty()) environment.push_back(libraries.data());
  environment.push_back(nullptr);
  int pair[2];
  int pipeEnds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    started.error = "no channel to a picture reader (" + errorText(errno) + ")";
    posix_spawnattr_destroy(&attributes);
    return started;
  }
  Descriptor channel(pair[0]);
  Descriptor readerChannel = above(Descriptor(pair[1]));
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    started.error = "no pipe for a picture reader (" + errorText(errno) + ")";
    posix_spawnattr_destroy(&attributes);
    return started;
  }
  Descriptor errors(pipeEnds[0]);
  Descriptor readerErrors = above(Descriptor(pipeEnds[1]));
  // The reader's end blocks when the pipe is full: it waits for the caller to read.
  fcntl(readerErrors.get(), F_SETFL, 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, readerErrors.get(), 2);
  posix_spawn_file_actions_adddup2(&actions, readerChannel.get(), protocol::channelDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, protocol::channelDescriptor + 1);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    started.error = "the picture reader " + path + " could not be started (" + errorText(failed) + ")";
    return started;
  }
  // Not yet waited for, so its id is its own: the pidfd names this process only.
  Descriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (process.get() >= 0) fcntl(process.get(), F_SETFD, FD_CLOEXEC);
  folderGuard.release();
  started.reader = std::make_unique<Reader>(pid, std::move(process), std::move(channel), std::move(errors), folder);
  if (!pool.enroll(started.reader.get())) {
    started.reader.reset();
    started.error = "the process is ending";
  }
  return started;
}

std::string awaitReady(Reader& reader, const ReaderLimits& limits);

// A new reader for the pool, once it said it is ready in its sandbox. Only its spawn holds the
// spawn lock: a wait on the reader never does.
Started startReader(const ReaderLimits& limits, ReaderPool& pool) {
  Started started = spawnReader(limits, pool);
  if (started.reader == nullptr) return started;
  started.error = awaitReady(*started.reader, limits);
  // One that is not ready leaves the pool, killed, waited for and its folder removed.
  if (!started.error.empty()) pool.retire(std::move(started.reader));
  return started;
}

// The pool is never freed: a caller still reading while the process exits finds it, closed. Its
// readers end when the process exits or the library unloads. After fork() the child gets a new
// pool; the old one stays reachable, unused.
struct PoolHolder {
  ReaderPool* pool = nullptr;
  std::vector<ReaderPool*> pools;  // every pool this process had, kept

  PoolHolder() {
    renew();
    pthread_atfork([] { holder().pool->lockForFork(); }, [] { holder().pool->unlockAfterFork(); },
                   [] {
                     holder().pool->abandonInChild();
                     holder().renew();
                   });
  }

  void renew() {
    pool = new ReaderPool(std::min(readerLimits().readers, usableCpus()));
    pools.push_back(pool);
  }

  // Ends every reader at exit or unload (a static object's destructor runs at both).
  struct Closer {
    ~Closer() { holder().pool->close(); }
  };

  static PoolHolder& holder() {
    static PoolHolder& instance = *new PoolHolder;
    static Closer closer;
    return instance;
  }
};

// ---- One picture ----

// The picture in a sealed memfd: the reader maps it and can change nothing.
Descriptor pictureFile(const unsigned char* data, size_t size, std::string& error) {
  Descriptor file(memfd_create("korvTavro-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (file.get() < 0) {
    error = "no memory file for the picture (" + errorText(errno) + ")";
    return file;
  }
  for (size_t done = 0; done < size;) {
    const ssize_t n = retried([&] { return write(file.get(), data + done, size - done); });
    if (n <= 0) {
      error = "the picture could not be handed over (" + errorText(errno) + ")";
      return Descriptor();
    }
    done += static_cast<size_t>(n);
  }
  if (fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    error = "the picture could not be sealed (" + errorText(errno) + ")";
    return Descriptor();
  }
  return file;
}

// 0, or the error that kept the request from the reader.
int sendRequest(const Reader& reader, int picture, size_t size) {
  const ssize_t sent = retried([&] { return protocol::sendRequest(reader.channel(), picture, size); });
  if (sent == static_cast<ssize_t>(4 + protocol::requestBytes)) return 0;
  return sent < 0 ? errno : EPIPE;
}

enum class Wait { Answered, Ended, TimedOut, Malformed };

// Waits for the answer until the deadline, showing what the reader writes meanwhile.
Wait awaitAnswer(Reader& reader, std::chrono::steady_clock::time_point deadline, std::vector<unsigned char>& answer) {
  std::vector<unsigned char> received;
  size_t expected = 0;
  bool errorsOpen = true;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Wait::TimedOut;
    // A closed standard error is watched no more (poll ignores a negative descriptor).
    pollfd watched[2] = {{reader.channel(), POLLIN, 0}, {errorsOpen ? reader.errors() : -1, POLLIN, 0}};
    const int ready = poll(watched, 2, static_cast<int>(std::min<int64_t>(left.count() + 1, INT_MAX)));
    if (ready < 0 && errno != EINTR) return Wait::Ended;
    if (ready <= 0) continue;
    if (watched[1].revents != 0) errorsOpen = reader.takeErrors();
    if (watched[0].revents == 0) continue;
    unsigned char buffer[65536];
    const ssize_t n = retried([&] { return recv(reader.channel(), buffer, sizeof buffer, MSG_DONTWAIT); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return Wait::Ended;
    received.insert(received.end(), buffer, buffer + n);
    if (expected == 0 && received.size() >= 4) {
      expected = protocol::getU32(received.data());
      if (expected == 0 || expected > protocol::maxAnswerBytes) return Wait::Malformed;
    }
    if (expected != 0 && received.size() >= expected + 4) {
      // One answer per request: anything behind it breaks the exchange.
      if (received.size() != expected + 4) return Wait::Malformed;
      answer.assign(received.begin() + 4, received.end());
      return Wait::Answered;
    }
  }
}

void stopWith(BarcodeReading& reading, ReaderStop stop, const std::string& reason) {
  reading.stop = stop;
  reading.stopReason = reason;
}

// " (the caller's limit)" when one of the caller's own limits set the ceiling.
std::string boundBy(const std::string& bound) { return bound.empty() ? "" : " (" + bound + ")"; }

void stopBySignal(BarcodeReading& reading, int signal, const ReaderLimits& limits) {
  switch (signal) {
    case SIGXCPU:
      stopWith(reading, ReaderStop::Cpu,
               "the picture needed more than " + std::to_string(limits.cpuSeconds) + " s of CPU time" +
                   boundBy(limits.cpuBound));
      return;
    case SIGSYS:
      stopWith(reading, ReaderStop::Crashed, "the picture reader did what its sandbox forbids (SIGSYS)");
      return;
    case SIGABRT:
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
      stopWith(reading, ReaderStop::Crashed,
               "the barcode or picture library stopped on the picture (" + signalName(signal) + ")");
      return;
    default:
      stopWith(reading, ReaderStop::Outside, "the picture reader was stopped from outside (" + signalName(signal) + ")");
  }
}

// The reader's first answer, within the deadline: empty once it is ready in its sandbox, else
// why it reads no picture.
std::string awaitReady(Reader& reader, const ReaderLimits& limits) {
  const auto deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);
  std::vector<unsigned char> answer;
  const Wait wait = awaitAnswer(reader, deadline, answer);
  reader.endErrors();
  if (wait == Wait::TimedOut)
    return "the picture reader was not ready within " + std::to_string(limits.wallSeconds) + " s";
  protocol::BodyReader body(answer.data(), answer.size());
  const auto kind = static_cast<protocol::AnswerKind>(body.byte());
  if (wait == Wait::Answered && kind != protocol::AnswerKind::Signal) {
    std::string text;
    body.field(text);
    if (body.done() && kind == protocol::AnswerKind::Ready) return "";
    if (body.done() && kind == protocol::AnswerKind::StartFailed)
      return "the picture reader could not enter its sandbox: " + Iso22376::consoleText(text.substr(0, maxErrorLine));
    return "the picture reader's answer is malformed";
  }
  if (wait == Wait::Malformed) return "the picture reader's answer is malformed";
  // It died starting (a fatal signal it reported, or its end): the loader's message or its own
  // last line, else how it ended, is the reason.
  bool late = false;
  const int status = reader.waitForEnd(deadline, late);
  std::string why = reader.lastLine();
  if (why.empty() && status >= 0 && WIFSIGNALED(status)) why = signalName(WTERMSIG(status));
  if (why.empty() && status >= 0 && WIFEXITED(status)) why = "exit status " + std::to_string(WEXITSTATUS(status));
  if (why.empty()) why = "it ended before it was ready";
  return "the picture reader " + readerProgram().path + " could not be started (" + why + ")";
}

void stopForMemory(BarcodeReading& reading, const ReaderLimits& limits) {
  stopWith(reading, ReaderStop::Memory,
           "the picture needed more than " + std::to_string(limits.megabytes) + " MB" + boundBy(limits.memoryBound));
}

// Reads the answer into reading; false when it breaks the format.
bool readAnswer(const std::vector<unsigned char>& answer, BarcodeReading& reading, const ReaderLimits& limits,
                int& signal) {
  protocol::BodyReader body(answer.data(), answer.size());
  switch (static_cast<protocol::AnswerKind>(body.byte())) {
    case protocol::AnswerKind::Reading:
      return protocol::readReading(body, reading);
    case protocol::AnswerKind::OutOfMemory:
      stopForMemory(reading, limits);
      return body.done();
    case protocol::AnswerKind::Signal:
      signal = static_cast<int>(body.u32());
      stopBySignal(reading, signal, limits);
      return body.done();
    case protocol::AnswerKind::Ready:
    case protocol::AnswerKind::StartFailed:
    case protocol::AnswerKind::Alive:
      break;  // none of them answers a picture
  }
  return false;
}

// Why a reader whose channel ended stopped. Its end is waited for within the picture's deadline:
// a reader that closed its channel and lives on is killed with everything it started.
void stopForEnd(Reader& reader, BarcodeReading& reading, const ReaderLimits& limits, Clock::time_point deadline) {
  bool late = false;
  const int status = reader.waitForEnd(deadline, late);
  const bool hostCpuSpent =
      limits.hostCpuSeconds > 0 && reader.cpuSeconds() + 0.5 >= static_cast<double>(limits.hostCpuSeconds);
  if (late) {
    stopWith(reading, ReaderStop::Deadline,
             "the picture was not read within " + std::to_string(limits.wallSeconds) + " s");
  } else if (status >= 0 && WIFSIGNALED(status)) {
    // At the caller's CPU time limit the kernel kills with SIGKILL where the soft and hard limits meet.
    stopBySignal(reading, hostCpuSpent && WTERMSIG(status) == SIGKILL ? SIGXCPU : WTERMSIG(status), limits);
  } else if (status >= 0 && WIFEXITED(status)) {
    stopWith(reading, ReaderStop::Crashed,
             "the barcode or picture library stopped on the picture (exit status " +
                 std::to_string(WEXITSTATUS(status)) + ")");
  } else {
    stopWith(reading, ReaderStop::Outside, "the picture reader was stopped from outside");
  }
}

// The rest of an exchange once the request is sent; false when the reader must not be used again.
bool readWith(Reader& reader, BarcodeReading& reading, const ReaderLimits& limits) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
  std::vector<unsigned char> answer;
  const Wait wait = awaitAnswer(reader, deadline, answer);
  reader.endErrors();
  switch (wait) {
    case Wait::Answered: {
      int signal = 0;
      if (!readAnswer(answer, reading, limits, signal)) {
        const PictureCheck check = reading.check;
        reading = BarcodeReading();
        reading.check = check;
        stopWith(reading, ReaderStop::Malformed, "the picture reader's answer is malformed");
        return false;
      }
      // After a fatal signal the reader dies; after running out of memory its heap is not trusted.
      return reading.stop == ReaderStop::None;
    }
    case Wait::TimedOut:
      stopWith(reading, ReaderStop::Deadline,
               "the picture was not read within " + std::to_string(limits.wallSeconds) + " s");
      return false;
    case Wait::Malformed:
      stopWith(reading, ReaderStop::Malformed, "the picture reader's answer is malformed");
      return false;
    case Wait::Ended:
      break;
  }
  stopForEnd(reader, reading, limits, deadline);
  return false;
}

bool positiveNumber(const std::string& text, int64_t most, int64_t& value) {
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  value = std::stoll(text);
  return value > 0 && value <= most;
}

}  // namespace

ReaderLimits parseReaderLimits(const char* value) {
  ReaderLimits limits;
  limits.megabytes = defaultReaderMegabytes;
  limits.cpuSeconds = defaultReaderCpuSeconds;
  limits.wallSeconds = defaultReaderWallSeconds;
  limits.readers = defaultReaders;
  if (value == nullptr) return limits;
  std::vector<std::string> fields(1);
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c == ',')
      fields.emplace_back();
    else
      fields.back() += *c;
  }
  int64_t numbers[4] = {};
  const int64_t most[4] = {1'000'000, 86'400, 86'400, 1024};
  bool valid = fields.size() == 4;
  for (size_t i = 0; valid && i < 4; ++i) valid = positiveNumber(fields[i], most[i], numbers[i]);
  if (!valid) {
    limits.error = std::string("the environment variable ") + limitsVariable +
                   " is set but is not four positive integers \"megabytes,cpu-seconds,wall-seconds,readers\"; "
                   "no picture is read";
    return limits;
  }
  limits.megabytes = numbers[0];
  limits.cpuSeconds = static_cast<int>(numbers[1]);
  limits.wallSeconds = static_cast<int>(numbers[2]);
  limits.readers = static_cast<int>(numbers[3]);
  return limits;
}

HostLimits currentHostLimits() {
  HostLimits host;
  const auto soft = [](int resource) -> uint64_t {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<uint64_t>(limit.rlim_cur);
  };
  host.dataBytes = soft(RLIMIT_DATA);
  host.addressSpaceBytes = soft(RLIMIT_AS);
  host.cpuSeconds = soft(RLIMIT_CPU);
  return host;
}

ReaderLimits withinHostLimits(ReaderLimits limits, const HostLimits& host) {
  const auto lowerMemory = [&](uint64_t bytes, const char* bound) {
    const int64_t megabytes = std::max<int64_t>(1, static_cast<int64_t>(std::min<uint64_t>(bytes >> 20, INT64_MAX)));
    if (bytes == 0 || megabytes >= limits.megabytes) return;
    limits.megabytes = megabytes;
    limits.memoryBound = bound;
  };
  lowerMemory(host.dataBytes, "the program's data limit");
  lowerMemory(host.addressSpaceBytes, "the program's address space limit");
  if (host.cpuSeconds > 0) {
    limits.hostCpuSeconds = static_cast<int64_t>(std::min<uint64_t>(host.cpuSeconds, INT_MAX));
    if (limits.hostCpuSeconds - 1 < limits.cpuSeconds) {
      limits.cpuSeconds = static_cast<int>(std::max<int64_t>(1, limits.hostCpuSeconds - 1));
      limits.cpuBound = "the program's CPU time limit is " + std::to_string(limits.hostCpuSeconds) + " s";
    }
  }
  return limits;
}

const ReaderLimits& readerLimits() {
  // The picture checks hold their estimates against the ceilings the readers get. Never
  // destroyed: a caller may still be reading while the process exits.
  static const ReaderLimits& limits = *new ReaderLimits([] {
    ReaderLimits read = parseReaderLimits(std::getenv(limitsVariable));
    if (!read.error.empty()) return read;
    read = withinHostLimits(read, currentHostLimits());
    setReaderCeilings(readerCeilingsOf(read.megabytes, read.cpuSeconds));
    return read;
  }());
  return limits;
}

BarcodeReading readFirstBarcode(const unsigned char* data, int size) {
  BarcodeReading reading;
  if (data == nullptr || size <= 0) return reading;
  const ReaderLimits& limits = readerLimits();
  // Bytes that are no picture, and pictures refused by their header, cost no reader.
  reading.check = checkPicture(data, static_cast<size_t>(size));
  if (reading.check.fault != PictureFault::None) return reading;
  if (!limits.error.empty()) {
    stopWith(reading, ReaderStop::Unavailable, limits.error);
    return reading;
  }
  std::string error;
  const Descriptor picture = pictureFile(data, static_cast<size_t>(size), error);
  if (picture.get() < 0) {
    stopWith(reading, ReaderStop::Unavailable, error);
    return reading;
  }
  ReaderPool& pool = *PoolHolder::holder().pool;
  std::unique_ptr<Reader> reader = pool.acquire(error);
  // A reader that died since its last picture is found out here at the latest, and replaced once
  // (one that could not start said why before it was ready).
  for (int attempt = 0; reader != nullptr; ++attempt) {
    const int failed = sendRequest(*reader, picture.get(), static_cast<size_t>(size));
    if (failed == 0) break;
    if (attempt == 0) {
      reader = pool.replace(std::move(reader), error);
    } else {
      pool.retire(std::move(reader));
      pool.release(nullptr);
      error = "the picture reader could not be reached (" + errorText(failed) + ")";
    }
  }
  if (reader == nullptr) {
    stopWith(reading, ReaderStop::Unavailable, error);
    return reading;
  }
  if (readWith(*reader, reading, limits)) {
    pool.release(std::move(reader));
  } else {
    pool.retire(std::move(reader));
    pool.release(nullptr);
  }
  return reading;
}

}  // namespace korvImageCpp
