// In-memory cache of one seal: fetched resources by address and verified certificate links.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvTavroCpp {

enum DownloadCacheItemStatus : int {
  DownloadCacheItemNone = 0,      // no entry
  DownloadCacheItemData = 1,      // bytes stored
  DownloadCacheItemVerified = 2,  // certificate verified under the entry its link names
};

struct DownloadCacheItem {
  DownloadCacheItemStatus status = DownloadCacheItemNone;
  std::vector<unsigned char> bytes;
  std::string link;

  DownloadCacheItem() = default;
  DownloadCacheItem(const std::vector<unsigned char>& data, DownloadCacheItemStatus status);
  DownloadCacheItem(const unsigned char* data, uint64_t length, DownloadCacheItemStatus status);
  DownloadCacheItem(const unsigned char* data, int length, const std::string& link,
                    DownloadCacheItemStatus status);
};

// At most this many fetches (requests that the cache does not answer) in one verification.
constexpr int maxFetchesPerVerification = 64;

class DownloadCache {
 public:
  // What one address's fetches gave in this verification.
  struct Fetch {
    int status = 0;        // 0, or the failing code of the last fetch
    bool updated = false;  // a fetch that required an update was made
  };

  // Removes every entry and forgets the fetches.
  void clear();

  // Copy of the entry's bytes, whatever its status; false when absent (bytes untouched).
  bool getData(const std::string& key, std::vector<unsigned char>& bytes) const;
  bool get(const std::string& key, DownloadCacheItem& item) const;
  // The stored entry, valid until it is replaced or the cache emptied; null when absent.
  DownloadCacheItem* get(const std::string& key);
  // The entry's status (0 when absent); link, when not null and the entry exists, gets its link.
  DownloadCacheItemStatus getStatus(const std::string& key, std::string* link) const;
  // Replaces status and link and keeps the bytes; an absent key gets an entry without bytes.
  void setStatus(const std::string& key, const std::string& link, DownloadCacheItemStatus status);
  // Stores a copy of the bytes with status 1 and no link.
  void setData(const std::string& key, const std::vector<unsigned char>& bytes);
  void setData(const std::string& key, const unsigned char* data, uint64_t length);

  // ---- Fetches since the cache was last emptied (one verification)
  // The record of the address, or null when it was not fetched.
  const Fetch* findFetch(const std::string& address) const;
  int fetchCount() const { return fetchCount_; }
  // Counts one fetch of the address and records its outcome.
  void recordFetch(const std::string& address, bool requiresUpdate, int status);

  // ---- Answers since the cache was last emptied (one verification)
  // One answer received for an address: its SHA-256 as 64 lower-case hexadecimal digits, whether
  // it answered an update request, and whether the verification took it. An answer is taken
  // unless a check refused it (a refresh that is not proven later, or fails its own checks); a
  // caller that keeps its own cache keeps only what was taken.
  struct Answer {
    std::string address;
    std::string sha256;
    bool update = false;
    bool taken = true;
  };
  // Records an answer received for the address; it becomes the address's entry.
  void recordAnswer(const std::string& address, const std::vector<unsigned char>& bytes, bool update);
  // The address's latest answer is refused: the bytes in hand are the address's answer again for
  // the rest of the verification, and the refused answer is no longer taken.
  void putBack(const std::string& address, const std::vector<unsigned char>& inHand);
  void putBack(const std::string& address, const unsigned char* data, uint64_t length);
  // The address's latest answer is refused and nothing was in hand before it: it is no longer
  // taken, and the address has no entry, so that a later request asks for it again.
  void refuse(const std::string& address);
  // Every answer in the order received.
  const std::vector<Answer>& answers() const { return answers_; }
  // Whether an answer with these bytes at this address was taken.
  bool wasTaken(const std::string& address, const std::string& sha256Hex) const;
  // The answers taken, each address and digest once, in the order first received.
  std::vector<Answer> takenAnswers() const;
  // SHA-256 of the bytes as 64 lower-case hexadecimal digits, as the answers give it.
  static std::string sha256Hex(const std::vector<unsigned char>& bytes);

  // ---- CRLs replaced since the cache was last emptied (one verification)
  // The bytes of a CRL that a refresh proven later replaced at the address: a revocation it
  // proved stays proven for every chain of the verification, whatever the refresh says.
  void recordReplacedCrl(const std::string& address, const std::vector<unsigned char>& bytes);
  // The CRLs replaced at the address, oldest first; empty when none was.
  const std::vector<std::vector<unsigned char>>& replacedCrls(const std::string& address) const;

  // Raw 32-byte SHA-256 digest of the bytes written into out.
  static void computeSha256(const unsigned char* data, int length, std::string& out);

 private:
  std::map<std::string, DownloadCacheItem> items_;
  std::map<std::string, Fetch> fetches_;
  // The address's latest answer, or null.
  Answer* latestAnswer(const std::string& address);

  std::vector<Answer> answers_;
  std::map<std::string, std::vector<std::vector<unsigned char>>> replacedCrls_;
  int fetchCount_ = 0;
};

}  // namespace korvTavroCpp
