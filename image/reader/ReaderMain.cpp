// korvTavroPictureReader: decodes pictures and reads their barcodes for the library, one picture
// per process, under the ceilings it sets on itself and in its sandbox (ReaderSandbox.h).
// The library starts it as a template (see image/PictureReader.h), with its channel on descriptor 3:
//   korvTavroPictureReader MEGABYTES CPU-SECONDS HOST-PID [alone]
// (with a fourth argument it is a reader itself, for one picture, started alone for a host that
// reads one: it enters the template's sandbox and then the reader's, as a forked reader is, and
// dies with the host; without HOST-PID it is such a reader too, bound to no host).
// The template loads the libraries and warms them up on pictures of its own, answers TemplateReady,
// and then only forks readers on request: it never reads a caller's byte. Each reader is the
// host's child (CLONE_PARENT), dies with the host, enters its sandbox, answers Ready naming what
// holds (or StartFailed with the reason), reads one picture, answers and ends. The template ends
// when its channel ends, and with the host. Built without sanitizers: they cannot start under the
// reader's ceiling, nor in its sandbox.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image/BarcodeReading.h"
#include "image/PictureSize.h"
#include "image/ReaderProtocol.h"
#include "image/reader/PictureCpuTimer.h"
#include "image/reader/ReaderSandbox.h"

namespace protocol = korvImageCpp::readerProtocol;

namespace {

// Set when an allocation fails under the memory ceiling: a decoder that gives up on a failed
// allocation makes the bytes look like no picture, which must not be the answer.
volatile sig_atomic_t allocationFailed = 0;

void noteFailure(const void* pointer, size_t size) {
  if (pointer == nullptr && size != 0) allocationFailed = 1;
}

}  // namespace

// The allocator's entry points, counted here before glibc's own: every library in the process
// allocates through them.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  noteFailure(p, size);
  return p;
}
void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  noteFailure(p, count * size);
  return p;
}
void* realloc(void* old, size_t size) {
  void* p = __libc_realloc(old, size);
  noteFailure(p, size);
  return p;
}
void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  noteFailure(p, size);
  return p;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr && size != 0) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t size) {
  void* p = __libc_valloc(size);
  noteFailure(p, size);
  return p;
}
void* pvalloc(size_t size) {
  void* p = __libc_pvalloc(size);
  noteFailure(p, size);
  return p;
}
}

