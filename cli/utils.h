// Supporting functions of the verification program: the resource callback that keeps a
// download cache as files in a folder, the console rendering of the log and of the
// verification record, and the whole-file functions it reads and writes with.
//
// Cache hardening: a cache file is replaced atomically (a unique temporary file in the same
// folder, then a rename over the name), so a failed write leaves the old file intact, and a
// symbolic link planted at the name is replaced, never written through. A file's name is
// bound to the exact address (cacheFileName), so no address is ever served another one's file.
#pragma once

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

// The seal's resource callback. userData is the cache folder as a zero-terminated text; a
// resource is served from the file cacheFileName gives its address unless an update is
// required, else downloaded and stored there. Returns 0 or the failing step's code; never
// throws (-8006 when memory runs out, -8007 for any other exception).
int tavroCallbackHandler(void* userData, korvTavroCpp::korvTavroResourceCallbackArgs* args);

// Replaces the file at path with the bytes: written to a temporary file in the same folder,
// then renamed over path. False, with the old file untouched and no temporary file left,
// when any step fails.
bool replaceFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

// True when path names an existing folder.
bool isDirectory(const std::string& path);

// Prints the seal's log on the standard output, one "<prefix><message>" line per item;
// debug items only when debug is set.
void printLogToConsole(const std::shared_ptr<korvTavroCpp::Tavro>& seal, bool debug);

// "Ok" for 1, "Error" for 0, "Unverified" for any other value of a verification tri-state.
const char* verifResult(int value);

// Console prefix of a log item type ("Info : ", "Error: ", ...); "?: " outside the table.
const char* logItemType2Str(int type);

// Whether an item is shown: never a null one, a debug item only when debug is set.
bool isValidTest(const Iso22376::LogItem* item, bool debug);
