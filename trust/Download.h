// HTTP(S) GET of one resource through libcurl.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Iso22376 {
class Log;
}

// Appends the body served at url to out. 0 when the server answered 200; otherwise -8008 with
// one error item "<who>: Download error (...)." in log (may be null). Only http and https are
// spoken, also for redirects (at most 10, and only to https from https); server certificates are always verified; a body that
// would make out larger than 64 MiB fails the download.
int download(Iso22376::Log* log, std::vector<unsigned char>& out, const char* url, const char* who);

// libcurl write callback: userdata holds the address of a variable holding the output vector.
// Appends the block, keeping one zero byte behind the data in the vector's storage.
size_t curl_write_data(void* data, size_t size, size_t count, void* userdata);

namespace korvTavroCpp {

// Largest response body kept by download.
constexpr size_t downloadBodyLimit = size_t(64) << 20;

// Internal setting: a PEM file of the certification authorities that server certificates must
// chain to, replacing the platform's trust store; empty (the default) uses the platform's store.
// Kept internal: it is never exported from the shared library.
void setDownloadCaFile(const std::string& path);

}  // namespace korvTavroCpp
