// korvTavroPictureReader: decodes pictures and reads their barcodes for the library, one
// picture at a time, under the ceilings it sets on itself and in its sandbox (ReaderSandbox.h).
// The library starts it (see image/PictureReader.h), with its channel on descriptor 3:
//   korvTavroPictureReader MEGABYTES CPU-SECONDS
// Its first answer is Ready, naming what of the sandbox holds, or StartFailed with the reason, after
// which it exits. It ends when the channel ends. Built without sanitizers: they cannot start under
// its ceiling, nor in its sandbox.
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
#include "image/reader/ReaderSandbox.h"
#include "image/reader/PictureCpuTimer.h"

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
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGXCPU})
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

// False at the end of the channel or on a request that breaks the format. Pings before the
// request are answered on the way.
bool receive(Request& request) {
  unsigned char message[4 + protocol::requestBytes];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  size_t got = 0;
  while (got < sizeof message) {
    // A ping is 5 bytes: the length 1 and its kind; read up to there first.
    const size_t want = got < 5 ? 5 - got : sizeof message - got;
    iovec part{message + got, want};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(channel, &header, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
        if (request.file >= 0) close(request.file);
        std::memcpy(&request.file, CMSG_DATA(c), sizeof(int));
      }
    }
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

}  // namespace

// Free heap an idle reader keeps.
constexpr size_t kFreeKeptIdle = size_t(32) << 20;

int main(int argc, char** argv) {
  // What a decoder writes in its private folder is its own.
  umask(077);
  if (argc != 3) return 2;
  const long long megabytes = std::atoll(argv[1]);
  const long long cpuSeconds = std::atoll(argv[2]);
  if (megabytes <= 0 || cpuSeconds <= 0 || !setCeilings(megabytes)) return 2;
  korvImageCpp::setReaderCeilings(korvImageCpp::readerCeilingsOf(megabytes, cpuSeconds));
  // OpenCV's thread pool would map its threads' stacks against the ceiling and share the CPU
  // time of one picture among threads the budget does not see.
  cv::setNumThreads(0);
  catchFatalSignals();
  // The picture's CPU time runs out as RLIMIT_CPU would end it: SIGXCPU, reported as such.
  korvImageCpp::PictureCpuTimer cpuTimer;
  if (!cpuTimer.create(SIGXCPU)) return 2;
  warmUp();
  // Never a picture without the sandbox: a reader that cannot enter it says why and ends.
  std::string held;
  std::string error;
  if (!korvImageCpp::readerSandbox::enterSandbox(std::getenv(korvImageCpp::readerSandbox::privateFolderVariable),
                                                 held, error)) {
    sendStart(protocol::AnswerKind::StartFailed, error);
    return 4;
  }
  if (!sendStart(protocol::AnswerKind::Ready, held)) return 0;
  for (;;) {
    Request request;
    if (!receive(request)) return 0;
    void* mapped = mmap(nullptr, request.size, PROT_READ, MAP_SHARED, request.file, 0);
    close(request.file);
    if (mapped == MAP_FAILED) return 3;
    if (!cpuTimer.arm(std::chrono::seconds(cpuSeconds))) return 3;
    allocationFailed = 0;
    korvImageCpp::BarcodeReading reading;
    bool outOfMemory = false;
    try {
      reading = korvImageCpp::readFirstBarcodeInProcess(static_cast<const unsigned char*>(mapped),
                                                        static_cast<int>(request.size));
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (const std::exception& e) {
      reading.failure = e.what();
    }
    cpuTimer.disarm();
    munmap(mapped, request.size);
    // A picture whose decoder needed a file the sandbox could not confine says so.
    if (!outOfMemory && !reading.found && reading.failure.empty()) {
      reading.failure = korvImageCpp::readerSandbox::takePathRefusal();
      if (!reading.failure.empty()) reading.isPicture = true;
    }
    // An idle reader gives back what a large picture took; the few megabytes a seal's picture
    // leaves free are kept for the next one rather than faulted in again.
    if (mallinfo2().fordblks > kFreeKeptIdle) malloc_trim(0);
    std::vector<unsigned char> body;
    if (outOfMemory || (allocationFailed && !reading.found)) {
      body.push_back(static_cast<unsigned char>(protocol::AnswerKind::OutOfMemory));
    } else {
      body = protocol::readingAnswer(reading, maxText);
    }
    const std::vector<unsigned char> answer = protocol::framed(body);
    if (!sendAll(answer.data(), answer.size())) return 0;
  }
}
