/*
 * Tests the per-address store of downloaded bytes and each entry's status and link, plus its
 * record of answers received, which were taken or refused, and the CRLs a refresh replaced. Each
 * entry holds bytes, a link and a status: setData and setStatus write the same entry, and a later
 * call of either changes only part of it. recordAnswer keeps every answer in the order it arrived
 * with its update flag. putBack and refuse then decide which of an address's answers still count
 * as taken, and takenAnswers reads the result. clear empties entries, answers and replaced CRLs
 * alike.
 */
#include <gtest/gtest.h>

#include "trust/DownloadCache.h"

using korvTavroCpp::DownloadCache;
using korvTavroCpp::DownloadCacheItem;

namespace {
// Three bytes shared by the tests, so that the copies and two-byte slices below can be compared
// against a known source.
const std::vector<unsigned char> someBytes = {1, 2, 3};
}

// The pointer constructor copies exactly the given count, so a length of 2 keeps {1, 2}. A null
// pointer with length 5 gives empty bytes rather than a read, while the link and status still
// arrive.
TEST(DownloadCacheItem, ConstructorsCopyBytesAndIgnoreNullPointers) {
  DownloadCacheItem fromVector(someBytes, korvTavroCpp::DownloadCacheItemData);
  EXPECT_EQ(someBytes, fromVector.bytes);
  EXPECT_EQ("", fromVector.link);
  DownloadCacheItem fromPointer(someBytes.data(), uint64_t(2), korvTavroCpp::DownloadCacheItemData);
  EXPECT_EQ(std::vector<unsigned char>({1, 2}), fromPointer.bytes);
  DownloadCacheItem withLink(nullptr, 5, "issuer", korvTavroCpp::DownloadCacheItemVerified);
  EXPECT_TRUE(withLink.bytes.empty());
  EXPECT_EQ("issuer", withLink.link);
  EXPECT_EQ(korvTavroCpp::DownloadCacheItemVerified, withLink.status);
}

// On a miss every reader reports failure (false, the None status or nullptr) and leaves what the
// caller passed in as it was.
TEST(DownloadCache, AbsentKeysLeaveOutputsUntouched) {
  DownloadCache cache;
  std::vector<unsigned char> bytes = someBytes;
  EXPECT_FALSE(cache.getData("http://a", bytes));
  EXPECT_EQ(someBytes, bytes);
  std::string link = "kept";
  EXPECT_EQ(korvTavroCpp::DownloadCacheItemNone, cache.getStatus("http://a", &link));
  EXPECT_EQ("kept", link);
  EXPECT_EQ(nullptr, cache.get("http://a"));
  DownloadCacheItem item(someBytes, korvTavroCpp::DownloadCacheItemData);
  EXPECT_FALSE(cache.get("http://a", item));
  EXPECT_EQ(someBytes, item.bytes);
}

// setStatus on a new key makes an entry with no bytes. getData then succeeds and empties the
// caller's vector.
TEST(DownloadCache, StatusAndDataReplaceEachOther) {
  DownloadCache cache;
  cache.setStatus("cert", "issuer", korvTavroCpp::DownloadCacheItemVerified);
  std::vector<unsigned char> bytes = someBytes;
  EXPECT_TRUE(cache.getData("cert", bytes));
  EXPECT_TRUE(bytes.empty());
  std::string link;
  EXPECT_EQ(korvTavroCpp::DownloadCacheItemVerified, cache.getStatus("cert", &link));
  EXPECT_EQ("issuer", link);

  // setData resets the link to empty and the status to Data. The following setStatus changes the
  // link and status but keeps the bytes.
  cache.setData("cert", someBytes.data(), someBytes.size());
  EXPECT_EQ(korvTavroCpp::DownloadCacheItemData, cache.getStatus("cert", &link));
  EXPECT_EQ("", link);
  cache.setStatus("cert", "root", korvTavroCpp::DownloadCacheItemVerified);
  DownloadCacheItem item;
  ASSERT_TRUE(cache.get("cert", item));
  EXPECT_EQ(someBytes, item.bytes);
  EXPECT_EQ("root", item.link);
  ASSERT_NE(nullptr, cache.get("cert"));
  EXPECT_EQ("root", cache.get("cert")->link);

  cache.clear();
  EXPECT_EQ(nullptr, cache.get("cert"));
}

// Keys are matched byte for byte: a trailing slash or an upper-case scheme names another entry.
TEST(DownloadCache, KeysAreNotNormalised) {
  DownloadCache cache;
  cache.setData("http://host/a", someBytes);
  cache.setData("http://host/a/", std::vector<unsigned char>{9});
  std::vector<unsigned char> a, b;
  ASSERT_TRUE(cache.getData("http://host/a", a));
  ASSERT_TRUE(cache.getData("http://host/a/", b));
  EXPECT_EQ(someBytes, a);
  EXPECT_EQ(std::vector<unsigned char>{9}, b);
  EXPECT_FALSE(cache.getData("HTTP://host/a", a));
}

