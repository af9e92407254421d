#include "cli/utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <new>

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

bool writeAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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

bool replaceFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes) {
  // Cache file names never hold a '.', so this name cannot be taken by a cache entry.
  std::string temporary = folderOf(path) + "/.download.XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, newFileMode()) == 0 && writeAll(fd, bytes.data(), bytes.size());
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

int tavroCallbackHandler(void* userData, korvTavroCpp::korvTavroResourceCallbackArgs* args) {
  try {
    int status = ResourceCallbackArgs::checkHandle(args);
    if (status != korvTavroCpp::Success) return status;
    ResourceCallbackArgs& request = *args->object;

    // Without a folder there is no file to use: the resource is only downloaded. An address
    // that may not be fetched touches no file (the download refuses it).
    const char* folder = static_cast<const char*>(userData);
    const bool useCache = folder != nullptr && *folder != '\0' && korvTavroCpp::isFetchableAddress(request.uri);
    const std::string path = useCache ? std::string(folder) + "/" + cacheFileName(request.uri) : std::string();

    bool requiresUpdate = false;
    request.getRequiresUpdate(&requiresUpdate);
    if (useCache && !requiresUpdate) {
      // An empty or unreadable file counts as absent.
      std::vector<unsigned char> bytes;
      if (Utils::readBinaryFile(path, bytes) && !bytes.empty()) {
        return request.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
      }
    }

    status = request.download();
    if (status != korvTavroCpp::Success) return status;
    // The request keeps the downloaded bytes whatever becomes of the file.
    if (useCache) replaceFileAtomically(path, request.outputData);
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
    std::cout << logItemType2Str(item->type) << item->message << std::endl;
  }
}

const char* verifResult(int value) {
  if (value == 1) return "Ok";
  if (value == 0) return "Error";
  return "Unverified";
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
