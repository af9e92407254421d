#include "cli/utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <new>

#include "iso22376/ConsoleText.h"
#include "trust/Certificate.h"
#include "trust/Download.h"

using korvTavroCpp::ResourceCallbackArgs;

namespace {

// The permissions an ordinary new file would get; mkstemp alone would make it private.
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// 0, or the errno of the write that failed.
int writeAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary name beside path; the name part is cut so that the whole stays a valid name.
// It holds dots, so it is never a cache file's name.
std::string temporaryNameFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 200) name.resize(200);
  return folderOf(path) + "/." + name + ".XXXXXX";
}

bool sameFile(const struct stat& a, int fd) {
  struct stat b {};
  return fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An output written through what already stands at path. A regular file reached this way (a
// link to one) is emptied first and emptied again when the write fails; when it is the file
// behind the standard output or error, the bytes go through that stream instead, after what
// the run printed, so the report is neither overwritten nor cut.
int writeInPlace(const std::string& path, const unsigned char* data, size_t length) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, newFileMode());
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (S_ISREG(st.st_mode)) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
      if (!sameFile(st, stream)) continue;
      close(fd);
      std::cout.flush();
      std::cerr.flush();
      fflush(nullptr);
      return writeAll(stream, data, length);
    }
  }
  const bool regular = S_ISREG(st.st_mode);
  int error = regular && ftruncate(fd, 0) != 0 ? errno : 0;
  if (error == 0) error = writeAll(fd, data, length);
  if (error != 0 && regular) {
    const int ignored = ftruncate(fd, 0);  // the first error is the one reported
    (void)ignored;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

std::string cacheFileName(const std::string& address) {
  std::string name = ResourceCallbackArgs::convertUriToResourceName(address);
  if (name.size() > 100) name.resize(100);
  return name + "-" + korvTavroCpp::computeSha256(address).substr(0, 16);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int replaceFile(const std::string& path, const void* data, size_t length) {
  struct stat existing {};
  const bool replacesFile = lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  const mode_t mode = replacesFile ? static_cast<mode_t>(existing.st_mode & 07777) : newFileMode();

  std::string temporary = temporaryNameFor(path);
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fchmod(fd, mode) != 0 ? errno : 0;
  if (error == 0) error = writeAll(fd, static_cast<const unsigned char*>(data), length);
  // Some file systems report a lost write only when it reaches the disk or at close.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  return error;
}

int writeOutputFile(const std::string& path, const void* data, size_t length) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return writeInPlace(path, static_cast<const unsigned char*>(data), length);
  }
  const int error = replaceFile(path, data, length);
  if (error != 0) removeRegularFile(path);
  return error;
}

bool removeRegularFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0;
}

InputRead readInputFile(const std::string& path, long long limit, std::vector<unsigned char>& bytes,
                        long long& size) {
  // Blocking, so that a FIFO waits for its writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == EISDIR ? InputRead::Directory : InputRead::Unreadable;
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return InputRead::Unreadable;
  if (S_ISDIR(st.st_mode)) return InputRead::Directory;
  if (S_ISREG(st.st_mode) && st.st_size > limit) {
    size = st.st_size;
    return InputRead::TooLarge;
  }

  // Also a regular file is read to its end, so that one that grows meanwhile is still bounded.
  std::vector<unsigned char> content;
  const size_t bound = static_cast<size_t>(limit);
  size_t used = 0;
  while (true) {
    if (content.size() - used < 65536) content.resize(std::min(used + 65536, bound + 1));
    if (used > bound) {
      size = -1;
      return InputRead::TooLarge;
    }
    const ssize_t got = read(fd, content.data() + used, content.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return InputRead::Unreadable;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  content.resize(used);
  bytes.swap(content);
  return InputRead::Read;
}

std::string CacheFolder::pathOf(const std::string& address) const {
  if (folder_.empty() || !korvTavroCpp::isFetchableAddress(address)) return std::string();
  return folder_ + "/" + cacheFileName(address);
}

void CacheFolder::hold(const std::string& address, const std::vector<unsigned char>& bytes) {
  held_.push_back(Held{address, bytes});
}

void CacheFolder::keepTaken(const korvTavroCpp::Tavro& seal) {
  for (const Held& answer : held_) {
    const std::string path = pathOf(answer.address);
    if (path.empty()) continue;
    if (!seal.downloadCache.wasTaken(answer.address, korvTavroCpp::DownloadCache::sha256Hex(answer.bytes))) continue;
    replaceFile(path, answer.bytes.data(), answer.bytes.size());
  }
  held_.clear();
}

int tavroCallbackHandler(void* userData, korvTavroCpp::korvTavroResourceCallbackArgs* args) {
  try {
    int status = ResourceCallbackArgs::checkHandle(args);
    if (status != korvTavroCpp::Success) return status;
    ResourceCallbackArgs& request = *args->object;

    // Without a folder there is no file to use: the resource is only downloaded. An address
    // that may not be fetched touches no file (the download refuses it).
    CacheFolder* cache = static_cast<CacheFolder*>(userData);
    const std::string path = cache != nullptr ? cache->pathOf(request.uri) : std::string();

    bool requiresUpdate = false;
    request.getRequiresUpdate(&requiresUpdate);
    if (!path.empty() && !requiresUpdate) {
      // An empty or unreadable file counts as absent.
      std::vector<unsigned char> bytes;
      if (Utils::readBinaryFile(path, bytes) && !bytes.empty()) {
        return request.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
      }
    }

    status = cache != nullptr ? cache->fetch(request) : request.download();
    if (status != korvTavroCpp::Success || path.empty()) return status;
    // The request keeps the fetched bytes whatever becomes of the file.
    if (requiresUpdate) {
      cache->hold(request.uri, request.outputData);
    } else {
      replaceFile(path, request.outputData.data(), request.outputData.size());
    }
    return korvTavroCpp::Success;
  } catch (const std::bad_alloc&) {
    return korvTavroCpp::MemoryError;
  } catch (...) {
    return korvTavroCpp::InternalError;
  }
}

void printLogToConsole(const std::shared_ptr<korvTavroCpp::Tavro>& seal, bool debug) {
  if (!seal || seal->getLog() == nullptr) return;
  const Iso22376::Log& log = *seal->getLog();
  for (int i = 0; i < log.getCount(); ++i) {
    const Iso22376::LogItem* item = log.get(i);
    if (!isValidTest(item, debug)) continue;
    std::cout << logItemType2Str(item->type) << Iso22376::consoleText(item->message) << std::endl;
  }
}

const char* logItemType2Str(int type) {
  switch (type) {
    case Iso22376::LogUndefined:
      return "Undef: ";
    case Iso22376::LogInformation:
      return "Info : ";
    case Iso22376::LogWarning:
      return "Warn : ";
    case Iso22376::LogError:
      return "Error: ";
    case Iso22376::LogDebug:
      return "Debug: ";
    default:
      return "?: ";
  }
}

bool isValidTest(const Iso22376::LogItem* item, bool debug) {
  if (item == nullptr) return false;
  return debug || item->type != Iso22376::LogDebug;
}
