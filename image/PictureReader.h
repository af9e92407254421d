// Pictures are decoded and searched for barcodes in reader processes (korvTavroPictureReader),
// never in the caller's: a decoder or the barcode library that aborts, crashes, or runs away with
// memory or time ends one reading with a reason, and the caller goes on.
//
// Ceilings, enforced by the operating system: the reader's data segment (RLIMIT_DATA, set by the
// reader itself; OpenCV runs single-threaded there), its files (one, of the picture's bytes and a
// few pages at most, RLIMIT_FSIZE, set when the picture arrives; what they may hold is taken off
// the data segment and address space, so that heap and files together stay within the memory
// ceiling), its CPU time per picture (a timer on its CPU clock armed for exactly the budget when
// the picture arrives, RLIMIT_CPU a backstop behind it; see image/reader/PictureCpuTimer.h) and a
// wall-clock deadline after which the caller kills it; no core dumps. A limit of the caller's own that is lower (its data segment, address space or
// CPU time) lowers the ceiling, and a picture stopped there is told so. Every wait on a reader is
// bounded by the deadline.
//
// One picture, one reader: no reader is ever given a second picture. The program is started once
// (posix_spawn, a process group of its own) as a template that loads the libraries, warms them up
// on pictures of its own, enters the part of the sandbox every reader shares and then only forks
// readers, each the caller's child (with a tmpfs root of its own where a mount namespace holds,
// else no file at all), in which it enters the rest of the sandbox before it is handed its
// picture. One template serves two readers at once; more are
// started beside it for callers on more threads, and readers are forked ahead of need, one for
// each caller waiting or busy, up to the CPUs this process may use and the setting (further
// readings wait, served in the order they came). A process that reads one picture
// (readPicturesAlone) starts the program as that picture's reader alone instead. A reader found
// dead or stopped before its picture is passed over. A reader that ends, however it ends, takes
// its process group (and its tmpfs) with it. Template and readers die with the host (parent-death signal). At exit, or
// when the library unloads, every reader and template, busy or idle, is ended; a child of fork()
// drops the pool it inherited without touching the parent's processes.
//
// The reader program is looked for at $KORVTAVRO_READER, else at a path fixed at build time
// relative to the program (a statically linked one: /proc/self/exe) or to libkorvTavro.so (its
// own mapping), as installed: <libexec>/korvTavro/korvTavroPictureReader. It gets LC_ALL=C and the
// caller's LD_LIBRARY_PATH, nothing else of the caller's environment.
#pragma once

#include <cstdint>
#include <string>

namespace korvImageCpp {

struct ReaderLimits {
  int64_t megabytes = 0;  // memory ceiling of a reader, 1,048,576 bytes each
  int cpuSeconds = 0;     // CPU time a reader may spend on one picture
  int wallSeconds = 0;    // wall-clock time the caller waits for one picture
  int readers = 0;        // most readers at once (also bounded by the CPUs this process may use)
  std::string error;      // set when KORVTAVRO_READER_LIMITS is malformed: no picture is read
  // Set when a limit of the caller's own lowered the ceiling: the phrase that names it.
  std::string memoryBound;
  std::string cpuBound;
  int64_t hostCpuSeconds = 0;  // the caller's CPU time limit, which its readers inherit; 0: none
};

// The caller's own limits (soft), in bytes and seconds; 0 where there is none.
struct HostLimits {
  uint64_t dataBytes = 0;
  uint64_t addressSpaceBytes = 0;
  uint64_t cpuSeconds = 0;
};

HostLimits currentHostLimits();

// The ceilings lowered to the caller's limits where those are lower. A reader's lifetime CPU time
// counts against the caller's CPU limit: its ceiling per picture keeps a second of it for the
// reader's own start.
ReaderLimits withinHostLimits(ReaderLimits limits, const HostLimits& host);

// The ceilings, read once from KORVTAVRO_READER_LIMITS ("megabytes,cpu,wall,readers": four
// positive integers) or the defaults below, within the caller's own limits.
const ReaderLimits& readerLimits();

// Measured with the Release build on an 8-CPU machine at a load of 7: the plain 8-bit grey PNG of
// 7000 x 7000 reads in 2.6 s of CPU time, 2.6 s, 211 MB at its peak (the reader's); a 600 dpi A4
// scan saved as a progressive CMYK JPEG of quality 90 in 2.9 s of CPU time, 3.2 s, 378 MB (5.9 s
// of CPU time at a load of 22). The defaults read the second and stop any picture within three
// times the first's memory and time: a reader stopped at the CPU ceiling has spent 6.0 s on the
// picture, one stopped at the data ceiling about 615 MB resident. Measured again with every core
// busy (load 20 to 25): the plain PNG 2.5 to 2.6 s of CPU time, the CMYK page 1.3 to 1.6 s, a
// 300 dpi A4 colour JPEG 2000 1.6 to 1.7 s (see the README). The CPU time bounds the work; the deadline
// catches a reader that waits, and leaves room for a machine whose load stretches every picture
// (at a load of 22 on 8 CPUs a 4 s reading took 12 s).
constexpr int64_t defaultReaderMegabytes = 560;
constexpr int defaultReaderCpuSeconds = 6;
constexpr int defaultReaderWallSeconds = 20;
constexpr int defaultReaders = 8;

// Parses a KORVTAVRO_READER_LIMITS value (null: the defaults).
ReaderLimits parseReaderLimits(const char* value);

// For a process that reads one picture (the command line): each picture's reader is then the
// program started for it alone, in the same sandbox, rather than forked from a template, which
// for a single picture only adds a fork and a process to end. Call before the first picture.
void readPicturesAlone();

// What confines the readers, as the first reader of this process named it in its Ready: true with
// held once per process, the first time it is asked after a reader was ready; false ever after.
bool takeReaderConfinement(std::string& held);

}  // namespace korvImageCpp
