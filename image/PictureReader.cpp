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
#include <sys/stat.h>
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
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "image/BarcodeReading.h"
#include "image/ReaderProtocol.h"
#include "image/reader/ReaderSandbox.h"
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

// New readers found dead or stopped that one picture passes over before it takes the next as it is.
constexpr int maxPassedOver = 16;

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

// A process's state letter and its start time in clock ticks since boot (with its id, it names
// one process for good), from /proc; false when it is gone.
bool processStat(pid_t pid, char& state, unsigned long long& start) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const Descriptor file(open(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return false;
  char text[1024];
  const ssize_t n = retried([&] { return read(file.get(), text, sizeof text - 1); });
  if (n <= 0) return false;
  text[n] = '\0';
  // After the name in parentheses (which may hold anything): the state, then the start time as the
  // 20th field after it.
  const char* rest = std::strrchr(text, ')');
  return rest != nullptr &&
         std::sscanf(rest + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                     &state, &start) == 2;
}

class Reader {
 public:
  Reader(pid_t pid, Descriptor process, Descriptor channel, Descriptor errors)
      : pid_(pid), process_(std::move(process)), channel_(std::move(channel)), errors_(std::move(errors)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { end(); }

  int channel() const { return channel_.get(); }
  int errors() const { return errors_.get(); }
  // What of its sandbox holds, as its Ready named it; set once it said so.
  const std::string& held() const { return held_; }
  bool ready() const { return ready_; }
  void noteReady(std::string held) {
    held_ = std::move(held);
    ready_ = true;
  }

  // Gone, or stopped: a reader waiting for its picture in either state is given none.
  bool unusable() const {
    if (reaped_ || (process_.get() >= 0 && readableBy(process_.get(), Clock::now()))) return true;
    char state = '?';
    unsigned long long start = 0;
    return !processStat(pid_, state, start) || state == 'T' || state == 't' || state == 'Z';
  }

  // Its process group is killed, unless it was waited for already. Safe beside the thread that
  // owns the reader: at exit, the pool ends busy readers too.
  void kill() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reaped_) return;
    // A reader forked a moment ago may not lead its group yet.
    killpg(pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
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

  // Killed with everything it started and waited for; its descriptors stay
  // (the pool ends busy readers this way at exit, beside the threads that use them).
  void finish() {
    kill();
    exitedBy(Clock::now() + killGrace);
    reap();
  }

  void end() {
    channel_.reset();
    errors_.reset();
    finish();
    process_.reset();
  }

  // The CPU time it used in all, once waited for.
  double cpuSeconds() const { return cpuSeconds_; }

  // In a child of fork(): the descriptors go; the parent's process is left alone.
  void abandon() {
    channel_.reset();
    errors_.reset();
    process_.reset();
    reaped_ = true;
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
  std::atomic<bool> reaped_{false};
  int status_ = -1;
  double cpuSeconds_ = 0;
  std::string held_;
  bool ready_ = false;
  std::string pending_;
  std::string lastLine_;
  size_t errorBytes_ = 0;
  size_t droppedBytes_ = 0;
  size_t shownLines_ = 0;
};

// What a reader gets of the caller's environment: the library path by which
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

// Readers' and templates' ends are made, and their processes started, under this lock (shared by
// those that start them, taken alone by the fork handler and the pool's end): a child of fork()
// never holds an end the pool does not know of, and nothing starts once the pool closed.
// A child of fork() gets a new one: a lock held for writing cannot be released there, where the
// thread that holds it has another id.
std::shared_mutex*& spawnMutexSlot() {
  static std::shared_mutex* mutex = new std::shared_mutex;
  return mutex;
}

std::shared_mutex& spawnMutex() { return *spawnMutexSlot(); }

// ---- Starting the program, forking readers ----

enum class Wait { Answered, Ended, TimedOut, Malformed };
Wait awaitAnswer(Reader& reader, Clock::time_point deadline, std::vector<unsigned char>& answer);
std::string awaitStart(Reader& reader, int seconds, protocol::AnswerKind& kind);

// A channel and a standard-error pipe: the host's ends, and the process's ends above the
// descriptors it gets them on. False with error when either cannot be made.
struct Ends {
  Descriptor channel;
  Descriptor errors;
  Descriptor theirChannel;
  Descriptor theirErrors;
};

bool makeEnds(Ends& ends, std::string& error) {
  int pair[2];
  int pipeEnds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = "no channel to a picture reader (" + errorText(errno) + ")";
    return false;
  }
  ends.channel = Descriptor(pair[0]);
  ends.theirChannel = above(Descriptor(pair[1]));
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "no pipe for a picture reader (" + errorText(errno) + ")";
    return false;
  }
  ends.errors = Descriptor(pipeEnds[0]);
  ends.theirErrors = above(Descriptor(pipeEnds[1]));
  // Their end blocks when the pipe is full: the process waits for the caller to read.
  fcntl(ends.theirErrors.get(), F_SETFL, 0);
  return true;
}

// Spawns the reader program under the spawn lock and enrolls it: a template, a stand-in that is
// a reader itself, or (alone) a reader started for one picture. Called only from a keeper thread, which lives as long as the process: the
// program's parent-death signal follows the thread that started it.
Started spawnProgram(const ReaderLimits& limits, ReaderPool& pool, bool alone);

// Set by readPicturesAlone.
std::atomic<bool> picturesAlone{false};

// Asks a template for a reader with its own ends; the reader is this process's child.
Started forkReader(Reader& from, ReaderPool& pool, int seconds);

// ---- The pool ----

// Readers one template serves before another is started beside it: one process forks one reader
// at a time, and callers on many threads must not queue behind its forks.
constexpr size_t readersPerTemplate = 2;
size_t templatesFor(size_t readers) { return (readers + readersPerTemplate - 1) / readersPerTemplate; }
// How long a template may take to load its libraries and warm up, or a reader to enter its sandbox:
// the picture's deadline, but never less than the default one, which a busy machine does not reach
// (neither depends on the picture).
int startSeconds(const ReaderLimits& limits) { return std::max(limits.wallSeconds, defaultReaderWallSeconds); }

// How long a template may take to answer a fork request before it is looked at: a stopped one is
// replaced at once.
constexpr auto forkLook = std::chrono::milliseconds(100);

// What the reader program turned out to be: a template that forks readers, or a reader itself
// (a stand-in), started anew for every picture.
enum class Mode { Unknown, Template, Plain };

class ReaderPool {
 public:
  explicit ReaderPool(int most)
      : most_(static_cast<size_t>(most)), templates_(templatesFor(most_)) {}

  // A new reader for one picture, never used before; waits while as many as allowed are busy, in
  // the order callers came. Null with error when none could be started.
  std::unique_ptr<Reader> acquire(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = nextTicket_++;
    ++waiting_;
    startKeepers();
    work_.notify_all();
    free_.wait(lock, [&] {
      return closed_ || (ticket == serving_ && busy_ < most_ && (!stock_.empty() || !error_.empty()));
    });
    --waiting_;
    if (closed_) {
      error = "the process is ending";
      return nullptr;
    }
    ++serving_;
    std::unique_ptr<Reader> reader;
    if (!stock_.empty()) {
      reader = std::move(stock_.front());
      stock_.pop_front();
      ++busy_;
    } else {
      error.swap(error_);
      error_.clear();
    }
    lock.unlock();
    free_.notify_all();
    work_.notify_all();
    return reader;
  }

  // A reader given by acquire is done with: it is ended away from the caller's path.
  void done(std::unique_ptr<Reader> reader) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      retiring_.push_back(std::move(reader));
    }
    free_.notify_all();
    work_.notify_all();
    reaping_.notify_one();
  }

  void retire(std::unique_ptr<Reader> reader) {
    if (reader == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all_.erase(reader.get());
    }
    reader.reset();
  }

  // A process just started joins the pool, unless the process is ending.
  bool enroll(Reader* reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    all_.insert(reader);
    return true;
  }

  bool closed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
  }

  // At exit or unload: every reader and template ends, the busy readers too (their callers get the
  // reason when they look); the pool itself stays, so that a caller still reading finds it.
  void close() {
    std::deque<std::unique_ptr<Reader>> stock;
    // After any process being started joined: none starts after.
    std::unique_lock<std::shared_mutex> spawning(spawnMutex());
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    stock.swap(stock_);
    for (const auto& reader : stock) all_.erase(reader.get());
    free_.notify_all();
    work_.notify_all();
    reaping_.notify_all();
    for (Reader* reader : all_) reader->kill();
    for (const auto& reader : stock) reader->kill();
    // Under the lock: a busy reader is destroyed only once it left all_.
    for (Reader* reader : all_) reader->finish();
    stock.clear();
  }

  void lockForFork() {
    spawnMutex().lock();
    mutex_.lock();
  }
  void unlockAfterFork() {
    mutex_.unlock();
    spawnMutex().unlock();
  }
  // The child's copy: every reader's and template's descriptors close; the parent's processes are
  // left alone. Its keepers are not in the child: the pool is closed there.
  void abandonInChild() {
    for (Reader* reader : all_) reader->abandon();
    // Abandoned above; kept, never destroyed here, where a lock a parent's thread held stays held.
    for (auto& reader : stock_) abandoned_.push_back(std::move(reader));
    for (auto& reader : retiring_) abandoned_.push_back(std::move(reader));
    for (auto& program : templates_) abandoned_.push_back(std::move(program));
    stock_.clear();
    retiring_.clear();
    all_.clear();
    closed_ = true;
    mutex_.unlock();
    // The parent's, held here for writing, stays held, kept but never used again.
    static std::vector<std::shared_mutex*>& held = *new std::vector<std::shared_mutex*>;
    held.push_back(spawnMutexSlot());
    spawnMutexSlot() = new std::shared_mutex;
  }

 private:
  // Readers wanted in stock: one for each caller waiting and each busy (it comes back for its next
  // picture), up to the most; a stand-in reader is started only for a caller waiting.
  size_t wanted() const {
    if (mode_ == Mode::Plain) return waiting_;
    return std::min(most_, busy_ + waiting_);
  }

  // Keeper k forks readers while more are wanted than its elders' templates serve alone.
  bool needs(size_t k) const {
    const size_t wanted = this->wanted();
    const size_t templates = mode_ == Mode::Plain ? 1 : templatesFor(wanted);
    return k < std::max<size_t>(1, templates) && error_.empty() && stock_.size() + producing_ < wanted;
  }

  // Under mutex_: the keepers the wanted readers need, started from threads that live as long as
  // the process.
  void startKeepers() {
    if (!reaperStarted_) {
      try {
        std::thread([this] { reap(); }).detach();
      } catch (const std::system_error& e) {
        error_ = std::string("no thread could start picture readers (") + e.what() + ")";
        return;
      }
      reaperStarted_ = true;
    }
    const size_t wanted = std::max<size_t>(1, templatesFor(this->wanted()));
    while (started_ < std::min(wanted, templates_.size())) {
      try {
        std::thread([this, k = started_] { keep(k); }).detach();
      } catch (const std::system_error& e) {
        if (started_ == 0) error_ = std::string("no thread could start picture readers (") + e.what() + ")";
        return;
      }
      ++started_;
    }
  }

  // Ends the readers done with, one after the other (they die side by side): a process's exit
  // takes a while, and no keeper waits for one.
  void reap() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      reaping_.wait(lock, [&] { return closed_ || !retiring_.empty(); });
      if (closed_) return;
      std::vector<std::unique_ptr<Reader>> done;
      done.swap(retiring_);
      lock.unlock();
      for (auto& reader : done) reader->kill();
      for (auto& reader : done) retire(std::move(reader));
      lock.lock();
    }
  }

  // Keeper thread k: forks readers from template k.
  void keep(size_t k) {
    std::unique_ptr<Reader>& program = templates_[k];
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return closed_ || needs(k); });
      if (closed_) return;
      ++producing_;
      lock.unlock();
      Started made = produce(program);
      lock.lock();
      --producing_;
      if (made.reader != nullptr) {
        stock_.push_back(std::move(made.reader));
      } else if (!closed_ && error_.empty()) {
        error_ = made.error;
      }
      free_.notify_all();
    }
  }

  // A new reader: forked from the keeper's template, which is started (or replaced once) first
  // when needed; or, when the program is a reader itself or the caller reads pictures alone, that
  // program started anew.
  Started produce(std::unique_ptr<Reader>& program) {
    const ReaderLimits& limits = readerLimits();
    for (int attempt = 0;; ++attempt) {
      if (program == nullptr) {
        Started started = spawnProgram(limits, *this, picturesAlone && mode_ != Mode::Template);
        if (started.reader == nullptr) return started;
        protocol::AnswerKind kind{};
        started.error = awaitStart(*started.reader, startSeconds(limits), kind);
        if (!started.error.empty()) {
          retire(std::move(started.reader));
          return started;
        }
        if (kind == protocol::AnswerKind::Ready) {
          mode_ = Mode::Plain;
          return started;
        }
        mode_ = Mode::Template;
        program = std::move(started.reader);
      }
      Started forked = forkReader(*program, *this, limits.wallSeconds);
      if (forked.reader != nullptr || attempt > 0) return forked;
      // A template that does not fork is replaced, once.
      retire(std::move(program));
    }
  }

  std::mutex mutex_;
  std::condition_variable free_;  // callers wait here
  std::condition_variable work_;  // keepers wait here
  std::condition_variable reaping_;  // the reaper waits here
  std::deque<std::unique_ptr<Reader>> stock_;      // new readers, never given a picture
  std::string error_;                              // why the last reader could not be started
  std::vector<std::unique_ptr<Reader>> retiring_;  // done with, to be ended
  std::set<Reader*> all_;  // every process started, for the child of a fork and the end at exit
  std::vector<std::unique_ptr<Reader>> abandoned_;  // in a child of fork(): the parent's
  const size_t most_;
  std::vector<std::unique_ptr<Reader>> templates_;  // by keeper thread
  size_t started_ = 0;  // keeper threads started
  bool reaperStarted_ = false;
  size_t busy_ = 0;
  size_t waiting_ = 0;
  size_t producing_ = 0;
  std::atomic<Mode> mode_{Mode::Unknown};
  uint64_t nextTicket_ = 0;
  uint64_t serving_ = 0;
  bool closed_ = false;
};