// The digest comes back as 32 raw bytes, not hex. A null pointer with length zero is accepted and
// hashed as no input.
TEST(DownloadCache, Sha256IsTheRawDigest) {
  std::string digest;
  DownloadCache::computeSha256(reinterpret_cast<const unsigned char*>("abc"), 3, digest);
  ASSERT_EQ(32u, digest.size());
  EXPECT_EQ('\xba', digest[0]);
  EXPECT_EQ('\xad', digest[31]);
  DownloadCache::computeSha256(nullptr, 0, digest);
  EXPECT_EQ('\xe3', digest[0]);  // digest of no bytes
}

// Each answer gets its own record, two at the same address included, and its digest is stored as
// 64 hex characters.
TEST(DownloadCache, RefusedAnswerIsPutBackAndNotTaken) {
  DownloadCache cache;
  const std::vector<unsigned char> stale = {1}, refresh = {2};
  cache.recordAnswer("http://a/list", stale, false);
  cache.recordAnswer("http://a/list", refresh, true);
  ASSERT_EQ(2u, cache.answers().size());
  const std::string staleSha = cache.answers()[0].sha256;
  const std::string refreshSha = cache.answers()[1].sha256;
  EXPECT_EQ(64u, refreshSha.size());
  EXPECT_TRUE(cache.wasTaken("http://a/list", refreshSha));

  // Putting back the older bytes makes them the address's data again. The refresh is then no
  // longer taken and the stale answer is, while the refresh's record and its update flag stay.
  cache.putBack("http://a/list", stale);
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(cache.getData("http://a/list", bytes));
  EXPECT_EQ(stale, bytes);
  EXPECT_TRUE(cache.wasTaken("http://a/list", staleSha));
  EXPECT_FALSE(cache.wasTaken("http://a/list", refreshSha));
  EXPECT_TRUE(cache.answers()[1].update);
  // The same digest at another address is another answer.
  EXPECT_FALSE(cache.wasTaken("http://b/list", staleSha));

  // Putting back the bytes that were answered last refuses nothing.
  cache.recordAnswer("http://a/crl", refresh, true);
  // Here the put-back bytes equal the last answer, so the refresh stays taken.
  cache.putBack("http://a/crl", refresh);
  EXPECT_TRUE(cache.wasTaken("http://a/crl", refreshSha));

  // A refused answer where nothing was in hand before it: not taken, and no entry is left, so that
  // the next request asks again; an earlier answer at the address stays as it was.
  cache.recordAnswer("http://a/list.p7s", stale, false);
  cache.recordAnswer("http://a/list.p7s", refresh, true);
  // refuse drops the last answer at the address and leaves the earlier one taken. No data entry
  // holds either answer afterwards.
  cache.refuse("http://a/list.p7s");
  EXPECT_FALSE(cache.wasTaken("http://a/list.p7s", refreshSha));
  EXPECT_TRUE(cache.wasTaken("http://a/list.p7s", staleSha));
  EXPECT_FALSE(cache.getData("http://a/list.p7s", bytes));
  cache.clear();
  EXPECT_TRUE(cache.answers().empty());
}

// The list a caller reads: the answers taken, each address and digest once, in the order first
// received; a refused answer is absent.
TEST(DownloadCache, TakenAnswersListEachTakenAnswerOnce) {
  // Trace: list gets stale, crl gets stale, list gets refresh, and the put-back refuses that
  // refresh. crl then gets stale again, the same digest at the same address. That leaves two taken
  // entries, list first, and crl is listed once.
  DownloadCache cache;
  const std::vector<unsigned char> stale = {1}, refresh = {2};
  cache.recordAnswer("http://a/list", stale, false);
  cache.recordAnswer("http://a/crl", stale, false);
  cache.recordAnswer("http://a/list", refresh, true);
  cache.putBack("http://a/list", stale);
  cache.recordAnswer("http://a/crl", stale, true);
  const std::vector<DownloadCache::Answer> taken = cache.takenAnswers();
  ASSERT_EQ(2u, taken.size());
  EXPECT_EQ("http://a/list", taken[0].address);
  EXPECT_EQ(DownloadCache::sha256Hex(stale), taken[0].sha256);
  EXPECT_EQ("http://a/crl", taken[1].address);
  EXPECT_EQ("4bf5122f344554c53bde2ebb8cd2b7e3d1600ad631c385a5d7cce23c7785459a", taken[1].sha256);
}

// The CRLs a refresh replaced are kept per address, each once, for the verification only.
TEST(DownloadCache, ReplacedCrlsAreKeptPerAddressUntilCleared) {
  // Recording the first bytes a second time adds nothing. Order of first recording is kept, and
  // the lists of other addresses stay empty.
  DownloadCache cache;
  const std::vector<unsigned char> first = {1, 2, 3};
  const std::vector<unsigned char> second = {4, 5};
  EXPECT_TRUE(cache.replacedCrls("http://a/crl").empty());
  cache.recordReplacedCrl("http://a/crl", first);
  cache.recordReplacedCrl("http://a/crl", second);
  cache.recordReplacedCrl("http://a/crl", first);
  EXPECT_EQ(cache.replacedCrls("http://a/crl"), (std::vector<std::vector<unsigned char>>{first, second}));
  EXPECT_TRUE(cache.replacedCrls("http://b/crl").empty());
  cache.clear();
  EXPECT_TRUE(cache.replacedCrls("http://a/crl").empty());
}
