// Supporting functions of the verification program: the resource callback that keeps a
// download cache as files in a folder, the console rendering of the log and of the
// verification record, and the whole-file functions it reads and writes with.
//
// Cache hardening: a cache file is replaced atomically (replaceFile), so a failed write leaves
// the old file intact, and a symbolic link planted at the name is replaced, never written
// through. A file's name is
// bound to the exact address (cacheFileName), so no address is ever served another one's file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ResourceCallbackArgs.h"
#include "core/Tavro.h"
#include "core/Utils.h"
#include "iso22376/Log.h"

// The program reads and writes whole files through the library's helpers.
namespace Utils {
using ::readBinaryFile;
using ::readTextFile;
using ::writeBinaryFile;
using ::writeTextFile;
}  // namespace Utils

// The name of the cache file of an address: its readable resource name (convertUriToResourceName)
// cut to at most 100 characters, "-", then the first 16 digits of the lower-case hexadecimal
// SHA-256 of the address's bytes.
std::string cacheFileName(const std::string& address);

// The download cache folder of a run (-c), the resource callback's user data. What lasts keeps
// only what was taken: the answer to an update request (a refresh of a stale list or CRL) is
// held in memory, and once the verification ends keepTaken writes it only when the verification
// took it. A refresh a check refused (an older document, a page that is not the document) leaves
// the file as it was, so the next run on the folder does not trust it either.
class CacheFolder {
 public:
  explicit CacheFolder(std::string folder) : folder_(std::move(folder)) {}
  const std::string& folder() const { return folder_; }
  // The file of an address in the folder (cacheFileName); empty when the address may not be
  // fetched or there is no folder, so that no file is touched.
  std::string pathOf(const std::string& address) const;

  // Holds the answer to an update request of the address until keepTaken.
  void hold(const std::string& address, const std::vector<unsigned char>& bytes);
  // Writes each held answer that the seal's last verification took into its address's file,
  // the others nowhere, and forgets them all.
  void keepTaken(const korvTavroCpp::Tavro& seal);

  // Fetches what the folder does not serve into the request's output: a plain download.
  std::function<int(korvTavroCpp::ResourceCallbackArgs&)> fetch = [](korvTavroCpp::ResourceCallbackArgs& request) {
    return request.download();
  };

 private:
  struct Held {
    std::string address;
    std::vector<unsigned char> bytes;
  };
  std::string folder_;
  std::vector<Held> held_;
};

// The seal's resource callback. userData is the run's CacheFolder (null: the resource is only
// fetched). A request without an update is served from the file cacheFileName gives its
// address, else fetched and stored there; an update request is fetched and its answer held for
// keepTaken. Returns 0 or the failing step's code; never throws (-8006 when memory runs out,
// -8007 for any other exception).
int tavroCallbackHandler(void* userData, korvTavroCpp::korvTavroResourceCallbackArgs* args);

// Replaces the file at path with the bytes: written to ".<name>.XXXXXX" in path's folder (with
// the mode of the regular file it replaces, else an ordinary new file's), then renamed over
// path. Returns 0, or the errno of the failed step with path untouched and no temporary file
// left. Whatever path held that is not a folder, a symbolic link included, is replaced.
int replaceFile(const std::string& path, const void* data, size_t length);

// Writes an output file whole. A path that exists and is not a regular file (a device, a FIFO,
// a link such as /dev/stdout) is written in place, through the standard stream when it is the
// same file; any other is replaced by replaceFile, so it never holds a cut file. Returns 0 or
// the errno of the failed step; after a failure no bytes of this write are left at a regular
// path, and a regular file that was at path is gone.
int writeOutputFile(const std::string& path, const void* data, size_t length);

// Removes the regular file at path; anything else is left alone. True when a file was removed.
bool removeRegularFile(const std::string& path);

// How reading the seal input went.
enum class InputRead { Read, Unreadable, Directory, TooLarge };

// Reads the input file of a verification: a regular file whole when it holds at most limit
// bytes (else TooLarge with its size in size), anything else readable (a pipe, /dev/stdin) as a
// stream up to its end, TooLarge once more than limit bytes arrived (size -1: the total is
// unknown). bytes is set only on Read.
InputRead readInputFile(const std::string& path, long long limit, std::vector<unsigned char>& bytes,
                        long long& size);

// True when path names an existing folder.
bool isDirectory(const std::string& path);

// Prints the seal's log on the standard output, one "<prefix><message>" line per item, the
// message as Iso22376::consoleText gives it; debug items only when debug is set.
void printLogToConsole(const std::shared_ptr<korvTavroCpp::Tavro>& seal, bool debug);

// Console prefix of a log item type ("Info : ", "Error: ", ...); "?: " outside the table.
const char* logItemType2Str(int type);

// Whether an item is shown: never a null one, a debug item only when debug is set.
bool isValidTest(const Iso22376::LogItem* item, bool debug);
