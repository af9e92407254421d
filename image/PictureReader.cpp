#include "image/PictureReader.h"

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What a reader may write to its standard error per picture, and the longest line shown.
constexpr size_t maxErrorBytes = 16 * 1024;
constexpr size_t maxErrorLine = 512;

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

const ReaderProgram& readerProgram() {
  static const ReaderProgram program = findReaderProgram();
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

class Reader {
 public:
  Reader(pid_t pid, Descriptor channel, Descriptor errors)
      : pid_(pid), channel_(std::move(channel)), errors_(std::move(errors)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  // Killed and waited for, unless waited for already or abandoned.
  ~Reader() { end(true); }

  int channel() const { return channel_.get(); }
  int errors() const { return errors_.get(); }

  // An idle reader writes nothing: anything to read, or the end, means it died.
  bool alive() const {
    pollfd p{channel_.get(), POLLIN, 0};
    return retried([&] { return poll(&p, 1, 0); }) == 0;
  }

  // Its exit status once it ended by itself (-1 when it cannot be had: the host reaps children).
  int waitForEnd() {
    if (pid_ <= 0) return -1;
    int status = 0;
    const pid_t waited = retried([&] { return waitpid(pid_, &status, 0); });
    pid_ = 0;
    return waited > 0 ? status : -1;
  }

  void end(bool kill) {
    channel_.reset();
    errors_.reset();
    if (pid_ <= 0) return;
    int status = 0;
    // Not signalled once waited for (the host may reap children itself): its id may be reused.
    if (kill && retried([&] { return waitpid(pid_, &status, WNOHANG); }) == 0) ::kill(pid_, SIGKILL);
    retried([&] { return waitpid(pid_, &status, 0); });
    pid_ = 0;
  }

  // In a child of fork(): the descriptors go, the parent's process is neither signalled nor waited for.
  void abandon() {
    channel_.reset();
    errors_.reset();
    pid_ = 0;
  }

  // Writes the complete lines of what the reader wrote to its standard error, escaped, one line
  // each; at the end of a picture, the rest too. False once the reader closed it.
  bool showErrors(bool all) {
    char buffer[4096];
    bool open = true;
    for (;;) {
      const ssize_t n = retried([&] { return read(errors_.get(), buffer, sizeof buffer); });
      open = n != 0;
      if (n <= 0) break;
      if (errorBytes_ < maxErrorBytes) pending_.append(buffer, static_cast<size_t>(n));
      errorBytes_ += static_cast<size_t>(n);
    }
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1)
      showLine(pending_.substr(start, end - start));
    pending_.erase(0, start);
    if (all) {
      if (!pending_.empty()) showLine(pending_);
      pending_.clear();
      errorBytes_ = 0;
    }
    return open;
  }

 private:
  static void showLine(std::string line) {
    if (line.size() > maxErrorLine) line = line.substr(0, maxErrorLine) + "...";
    const std::string text = "Picture reader: " + Iso22376::consoleText(line) + "\n";
    fwrite(text.data(), 1, text.size(), stderr);
  }

  pid_t pid_;
  Descriptor channel_;
  Descriptor errors_;
  std::string pending_;
  size_t errorBytes_ = 0;
};

struct Started {
  std::unique_ptr<Reader> reader;
  std::string error;
};

std::string awaitReady(Reader& reader, const ReaderLimits& limits);

Started startReader(const ReaderLimits& limits) {
  Started started;
  const ReaderProgram& program = readerProgram();
  if (program.path.empty()) {
    started.error = "no picture reader can be looked for: " + program.error;
    return started;
  }
  int pair[2];
  int pipeEnds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    started.error = "no channel to a picture reader (" + errorText(errno) + ")";
    return started;
  }
  Descriptor channel(pair[0]);
  Descriptor readerChannel = above(Descriptor(pair[1]));
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    started.error = "no pipe for a picture reader (" + errorText(errno) + ")";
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
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  // A group of its own: the terminal's ^C reaches the caller, which decides.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::string megabytes = std::to_string(limits.megabytes);
  std::string cpuSeconds = std::to_string(limits.cpuSeconds);
  std::string path = program.path;
  char name[] = "korvTavroPictureReader";
  char* arguments[] = {name, megabytes.data(), cpuSeconds.data(), nullptr};
  // A fixed environment: nothing of the caller's (LD_PRELOAD, OPENCV_IO_*) reaches the decoders.
  char locale[] = "LC_ALL=C";
  char* environment[] = {locale, nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environment);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    started.error = "the picture reader " + path + " could not be started (" + errorText(failed) + ")";
    return started;
  }
  started.reader = std::make_unique<Reader>(pid, std::move(channel), std::move(errors));
  started.error = awaitReady(*started.reader, limits);
  // One that is not ready is killed and waited for.
  if (!started.error.empty()) started.reader.reset();
  return started;
}