Started spawnProgram(const ReaderLimits& limits, ReaderPool& pool, bool alone) {
  Started started;
  const ReaderProgram& program = readerProgram();
  if (program.path.empty()) {
    started.error = "no picture reader can be looked for: " + program.error;
    return started;
  }
  std::string megabytes = std::to_string(limits.megabytes);
  std::string cpuSeconds = std::to_string(limits.cpuSeconds);
  std::string host = std::to_string(getpid());
  std::string path = program.path;
  char name[] = "korvTavroPictureReader";
  char aloneWord[] = "alone";
  char* arguments[] = {name, megabytes.data(), cpuSeconds.data(), host.data(), alone ? aloneWord : nullptr, nullptr};
  // A fixed environment: the library path as the caller has it, nothing else of the caller's.
  std::string locale = "LC_ALL=C";
  std::string libraries = libraryPath();
  std::vector<char*> environment{locale.data()};
  if (!libraries.empty()) environment.push_back(libraries.data());
  environment.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  // A group of its own: the terminal's ^C reaches the caller, which decides, and whatever the
  // program starts is killed with it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  // Nothing starts once the pool closed at exit: it ends every process made before.
  std::shared_lock<std::shared_mutex> spawning(spawnMutex());
  Ends ends;
  if (pool.closed()) {
    started.error = "the process is ending";
  } else if (makeEnds(ends, started.error)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends.theirErrors.get(), 2);
    posix_spawn_file_actions_adddup2(&actions, ends.theirChannel.get(), protocol::channelDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, protocol::channelDescriptor + 1);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      started.error = "the picture reader " + path + " could not be started (" + errorText(failed) + ")";
    } else {
      // Not yet waited for, so its id is its own: the pidfd names this process only.
      Descriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
      if (process.get() >= 0) fcntl(process.get(), F_SETFD, FD_CLOEXEC);
      started.reader = std::make_unique<Reader>(pid, std::move(process), std::move(ends.channel),
                                                std::move(ends.errors));
      if (!pool.enroll(started.reader.get())) {
        started.reader.reset();
        started.error = "the process is ending";
      }
    }
  }
  posix_spawnattr_destroy(&attributes);
  return started;
}

