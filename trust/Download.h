// HTTP(S) GET of one resource through libcurl.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Iso22376 {
class Log;
}

// Appends the body served at url to out. 0 when the server answered 200; otherwise -8008 with
// one error item "<who>: Download error (...)." in log (may be null). An address that is not
// fetchable (isFetchableAddress) is refused before any connection, with "<who>: '<url>' is not
// an http or https address.". Only http and https are spoken, also for redirects (at most 10,
// and only to https from https); server certificates are always verified; a body that would
// make out larger than 64 MiB fails the download.
int download(Iso22376::Log* log, std::vector<unsigned char>& out, const char* url, const char* who);

// libcurl write callback: userdata holds the address of a variable holding the output vector.
// Appends the block, keeping one zero byte behind the data in the vector's storage.
size_t curl_write_data(void* data, size_t size, size_t count, void* userdata);

namespace korvTavroCpp {

// Whether the address names the http or https scheme ("http:" or "https:" at its start,
// compared without case): what tells a network address from a local file name.
bool hasHttpScheme(const std::string& address);

// Whether the address may be fetched: an absolute http or https address ("http://" or
// "https://", without case) with a host, holding no blank or control character, that libcurl's
// URL parser takes as it stands. A scheme-less, relative or "//host/x" address never is, so
// libcurl never guesses a scheme for one.
bool isFetchableAddress(const std::string& address);

// A fetchable address whose scheme is https.
bool isHttpsAddress(const std::string& address);

// 0 for a fetchable address; otherwise -8008 with the error item "<who>: '<address>' is not an
// http or https address." in log (may be null).
int checkFetchableAddress(Iso22376::Log* log, const std::string& address, const char* who);

// The address as a log message may show it: control characters as '?'.
std::string printableAddress(const std::string& address);

// Largest response body kept by download.
constexpr size_t downloadBodyLimit = size_t(64) << 20;

// Internal setting: a PEM file of the certification authorities that server certificates must
// chain to, replacing the platform's trust store; empty (the default) uses the platform's store.
// Kept internal: it is never exported from the shared library.
void setDownloadCaFile(const std::string& path);

}  // namespace korvTavroCpp