// ---- The pool ----

class ReaderPool {
 public:
  explicit ReaderPool(int most) : most_(most) {}

  // A reader for one picture; waits while as many as allowed are busy.
  std::unique_ptr<Reader> acquire(std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    free_.wait(lock, [&] { return closed_ || !idle_.empty() || running_ < most_; });
    if (closed_) {
      error = "the process is ending";
      return nullptr;
    }
    std::unique_ptr<Reader> reader;
    if (!idle_.empty()) {
      reader = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++running_;
    }
    lock.unlock();
    if (reader != nullptr && reader->alive()) return reader;
    if (reader != nullptr) retire(std::move(reader));
    return replacement(error);
  }

  // A reader that died, or whose answer cannot be trusted, is killed and waited for; its
  // slot is taken by a new one.
  std::unique_ptr<Reader> replace(std::unique_ptr<Reader> reader, std::string& error) {
    retire(std::move(reader));
    return replacement(error);
  }


  // Gives back a reader fit for the next picture, or null after retiring one.
  void release(std::unique_ptr<Reader> reader) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (reader != nullptr && !closed_) {
      idle_.push_back(std::move(reader));
    } else {
      --running_;
      lock.unlock();
      retire(std::move(reader));
      lock.lock();
    }
    free_.notify_one();
  }

  void retire(std::unique_ptr<Reader> reader) {
    if (reader == nullptr) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all_.erase(reader.get());
    }
    reader.reset();
  }

  // At exit or unload: idle readers end now, busy ones when given back.
  void close() {
    std::vector<std::unique_ptr<Reader>> idle;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      idle.swap(idle_);
      running_ -= static_cast<int>(idle.size());
      for (const auto& reader : idle) all_.erase(reader.get());
    }
    free_.notify_all();
    idle.clear();
  }

  void lockForFork() { mutex_.lock(); }
  void unlockAfterFork() { mutex_.unlock(); }
  // The child's copy: every reader's descriptors close; the parent's processes are left alone.
  void abandonInChild() {
    for (Reader* reader : all_) reader->abandon();
    all_.clear();
    idle_.clear();
    closed_ = true;
    mutex_.unlock();
  }

 private:
  std::unique_ptr<Reader> replacement(std::string& error) {
    Started started = startReader(readerLimits());
    std::lock_guard<std::mutex> lock(mutex_);
    if (started.reader == nullptr) {
      error = started.error;
      --running_;
      free_.notify_one();
      return nullptr;
    }
    all_.insert(started.reader.get());
    return std::move(started.reader);
  }

  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Reader>> idle_;
  std::set<Reader*> all_;  // idle and busy, for the child of a fork
  int running_ = 0;        // readers idle, busy or being started
  const int most_;
  bool closed_ = false;
};

// The pool lives as long as the process or the library: its readers end in the holder's
// destructor. After fork() the child gets a new pool; the old one stays reachable, unused.
struct PoolHolder {
  ReaderPool* pool = nullptr;
  std::vector<std::unique_ptr<ReaderPool>> pools;

  PoolHolder() {
    renew();
    pthread_atfork([] { holder().pool->lockForFork(); }, [] { holder().pool->unlockAfterFork(); },
                   [] {
                     holder().pool->abandonInChild();
                     holder().renew();
                   });
  }
  ~PoolHolder() { pool->close(); }