// Sends a fork request with the reader's ends; 0, or the error that kept it from the template.
int sendFork(const Reader& to, int channel, int errors) {
  const std::vector<unsigned char> body{protocol::forkKind};
  const ssize_t sent = retried([&] { return protocol::sendMessage(to.channel(), body, {channel, errors}); });
  if (sent == static_cast<ssize_t>(body.size() + 4)) return 0;
  return sent < 0 ? errno : EPIPE;
}

Started forkReader(Reader& from, ReaderPool& pool, int seconds) {
  Started started;
  std::shared_lock<std::shared_mutex> spawning(spawnMutex());
  if (pool.closed()) {
    started.error = "the process is ending";
    return started;
  }
  Ends ends;
  if (!makeEnds(ends, started.error)) return started;
  const std::string broken = "the picture reader's template " + readerProgram().path + " ";
  if (const int failed = sendFork(from, ends.theirChannel.get(), ends.theirErrors.get()); failed != 0) {
    started.error = broken + "could not be reached (" + errorText(failed) + ")";
    return started;
  }
  ends.theirChannel.reset();
  ends.theirErrors.reset();
  // A template answers at once; one stopped is given up on at once.
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!readableBy(from.channel(), std::min(deadline, Clock::now() + forkLook))) {
    if (Clock::now() >= deadline || from.unusable()) {
      started.error = broken + "did not answer";
      return started;
    }
  }
  std::vector<unsigned char> answer;
  if (awaitAnswer(from, deadline, answer) != Wait::Answered) {
    started.error = broken + "ended";
    return started;
  }
  protocol::BodyReader body(answer.data(), answer.size());
  const auto kind = static_cast<protocol::AnswerKind>(body.byte());
  if (kind == protocol::AnswerKind::StartFailed) {
    std::string text;
    body.field(text);
    started.error = broken + "could not fork a reader: " + Iso22376::consoleText(text.substr(0, maxErrorLine));
    return started;
  }
  const auto pid = static_cast<pid_t>(body.u32());
  if (kind != protocol::AnswerKind::Forked || !body.done() || pid <= 1) {
    started.error = broken + "answered malformed";
    return started;
  }
  // Its own group at once, whether or not it got there itself: it and what it starts end together.
  setpgid(pid, pid);
  Descriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (process.get() >= 0) fcntl(process.get(), F_SETFD, FD_CLOEXEC);
  started.reader =
      std::make_unique<Reader>(pid, std::move(process), std::move(ends.channel), std::move(ends.errors));
  if (!pool.enroll(started.reader.get())) {
    started.reader.reset();
    started.error = "the process is ending";
  }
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

