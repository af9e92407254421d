/*
 * Fetches one http or https resource into a byte vector through libcurl, after screening its
 * address so that libcurl never guesses a scheme or a host. The path runs from download through
 * checkFetchableAddress and isFetchableAddress, then a one-time libcurl global setup, an easy
 * handle configured per call, and curl_write_data appending each received block to the caller's
 * vector. The only shared state is the CA file path, which setDownloadCaFile writes and each
 * download reads once, both under caFileMutex. Every failure returns
 * Iso22376::Status::DownloadError, logged when a log is given.
 */
#include "trust/Download.h"

#include <strings.h>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "iso22376/Log.h"
#include "iso22376/StatusCodes.h"

namespace {

std::mutex caFileMutex;
std::string caFile;

// Returns a copy, so a path set by another thread while a transfer runs cannot change the string
// that transfer uses.
std::string currentCaFile() {
  std::lock_guard<std::mutex> lock(caFileMutex);
  return caFile;
}

// Logs the failure when log is not null, then returns the one error code that download gives for
// every kind of failure.
int logFailure(Iso22376::Log* log, const char* who, CURLcode code) {
  if (log) {
    if (code == CURLE_HTTP_RETURNED_ERROR)
      log->addErrorFormat(Iso22376::Status::DownloadError, "%s: Download error (HTTP response %d).",
                          who, 0);
    else
      log->addErrorFormat(Iso22376::Status::DownloadError,
                          "%s: Download error (internal error code %d '%s').", who,
                          static_cast<int>(code), curl_easy_strerror(code));
  }
  return Iso22376::Status::DownloadError;
}

bool startsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // The size test comes first, so strncasecmp never reads past the end of a shorter text.
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

namespace korvTavroCpp {

bool hasHttpScheme(const std::string& address) {
  return startsWithNoCase(address, "http:") || startsWithNoCase(address, "https:");
}

bool isFetchableAddress(const std::string& address) {
  size_t authority = 0;
  if (startsWithNoCase(address, "http://")) {
    authority = 7;
  } else if (startsWithNoCase(address, "https://")) {
    authority = 8;
  } else {
    return false;
  }
  // libcurl's parser takes "http:/x" and "http:///x" as naming the host x: the authority is
  // required here, right behind the "//".
  if (authority >= address.size() || address[authority] == '/') return false;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    // Rejects the space, every control byte and DEL; bytes from 0x80 upward pass to libcurl's
    // parser.
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  // A URL that parses but has no host, or an empty one, is refused; curl_free accepts the null
  // left when the get fails.
  const bool named = curl_url_get(url.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr && *host != '\0';
  curl_free(host);
  return named;
}

bool isHttpsAddress(const std::string& address) {
  return startsWithNoCase(address, "https://") && isFetchableAddress(address);
}

std::string printableAddress(const std::string& address) {
  std::string shown = address;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Unlike isFetchableAddress, the space is kept here, since only characters that would garble a
    // log line are masked.
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return shown;
}

int checkFetchableAddress(Iso22376::Log* log, const std::string& address, const char* who) {
  if (isFetchableAddress(address)) return 0;
  if (log != nullptr) {
    log->addErrorFormat(Iso22376::Status::DownloadError, "%s: '%s' is not an http or https address.",
                        who != nullptr ? who : "", printableAddress(address).c_str());
  }
  return Iso22376::Status::DownloadError;
}

void setDownloadCaFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(caFileMutex);
  caFile = path;
}

}  // namespace korvTavroCpp

size_t curl_write_data(void* data, size_t size, size_t count, void* userdata) {
  // userdata is the address of download's local pointer target, so two dereferences reach the
  // output vector.
  auto& out = **static_cast<std::vector<unsigned char>**>(userdata);
  size_t n = size * count;
  size_t k = out.size();
  // Written to avoid overflow: with the 64 MiB limit (67108864), k = 67108000 and n = 1000 give
  // 1000 > 864, so the block is refused.
  if (k > korvTavroCpp::downloadBodyLimit || n > korvTavroCpp::downloadBodyLimit - k)
    return 0;  // libcurl ends the transfer with a write error
  // Growing one byte past the data zero-fills it; trimming back leaves that zero byte in the
  // storage behind the appended block.
  out.resize(k + n + 1);
  if (n) std::memcpy(out.data() + k, data, n);
  out.resize(k + n);
  return n;
}

int download(Iso22376::Log* log, std::vector<unsigned char>& out, const char* url,
             const char* who) {
  if (!who) who = "";
  if (!url) url = "";
  // The address is refused before libcurl is initialised or any connection is made.
  const int refused = korvTavroCpp::checkFetchableAddress(log, url, who);
  if (refused != 0) return refused;
  static std::once_flag globalInit;
  // call_once makes curl_global_init run once even when several threads download at the same time.
  std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return logFailure(log, who, CURLE_OUT_OF_MEMORY);

  std::vector<unsigned char>* target = &out;
  std::string ca = currentCaFile();
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, curl_write_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &target);
  // A fetched document must never make libcurl read a local file or speak another protocol.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A download that started on https is never redirected to plain http.
  const bool secure = korvTavroCpp::isHttpsAddress(url);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when downloads run
  // on several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Refuses a body whose announced size exceeds the limit; curl_write_data enforces the same limit
  // on bodies that announce none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(korvTavroCpp::downloadBodyLimit));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());

  CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) return logFailure(log, who, result);

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // No option makes HTTP errors fail the transfer, so a 404 completes as CURLE_OK and is rejected
  // here by its status; only 200 counts as success.
  if (status == 200) return 0;
  if (log)
    log->addErrorFormat(Iso22376::Status::DownloadError, "%s: Download error (HTTP response %d).",
                        who, static_cast<int>(status));
  return Iso22376::Status::DownloadError;
}