  void renew() {
    pools.push_back(std::make_unique<ReaderPool>(std::min(readerLimits().readers, usableCpus())));
    pool = pools.back().get();
  }

  static PoolHolder& holder() {
    static PoolHolder instance;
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
  std::vector<unsigned char> body{protocol::requestKind};
  protocol::putU64(body, size);
  std::vector<unsigned char> message = protocol::framed(body);
  iovec part{message.data(), message.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  cmsghdr* rights = CMSG_FIRSTHDR(&header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &picture, sizeof(int));
  // MSG_NOSIGNAL: a dead reader gives EPIPE here, never a SIGPIPE to the host.
  const ssize_t sent = retried([&] { return sendmsg(reader.channel(), &header, MSG_NOSIGNAL); });
  if (sent == static_cast<ssize_t>(message.size())) return 0;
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
    if (watched[1].revents != 0) errorsOpen = reader.showErrors(false);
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

void stopBySignal(BarcodeReading& reading, int signal, const ReaderLimits& limits) {
  switch (signal) {
    case SIGXCPU:
      stopWith(reading, ReaderStop::Cpu,
               "the picture needed more than " + std::to_string(limits.cpuSeconds) + " s of CPU time");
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
  std::vector<unsigned char> answer;
  const Wait wait = awaitAnswer(reader, deadline, answer);
  reader.showErrors(true);
  if (wait == Wait::TimedOut)
    return "the picture reader was not ready within " + std::to_string(limits.wallSeconds) + " s";
  protocol::BodyReader body(answer.data(), answer.size());
  const auto kind = static_cast<protocol::AnswerKind>(body.byte());
  if (wait == Wait::Answered && kind != protocol::AnswerKind::Signal) {
    std::string text;
    body.field(text);
    if (body.done() && kind == protocol::AnswerKind::Ready) return "";
    if (body.done() && kind == protocol::AnswerKind::StartFailed)
      return "the picture reader could not enter its sandbox: " + text.substr(0, maxErrorLine);
  }
  if (wait != Wait::Ended && kind != protocol::AnswerKind::Signal) return "the picture reader's answer is malformed";
  // It died starting (a fatal signal it reported, or its end): how it ended is the reason.
  const int status = reader.waitForEnd();
  std::string how;
  if (status >= 0 && WIFSIGNALED(status)) how = " (" + signalName(WTERMSIG(status)) + ")";
  if (status >= 0 && WIFEXITED(status)) how = " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  return "the picture reader ended before it was ready" + how;
}

void stopForMemory(BarcodeReading& reading, const ReaderLimits& limits) {
  stopWith(reading, ReaderStop::Memory, "the picture needed more than " + std::to_string(limits.megabytes) + " MB");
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

// The rest of an exchange once the request is sent; false when the reader must not be used again.
bool readWith(Reader& reader, BarcodeReading& reading, const ReaderLimits& limits) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
  std::vector<unsigned char> answer;
  const Wait wait = awaitAnswer(reader, deadline, answer);
  reader.showErrors(true);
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
  const int status = reader.waitForEnd();
  if (status >= 0 && WIFSIGNALED(status)) {
    stopBySignal(reading, WTERMSIG(status), limits);
  } else if (status >= 0 && WIFEXITED(status)) {
    stopWith(reading, ReaderStop::Crashed,
             "the barcode or picture library stopped on the picture (exit status " +
                 std::to_string(WEXITSTATUS(status)) + ")");
  } else {
    stopWith(reading, ReaderStop::Outside, "the picture reader was stopped from outside");
  }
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

const ReaderLimits& readerLimits() {
  // The picture checks hold their estimates against the ceilings the readers get.
  static const ReaderLimits limits = [] {
    ReaderLimits read = parseReaderLimits(std::getenv(limitsVariable));
    if (read.error.empty()) setReaderCeilings(readerCeilingsOf(read.megabytes, read.cpuSeconds));
    return read;
  }();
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
  // A reader that died since its last picture is found out here at the latest, and replaced once.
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