namespace {

constexpr int channel = protocol::channelDescriptor;
// A message or text from a library longer than this is cut.
constexpr size_t maxText = 4096;

bool sendAll(const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(channel, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// si_code of a SIGSYS raised by a seccomp filter (SYS_SECCOMP).
constexpr int seccompTrap = 1;

// "korvTavroPictureReader: the sandbox refused system call N", written with async-signal-safe calls.
void showRefusedCall(const siginfo_t* info) {
  char text[96] = "korvTavroPictureReader: the sandbox refused system call ";
  size_t length = std::strlen(text);
  char digits[16];
  size_t count = 0;
  for (unsigned number = static_cast<unsigned>(info->si_syscall); count == 0 || number != 0; number /= 10)
    digits[count++] = static_cast<char>('0' + number % 10);
  while (count > 0) text[length++] = digits[--count];
  text[length++] = '\n';
  ssize_t ignored = write(STDERR_FILENO, text, length);
  (void)ignored;
}

// The caller learns of a fatal signal from the channel, even when it cannot wait for this
// process (a host that ignores SIGCHLD). Only async-signal-safe calls here.
void onFatalSignal(int signal, siginfo_t* info, void*) {
  if (signal == SIGSYS && info != nullptr && info->si_code == seccompTrap) showRefusedCall(info);
  unsigned char message[9] = {};
  size_t length = 5;
  if (allocationFailed) {
    message[0] = 1;
    message[4] = static_cast<unsigned char>(protocol::AnswerKind::OutOfMemory);
  } else {
    message[0] = 5;
    message[4] = static_cast<unsigned char>(protocol::AnswerKind::Signal);
    for (int i = 0; i < 4; ++i) message[5 + i] = static_cast<unsigned char>(static_cast<unsigned>(signal) >> (8 * i));
    length = 9;
  }
  send(channel, message, length, MSG_NOSIGNAL);
  // SA_RESETHAND restored the default action: this ends the process with the same signal.
  raise(signal);
}

void catchFatalSignals() {
  // Its own stack, so that a stack overflow is reported too.
  static unsigned char stack[64 * 1024];
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = sizeof stack;
  sigaltstack(&alternate, nullptr);
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
    sigaction(signal, &action, nullptr);
}

bool setCeilings(long long megabytes) {
  const rlimit noCore{0, 0};
  const rlim_t bytes = static_cast<rlim_t>(megabytes) << 20;
  const rlimit data{bytes, bytes};
  return setrlimit(RLIMIT_CORE, &noCore) == 0 && setrlimit(RLIMIT_DATA, &data) == 0;
}

struct Request {
  int file = -1;
  size_t size = 0;
};

// Answers a ping: the caller asks an idle reader whether it still answers.
bool answerPing() {
  const unsigned char alive[5] = {1, 0, 0, 0, static_cast<unsigned char>(protocol::AnswerKind::Alive)};
  return sendAll(alive, sizeof alive);
}

// One recvmsg on the channel, retried when a signal interrupts it: up to size bytes into data, and
// the descriptors of an SCM_RIGHTS message carrying count of them into descriptors, closing any
// held there before (a message carrying another number is passed over). What recvmsg returns.
ssize_t receiveWithDescriptors(unsigned char* data, size_t size, int flags, int* descriptors, size_t count) {
  constexpr size_t most = 2;
  alignas(cmsghdr) char control[CMSG_SPACE(most * sizeof(int))] = {};
  if (count > most) {
    errno = EINVAL;
    return -1;
  }
  iovec part{data, size};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = CMSG_SPACE(count * sizeof(int));
  ssize_t n;
  do {
    n = recvmsg(channel, &header, MSG_CMSG_CLOEXEC | flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return n;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(count * sizeof(int))) {
      for (size_t i = 0; i < count; ++i) {
        if (descriptors[i] >= 0) close(descriptors[i]);
        std::memcpy(&descriptors[i], CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      }
    }
  }
  return n;
}

// False at the end of the channel or on a request that breaks the format. Pings before the
// request are answered on the way.
bool receive(Request& request) {
  unsigned char message[4 + protocol::requestBytes];
  size_t got = 0;
  while (got < sizeof message) {
    // A ping is 5 bytes: the length 1 and its kind; read up to there first.
    const size_t want = got < 5 ? 5 - got : sizeof message - got;
    const ssize_t n = receiveWithDescriptors(message + got, want, 0, &request.file, 1);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
    if (got == 5 && protocol::getU32(message) == 1 && message[4] == protocol::pingKind) {
      if (!answerPing()) return false;
      got = 0;
    }
  }
  request.size = protocol::getU64(message + 5);
  struct stat file {};
  return protocol::getU32(message) == protocol::requestBytes && message[4] == protocol::requestKind &&
         request.file >= 0 && fstat(request.file, &file) == 0 && static_cast<uint64_t>(file.st_size) == request.size &&
         request.size > 0 && request.size <= INT_MAX;
}

std::string cut(std::string text) {
  if (text.size() > maxText) text.resize(maxText);
  return text;
}

// The first decode of a picture loads what decoding needs from files (GDAL's drivers and their
// configuration, with OpenCV's codecs): done on small pictures made here, before the sandbox
// closes the file system. Formats that OpenCV decodes through a temporary file are left out:
// nothing is written outside the private folder.
void warmUp() {
  const cv::Mat plain(16, 16, CV_8UC1, cv::Scalar(255));
  for (const char* extension : {".png", ".jpg"}) {
    try {
      std::vector<unsigned char> bytes;
      if (cv::imencode(extension, plain, bytes))
        korvImageCpp::readFirstBarcodeInProcess(bytes.data(), static_cast<int>(bytes.size()));
    } catch (const std::exception&) {
      // A format this OpenCV build lacks loads nothing.
    }
  }
}

// The first answer: Ready with what of the sandbox holds, or StartFailed with the reason.
bool sendStart(protocol::AnswerKind kind, const std::string& text) {
  std::vector<unsigned char> body{static_cast<unsigned char>(kind)};
  protocol::putField(body, cut(text));
  const std::vector<unsigned char> answer = protocol::framed(body);
  return sendAll(answer.data(), answer.size());
}


#ifdef KORV_READER_STAND_IN
// The tests' stand-in readers: this program with a behaviour of their own in place of decoding,
// run after the sandbox is entered, as code a decoder's fault gave control to would run.
#include KORV_READER_STAND_IN
#else
korvImageCpp::BarcodeReading readPicture(const unsigned char* data, int size) {
  return korvImageCpp::readFirstBarcodeInProcess(data, size);
}
#endif

// The address space in use, in bytes (0 when it cannot be read): measured by the template before
// its sandbox, it is what each reader it forks starts with. Shared mappings count there and not in
// the data segment: a reader's ceiling on the address space is this, its picture's own mapping and
// the memory ceiling less what its files may hold.
size_t addressSpaceInUse() {
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128] = {};
  const ssize_t n = read(file, text, sizeof text - 1);
  close(file);
  if (n <= 0) return 0;
  return static_cast<size_t>(std::strtoull(text, nullptr, 10)) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Room above the address space in use for what a reader maps besides its data: its stack's growth
// and the decoders' small mappings.
constexpr size_t addressSpaceRoom = size_t(16) << 20;

// Binds a resource (the data segment, the address space) at bytes or below, soft and hard: a
// reader cannot lift it again.
bool bindLimit(int resource, size_t bytes) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) return false;
  const rlim_t most = limit.rlim_max == RLIM_INFINITY ? bytes : std::min<rlim_t>(limit.rlim_max, bytes);
  limit.rlim_cur = most;
  limit.rlim_max = most;
  return setrlimit(resource, &limit) == 0;
}

// Reads the one picture of this reader and answers it; it gives up where the channel fails.
void readOnePicture(long long megabytes, long long cpuSeconds, korvImageCpp::PictureCpuTimer& cpuTimer, size_t inUse) {
  Request request;
  if (!receive(request)) return;
  // What its files may hold counts within the memory ceiling: the heap gets the rest.
  uint64_t space = 0;
  if (!korvImageCpp::readerSandbox::boundTemporaryFiles(request.size, space)) return;
  const size_t ceiling = static_cast<size_t>(megabytes) << 20;
  const size_t heap = ceiling - std::min<size_t>(space, ceiling);
  if (space != 0 && !bindLimit(RLIMIT_DATA, heap)) return;
  if (inUse != 0 && !bindLimit(RLIMIT_AS, inUse + heap + request.size + addressSpaceRoom)) return;
  void* mapped = mmap(nullptr, request.size, PROT_READ, MAP_SHARED, request.file, 0);
  close(request.file);
  if (mapped == MAP_FAILED) return;
  if (!cpuTimer.arm(std::chrono::seconds(cpuSeconds)) || !cpuTimer.holdToBackstop()) return;
  allocationFailed = 0;
  korvImageCpp::BarcodeReading reading;
  bool outOfMemory = false;
  try {
    reading = readPicture(static_cast<const unsigned char*>(mapped), static_cast<int>(request.size));
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::exception& e) {
    reading.failure = e.what();
  }
  cpuTimer.disarm();
  // A picture whose decoder needed a file the sandbox could not confine says so.
  if (!outOfMemory && !reading.found && reading.failure.empty()) {
    reading.failure = korvImageCpp::readerSandbox::takePathRefusal();
    if (!reading.failure.empty()) reading.isPicture = true;
  }
  std::vector<unsigned char> body;
  if (outOfMemory || (allocationFailed && !reading.found)) {
    body.push_back(static_cast<unsigned char>(protocol::AnswerKind::OutOfMemory));
  } else {
    body = protocol::readingAnswer(reading, maxText);
  }
  const std::vector<unsigned char> answer = protocol::framed(body);
  sendAll(answer.data(), answer.size());
}

// Whether this process dies with the host: asked after the signal is set, since the host may have
// gone before, and then its id is no longer the parent's.
bool diesWithHost(pid_t host) { return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == host; }

// Enters the rest of the reader's sandbox (the template's is entered already: in a reader forked
// from the template, or in the template's own process for a reader on its own), says Ready naming
// what holds, reads one picture and ends.
[[noreturn]] void serveOnePicture(long long megabytes, long long cpuSeconds, size_t inUse) {
  // The picture's CPU time runs out as RLIMIT_CPU would end it: SIGXCPU, reported as such.
  korvImageCpp::PictureCpuTimer cpuTimer;
  if (!cpuTimer.create(SIGXCPU)) {
    sendStart(protocol::AnswerKind::StartFailed, "no CPU-time timer could be made");
    _exit(4);
  }
  // Never a picture without the sandbox: a reader that cannot enter it says why and ends.
  std::string held;
  std::string error;
  if (!korvImageCpp::readerSandbox::enterReaderSandbox(held, error)) {
    sendStart(protocol::AnswerKind::StartFailed, error);
    _exit(4);
  }
  if (sendStart(protocol::AnswerKind::Ready, held)) readOnePicture(megabytes, cpuSeconds, cpuTimer, inUse);
  _exit(0);
}

// A reader forked from the template: it becomes a process group of its own that dies with the
// host and takes its channel and standard error before it serves its picture.
[[noreturn]] void becomeReader(int readerChannel, int readerErrors, pid_t host, long long megabytes,
                               long long cpuSeconds, size_t inUse) {
  setpgid(0, 0);
  if (!diesWithHost(host)) _exit(0);
  if (dup2(readerErrors, STDERR_FILENO) < 0 || dup2(readerChannel, channel) < 0) _exit(0);
  close_range(channel + 1, ~0U, 0);
  serveOnePicture(megabytes, cpuSeconds, inUse);
}

// A fork request from the host with the reader's two descriptors; false at the end of the channel
// or on a request that breaks the format.
bool receiveFork(int& readerChannel, int& readerErrors) {
  unsigned char head[4 + 1];
  int descriptors[2] = {-1, -1};
  const ssize_t n = receiveWithDescriptors(head, sizeof head, MSG_WAITALL, descriptors, 2);
  readerChannel = descriptors[0];
  readerErrors = descriptors[1];
  return n == static_cast<ssize_t>(sizeof head) && readerChannel >= 0 && protocol::getU32(head) == 1 &&
         head[4] == protocol::forkKind;
}

bool sendForked(pid_t pid) {
  std::vector<unsigned char> body{static_cast<unsigned char>(protocol::AnswerKind::Forked)};
  protocol::putU32(body, static_cast<uint32_t>(pid));
  const std::vector<unsigned char> answer = protocol::framed(body);
  return sendAll(answer.data(), answer.size());
}

}  // namespace

int main(int argc, char** argv) {
  // What a decoder writes in its tmpfs is its own.
  umask(077);
  if (argc < 3 || argc > 5) return 2;
  const long long megabytes = std::atoll(argv[1]);
  const long long cpuSeconds = std::atoll(argv[2]);
  const pid_t host = argc >= 4 ? static_cast<pid_t>(std::atoll(argv[3])) : 0;
  if (megabytes <= 0 || cpuSeconds <= 0 || (argc >= 4 && host <= 1) || !setCeilings(megabytes)) return 2;
  // The template dies with the host; one whose host is gone already ends.
  if (host != 0 && !diesWithHost(host)) return 2;
  korvImageCpp::setReaderCeilings(korvImageCpp::readerCeilingsOf(megabytes, cpuSeconds));
  // OpenCV's thread pool would map its threads' stacks against the ceiling and share the CPU
  // time of one picture among threads the budget does not see; the template must also be
  // single-threaded whenever it forks.
  cv::setNumThreads(0);
  catchFatalSignals();
  warmUp();
  const size_t inUse = addressSpaceInUse();
  // A reader on its own, for one picture: started alone, or without its host's id.
  const bool alone = argc == 5 || host == 0;
  // Nothing more of the template's own is shown: each reader gets its own standard error. A
  // reader on its own keeps the one it was given.
  if (!alone) {
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
      dup2(quiet, STDERR_FILENO);
      close(quiet);
    }
  }
  // What every reader inherits is entered once; a template that cannot enter it forks none.
  std::string held;
  std::string error;
  if (!korvImageCpp::readerSandbox::enterTemplateSandbox(held, error)) {
    sendStart(protocol::AnswerKind::StartFailed, error);
    return 4;
  }
  // Asked again: the host may have gone meanwhile.
  if (host != 0 && !diesWithHost(host)) return 2;
  // A reader on its own goes on into the reader's sandbox, as a forked one would, holding no
  // descriptor but its channel and standard streams.
  if (alone) {
    close_range(channel + 1, ~0U, 0);
    serveOnePicture(megabytes, cpuSeconds, inUse);
  }
  if (!sendStart(protocol::AnswerKind::TemplateReady, held)) return 0;
  for (;;) {
    int readerChannel = -1;
    int readerErrors = -1;
    if (!receiveFork(readerChannel, readerErrors)) return 0;
    // The reader is the host's child, as if the host had started it: the host waits for it and
    // reads how it ended. Single-threaded here, so nothing is held by a thread the child lacks.
    const long pid = syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (pid == 0) becomeReader(readerChannel, readerErrors, host, megabytes, cpuSeconds, inUse);
    const int forkError = errno;
    close(readerChannel);
    close(readerErrors);
    const bool told = pid > 0 ? sendForked(static_cast<pid_t>(pid))
                              : sendStart(protocol::AnswerKind::StartFailed,
                                          std::string("no reader could be forked (") + std::strerror(forkError) + ")");
    if (!told) return 0;
  }
}