// How a reader of a picture of so many bytes ended by the signal.
void stopBySignal(BarcodeReading& reading, int signal, const ReaderLimits& limits, uint64_t pictureBytes) {
  switch (signal) {
    case SIGXCPU:
      stopWith(reading, ReaderStop::Cpu,
               "the picture needed more than " + std::to_string(limits.cpuSeconds) + " s of CPU time" +
                   boundBy(limits.cpuBound));
      return;
    case SIGXFSZ:
      stopWith(reading, ReaderStop::Space,
               "the picture needed more than " + std::to_string(readerSandbox::temporaryFileBytes(pictureBytes)) +
                   " bytes of temporary space");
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

// The first answer of a process started or forked, within the seconds given: empty once it is
// ready (kind Ready, its text noted as what holds, or TemplateReady), else why it reads no picture.
std::string awaitStart(Reader& reader, int seconds, protocol::AnswerKind& kind) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<unsigned char> answer;
  const Wait wait = awaitAnswer(reader, deadline, answer);
  reader.endErrors();
  if (wait == Wait::TimedOut) return "the picture reader was not ready within " + std::to_string(seconds) + " s";
  protocol::BodyReader body(answer.data(), answer.size());
  kind = static_cast<protocol::AnswerKind>(body.byte());
  if (wait == Wait::Answered && kind != protocol::AnswerKind::Signal) {
    std::string text;
    body.field(text);
    if (body.done() && (kind == protocol::AnswerKind::Ready || kind == protocol::AnswerKind::TemplateReady)) {
      reader.noteReady(Iso22376::consoleText(text.substr(0, maxErrorLine)));
      return "";
    }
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
                uint64_t pictureBytes, int& signal) {
  protocol::BodyReader body(answer.data(), answer.size());
  switch (static_cast<protocol::AnswerKind>(body.byte())) {
    case protocol::AnswerKind::Reading:
      return protocol::readReading(body, reading);
    case protocol::AnswerKind::OutOfMemory:
      stopForMemory(reading, limits);
      return body.done();
    case protocol::AnswerKind::Signal:
      signal = static_cast<int>(body.u32());
      stopBySignal(reading, signal, limits, pictureBytes);
      return body.done();
    case protocol::AnswerKind::Ready:
    case protocol::AnswerKind::StartFailed:
    case protocol::AnswerKind::Alive:
    case protocol::AnswerKind::TemplateReady:
    case protocol::AnswerKind::Forked:
      break;  // none of them answers a picture
  }
  return false;
}

// Why a reader whose channel ended stopped. Its end is waited for within the picture's deadline:
// a reader that closed its channel and lives on is killed with everything it started.
void stopForEnd(Reader& reader, BarcodeReading& reading, const ReaderLimits& limits, uint64_t pictureBytes,
                Clock::time_point deadline) {
  bool late = false;
  const int status = reader.waitForEnd(deadline, late);
  // The kernel kills with SIGKILL at a hard CPU limit: the reader's own, a second past its
  // picture's budget (one that ignored SIGXCPU), or the caller's where its soft and hard limits meet.
  const bool cpuSpent =
      reader.cpuSeconds() >= static_cast<double>(limits.cpuSeconds) ||
      (limits.hostCpuSeconds > 0 && reader.cpuSeconds() + 0.5 >= static_cast<double>(limits.hostCpuSeconds));
  if (late) {
    stopWith(reading, ReaderStop::Deadline,
             "the picture was not read within " + std::to_string(limits.wallSeconds) + " s");
  } else if (status >= 0 && WIFSIGNALED(status)) {
    stopBySignal(reading, cpuSpent && WTERMSIG(status) == SIGKILL ? SIGXCPU : WTERMSIG(status), limits, pictureBytes);
  } else if (status >= 0 && WIFEXITED(status)) {
    stopWith(reading, ReaderStop::Crashed,
             "the barcode or picture library stopped on the picture (exit status " +
                 std::to_string(WEXITSTATUS(status)) + ")");
  } else {
    stopWith(reading, ReaderStop::Outside, "the picture reader was stopped from outside");
  }
}

// The rest of an exchange once the request for a picture of so many bytes is sent.
void readWith(Reader& reader, BarcodeReading& reading, const ReaderLimits& limits, uint64_t pictureBytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
  std::vector<unsigned char> answer;
  const Wait wait = awaitAnswer(reader, deadline, answer);
  reader.endErrors();
  switch (wait) {
    case Wait::Answered: {
      int signal = 0;
      if (!readAnswer(answer, reading, limits, pictureBytes, signal)) {
        const PictureCheck check = reading.check;
        reading = BarcodeReading();
        reading.check = check;
        stopWith(reading, ReaderStop::Malformed, "the picture reader's answer is malformed");
      }
      return;
    }
    case Wait::TimedOut:
      stopWith(reading, ReaderStop::Deadline,
               "the picture was not read within " + std::to_string(limits.wallSeconds) + " s");
      return;
    case Wait::Malformed:
      stopWith(reading, ReaderStop::Malformed, "the picture reader's answer is malformed");
      return;
    case Wait::Ended:
      break;
  }
  stopForEnd(reader, reading, limits, pictureBytes, deadline);
}

// What the first ready reader of this process said holds, until it is taken for the log.
struct Confinement {
  std::mutex mutex;
  std::string held;
  bool noted = false;
  bool taken = false;
};

Confinement& confinement() {
  static Confinement& instance = *new Confinement;
  return instance;
}

void noteConfinement(const std::string& held) {
  Confinement& c = confinement();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.noted) return;
  c.held = held;
  c.noted = true;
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

bool takeReaderConfinement(std::string& held) {
  Confinement& c = confinement();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.noted || c.taken) return false;
  c.taken = true;
  held = c.held;
  return true;
}

void readPicturesAlone() { picturesAlone = true; }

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
  // A new reader that died or was stopped before its picture is passed over (a few times at most);
  // one whose request does not reach it is replaced once.
  std::unique_ptr<Reader> reader;
  for (int passed = 0, unreached = 0;;) {
    reader = pool.acquire(error);
    if (reader == nullptr) break;
    if (passed < maxPassedOver && reader->unusable()) {
      ++passed;
      pool.done(std::move(reader));
      continue;
    }
    protocol::AnswerKind kind{};
    if (!reader->ready() && (error = awaitStart(*reader, startSeconds(limits), kind)).empty() &&
        kind != protocol::AnswerKind::Ready)
      error = "the picture reader's answer is malformed";
    if (!error.empty()) {
      pool.done(std::move(reader));
      break;
    }
    noteConfinement(reader->held());
    const int failed = sendRequest(*reader, picture.get(), static_cast<size_t>(size));
    if (failed == 0) break;
    pool.done(std::move(reader));
    if (unreached++ > 0) {
      error = "the picture reader could not be reached (" + errorText(failed) + ")";
      break;
    }
  }
  if (reader == nullptr) {
    stopWith(reading, ReaderStop::Unavailable, error);
    return reading;
  }
  readWith(*reader, reading, limits, static_cast<uint64_t>(size));
  // Whatever it answered, it reads no other picture.
  pool.done(std::move(reader));
  return reading;
}

}  // namespace korvImageCpp
