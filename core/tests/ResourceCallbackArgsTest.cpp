/*
 * Tests ResourceCallbackArgs and the way Tavro::getExternalResource serves an address: the address
 * is checked first, then looked up in the seal's download cache, then passed to the registered
 * callback, and only then downloaded. Answer scripts a callback's reply and records each call;
 * fetch resets the args before every request so that no earlier output or update flag carries
 * over. The fetch tests check the cache key, the reuse of failures and the limit on fetches per
 * verification. Tests that talk to TestServer set the download CA file first and set it back to
 * empty at their end.
 */
#include "core/ResourceCallbackArgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Tavro.h"
#include "core/tests/SealBytes.h"
#include "trust/Download.h"
#include "trust/tests/TestServer.h"

using namespace korvTavroCpp;

namespace {

using korvTest::messagesOf;

// Output bytes as a string, so that tests can compare them with text.
std::string outputOf(const ResourceCallbackArgs& args) {
  return std::string(args.outputData.begin(), args.outputData.end());
}

// What a test's callback answers, and what it saw.
struct Answer {
  // Returned by the callback; a nonzero value becomes the fetch's result, as -8005 does below.
  int status = 0;
  // When empty, the callback supplies nothing and the seal downloads the address itself.
  std::string bytes;
  // Makes the callback dispose its own handle, to show that this leaves the caller's args alive.
  bool disposeHandle = false;
  int calls = 0;
  // The resourceName seen on each call, in order.
  std::vector<std::string> names;
};

// The callback: counts the call, records the name, copies in the scripted bytes only when there
// are some, may dispose the handle, then returns the scripted status.
int answer(void* user, korvTavroResourceCallbackArgs* handle) {
  auto* a = static_cast<Answer*>(user);
  ++a->calls;
  a->names.push_back(handle->object->resourceName);
  if (!a->bytes.empty()) {
    handle->object->setOutputData(reinterpret_cast<const unsigned char*>(a->bytes.data()),
                                  static_cast<int>(a->bytes.size()));
  }
  if (a->disposeHandle) ResourceCallbackArgs::dispose(&handle);
  return a->status;
}

// clear also resets the resource type to Undefined and the update flag to false, as
// TypesOutputAndDigest checks, so every request starts from a blank state apart from the address
// and flag set here.
int fetch(Tavro& seal, const std::string& address, ResourceCallbackArgs& args, bool requiresUpdate = false) {
  args.clear();
  args.setUri(address);
  args.setRequiresUpdate(requiresUpdate);
  return seal.getExternalResource(args);
}

}  // namespace

TEST(ResourceCallbackArgsTest, ResourceNames) {
  struct Case {
    const char* address;
    const char* name;
  };
  const Case cases[] = {
      {"https://host/dir/file.xml", "host_dir_file_xml"},
      {"http://127.0.0.1:39680/certs/?name=AB CD&&x=1", "127_0_0_1:39680_certs__name=AB_CD&&x=1"},
      {"file.xml?a b", "file_xml_a_b"},
      {"https://", ""},
      {"https:/", ""},
      {"http://host\\dir\\file.der", "host_dir_file_der"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ResourceCallbackArgs args;
    args.setUri(c.address);
    args.convertUriToResourceName();
    EXPECT_EQ(args.resourceName, c.name);
  }
  ResourceCallbackArgs args;
  // setResourceName applies the same replacement of spaces.
  args.setResourceName("a b c");
  EXPECT_EQ(args.resourceName, "a_b_c");
}

TEST(ResourceCallbackArgsTest, TypesOutputAndDigest) {
  ResourceCallbackArgs args(ResourceType::Crl);
  EXPECT_STREQ(args.getResourceTypeAsString(), "ResourceTypeCrl");
  EXPECT_STREQ(ResourceCallbackArgs::getResourceTypeAsString(ResourceType::Undefined), "ResourceTypeUndefined");
  EXPECT_STREQ(ResourceCallbackArgs::getResourceTypeAsString(ResourceType::P7S), "ResourceTypeP7S");
  // A value past the named types, or a negative one, has no name and gives null.
  EXPECT_EQ(ResourceCallbackArgs::getResourceTypeAsString(static_cast<ResourceType>(7)), nullptr);
  EXPECT_EQ(ResourceCallbackArgs::getResourceTypeAsString(static_cast<ResourceType>(-1)), nullptr);

  const unsigned char bytes[] = {1, 2, 3};
  // A negative size is refused; size 0 empties the output; a null source with size 2 leaves two
  // zero bytes.
  EXPECT_EQ(args.setOutputData(bytes, -1), InvalidParameter);
  EXPECT_EQ(args.setOutputData(bytes, 0), 0);
  EXPECT_TRUE(args.outputData.empty());
  EXPECT_EQ(args.setOutputData(nullptr, 2), 0);
  EXPECT_EQ(args.outputData, (std::vector<unsigned char>{0, 0}));
  EXPECT_EQ(args.setOutputData(bytes, 3), 0);
  unsigned char out[3] = {};
  int size = 2;
  // Size is in and out: with room for 2 of the 3 bytes the call fails and writes back the 3 it
  // needs, so the second call succeeds.
  EXPECT_EQ(args.getOutputData(out, &size), InsufficientBuffer);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(args.getOutputData(out, &size), 0);
  EXPECT_EQ(out[2], 3);

  char digest[65];
  size = 64;
  // The digest is 64 hex characters plus a terminator, so 64 is one short and 65 is returned.
  EXPECT_EQ(args.computeSha256(digest, &size), InsufficientBuffer);
  EXPECT_EQ(size, 65);
  args.setOutputData(nullptr, 0);
  EXPECT_EQ(args.computeSha256(digest, &size), 0);
  // The SHA-256 of empty input, since the output was just emptied.
  EXPECT_STREQ(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  args.setRequiresUpdate(true);
  args.clear();
  bool requires = true;
  args.getRequiresUpdate(&requires);
  EXPECT_FALSE(requires);
  ResourceType type = ResourceType::Lotl;
  args.getResourceType(&type);
  EXPECT_EQ(type, ResourceType::Undefined);
}

TEST(ResourceCallbackArgsTest, CacheThenCallbackThenDownload) {
  korvTest::TestServer server;
  ASSERT_TRUE(server.running());
  setDownloadCaFile(korvTest::kitPath("root.pem"));
  Tavro seal;
  Answer a;
  a.bytes = "from callback";
  seal.setExternalResourceCallback(answer, &a);
  ResourceCallbackArgs args(ResourceType::Manifest);

  // The callback answers once; the second fetch of the address comes from the cache.
  const std::string address = server.http("/special/hello");
  ASSERT_EQ(fetch(seal, address, args), 0);
  EXPECT_EQ(outputOf(args), "from callback");
  ASSERT_EQ(fetch(seal, address, args), 0);
  // The second fetch was served from the cache, so the callback ran once.
  EXPECT_EQ(a.calls, 1);
  // A required update skips the cache and replaces the entry.
  a.bytes = "fresh";
  // The update flag bypasses the cache even though the address is cached, and the new bytes
  // replace the old entry.
  ASSERT_EQ(fetch(seal, address, args, true), 0);
  EXPECT_EQ(outputOf(args), "fresh");
  ASSERT_EQ(fetch(seal, address, args), 0);
  EXPECT_EQ(outputOf(args), "fresh");
  EXPECT_EQ(a.calls, 2);

  // A callback that supplies nothing: the seal downloads the address itself and caches it.
  a.bytes.clear();
  const std::string other = server.http("/special/redirect");
  ASSERT_EQ(fetch(seal, other, args), 0) << messagesOf(seal.getLog());
  // The redirect is followed to the hello body, which the seal downloads itself because the
  // callback left the output empty.
  EXPECT_EQ(outputOf(args), "hello");
  std::vector<unsigned char> cached;
  EXPECT_TRUE(seal.downloadCache.getData(other, cached));
  EXPECT_EQ(a.calls, 3);

  // A cached entry without bytes is a miss.
  seal.downloadCache.setData("https://empty.test/x", nullptr, 0);
  a.bytes = "refetched";
  ASSERT_EQ(fetch(seal, "https://empty.test/x", args), 0);
  EXPECT_EQ(outputOf(args), "refetched");

  // A failing callback ends the fetch with its code; nothing is downloaded or cached.
  a.status = -8005;
  EXPECT_EQ(fetch(seal, server.http("/special/empty"), args), -8005);
  EXPECT_NE(messagesOf(seal.getLog()).find("getExternalResource: Callback error."), std::string::npos);
  // The failed address leaves no cache entry.
  EXPECT_FALSE(seal.downloadCache.getData(server.http("/special/empty"), cached));

  // clearDownloadCache empties it.
  EXPECT_EQ(seal.clearDownloadCache(), 0);
  EXPECT_FALSE(seal.downloadCache.getData(address, cached));
  setDownloadCaFile("");
}

TEST(ResourceCallbackArgsTest, CallbackThatDisposesItsHandleFreesNothing) {
  Tavro seal;
  Answer a;
  a.bytes = "kept";
  a.disposeHandle = true;
  seal.setExternalResourceCallback(answer, &a);
  ResourceCallbackArgs args;
  ASSERT_EQ(fetch(seal, "https://any.test/doc.xml", args), 0);
  EXPECT_EQ(outputOf(args), "kept");
  // A count of 1 means the caller's args are still the only holder after the callback disposed its
  // handle.
  EXPECT_EQ(args.getReferenceCount(), 1);
}

TEST(ResourceCallbackArgsTest, DownloadFileNamesTheResourceAndLogsFailures) {
  Tavro seal;
  Answer a;
  a.status = -8005;
  seal.setExternalResourceCallback(answer, &a);
  ResourceCallbackArgs args(ResourceType::Lotl);
  args.setUri("https://trust.test/lists/lotl.xml");
  EXPECT_EQ(seal.downloadFile(args), -8005);
  ASSERT_EQ(a.names.size(), 1u);
  // downloadFile derives the resource name from the address before the callback runs.
  EXPECT_EQ(a.names[0], "trust_test_lists_lotl_xml");
  const std::string log = messagesOf(seal.getLog());
  // The info line names the type, the derived name and the address; the callback's failure then
  // adds an error line.
  EXPECT_NE(log.find("Decode 105 payload: get external resource (ResourceTypeLotl, 'trust_test_lists_lotl_xml', "
                     "'https://trust.test/lists/lotl.xml')"),
            std::string::npos);
  EXPECT_NE(log.find(" >> get external resource error"), std::string::npos);
}

TEST(ResourceCallbackArgsTest, DownloadsAndRedirects) {
  korvTest::TestServer server;
  ASSERT_TRUE(server.running());
  setDownloadCaFile(korvTest::kitPath("root.pem"));
  ResourceCallbackArgs args;
  args.setUri(server.http("/special/hello"));
  EXPECT_EQ(args.download(), 0);
  EXPECT_EQ(outputOf(args), "hello");

  // Two calls: measure and keep, then copy.
  int size = 0;
  // With no buffer the call measures: 6 is the five characters of "hello" plus a terminator, and
  // the text is kept for the next call.
  EXPECT_EQ(args.downloadStringFile(server.http("/special/hello").c_str(), nullptr, &size), InsufficientBuffer);
  EXPECT_EQ(size, 6);
  char text[6];
  // The second call copies the kept text without fetching the address it is given, and reports 5,
  // the length without the terminator.
  EXPECT_EQ(args.downloadStringFile("ignored", text, &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_STREQ(text, "hello");
  // A null address with no buffer is refused.
  EXPECT_EQ(args.downloadStringFile(nullptr, nullptr, &size), InvalidParameter);

  // A redirect keeps http working, but an https download never goes down to http.
  const std::string plain = server.http("/special/hello");
  // redirect-to sends the client to the address in its query; http to http is allowed.
  args.setUri(server.http("/special/redirect-to?" + plain));
  EXPECT_EQ(args.download(), 0);
  args.setUri(server.https("/special/redirect-to?" + plain));
  // An https request redirected to plain http fails rather than downgrade.
  EXPECT_EQ(args.download(), DownloadError);
  args.setUri(server.https("/special/redirect-to?" + server.https("/special/hello")));
  EXPECT_EQ(args.download(), 0);
  EXPECT_EQ(outputOf(args), "hello");
  setDownloadCaFile("");
}

// Only absolute http and https addresses with a host reach the cache, the callback or the
// download; any other is refused first and counts as unavailable.
TEST(ResourceCallbackArgsTest, OnlyHttpAddressesReachTheCallback) {
  struct Case {
    const char* address;
    bool fetched;
  };
  // Addresses without a scheme, with a scheme other than http or https, with no host, or
  // containing a space are refused; the scheme is matched without regard to case.
  const Case cases[] = {
      {"127.0.0.1:9/Xtrust.korvtavro.org/lotl.xml", false},
      {"file:///etc/hostname", false},
      {"FILE:///etc/hostname", false},
      {"ldap://h.test/cn=x", false},
      {"//h.test/x", false},
      {"http:/x", false},
      {"http://h.test/a b", false},
      {"HTTP://h.test/x", true},
      {"http://h.test/x", true},
      {"https://h.test/x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Tavro seal;
    Answer a;
    a.bytes = "served";
    seal.setExternalResourceCallback(answer, &a);
    ResourceCallbackArgs args(ResourceType::Certificate);
    // A refused address is refused whatever the cache holds for it; an accepted one is answered
    // from the cache.
    seal.downloadCache.setData(c.address, reinterpret_cast<const unsigned char*>("cached"), 6);
    const int status = fetch(seal, c.address, args);
    if (c.fetched) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(outputOf(args), "cached");
      EXPECT_EQ(a.calls, 0);
    } else {
      EXPECT_EQ(status, DownloadError);
      EXPECT_EQ(a.calls, 0);
      EXPECT_TRUE(args.outputData.empty());
      EXPECT_NE(messagesOf(seal.getLog()).find(std::string("getExternalResource: '") + c.address +
                                               "' is not an http or https address."),
                std::string::npos)
          << messagesOf(seal.getLog());
    }
  }
}

// The cache is keyed by the address byte for byte: the https form of an address never gets the
// bytes of its http form, nor do other spellings of one resource share an entry.
TEST(ResourceCallbackArgsTest, EveryAddressSpellingIsItsOwnEntry) {
  Tavro seal;
  std::vector<std::string> seen;
  // The callback echoes the address as the body, so each output shows which entry it came from.
  seal.setExternalResourceCallback(
      [](void* user, korvTavroResourceCallbackArgs* handle) {
        auto* list = static_cast<std::vector<std::string>*>(user);
        list->push_back(handle->object->uri);
        const std::string& body = handle->object->uri;
        return handle->object->setOutputData(reinterpret_cast<const unsigned char*>(body.data()),
                                             static_cast<int>(body.size()));
      },
      &seen);
  const std::vector<std::string> spellings = {
      "http://h.test/root.der",     "https://h.test/root.der", "https://H.test/root.der",
      "https://h.test:443/root.der", "https://h.test/root%2Eder", "https://h.test/root.der#x",
  };
  ResourceCallbackArgs args(ResourceType::Certificate);
  for (const std::string& address : spellings) {
    ASSERT_EQ(fetch(seal, address, args), 0);
    EXPECT_EQ(outputOf(args), address);
  }
  // The callback saw every spelling in order, so none of them was served from another spelling's
  // entry.
  EXPECT_EQ(seen, spellings);
}

// A verification fetches an address once (a required update may fetch it once more), at most
// 64 fetches in all, each logged as a debug item naming the address.
TEST(ResourceCallbackArgsTest, FetchesAreBounded) {
  Tavro seal;
  Answer a;
  a.bytes = "x";
  seal.setExternalResourceCallback(answer, &a);
  ResourceCallbackArgs args(ResourceType::Crl);

  const std::string crl = "https://h.test/int.crl";
  ASSERT_EQ(fetch(seal, crl, args), 0);
  ASSERT_EQ(fetch(seal, crl, args), 0);
  ASSERT_EQ(fetch(seal, crl, args, true), 0);
  ASSERT_EQ(fetch(seal, crl, args, true), 0);
  // Four requests for one address make two calls: the first fetch and the first required update;
  // the second update reuses the result.
  EXPECT_EQ(a.calls, 2) << "one fetch and one required update";
  EXPECT_EQ(outputOf(args), "x");

  // A failed fetch is not tried again: the later request gets the same code.
  a.status = ResourceNotFound;
  const std::string missing = "https://h.test/missing.crl";
  EXPECT_EQ(fetch(seal, missing, args), ResourceNotFound);
  // The second request returns the recorded failure without calling the callback again.
  EXPECT_EQ(fetch(seal, missing, args), ResourceNotFound);
  EXPECT_EQ(a.calls, 3);
  EXPECT_NE(messagesOf(seal.getLog()).find("getExternalResource: 'https://h.test/missing.crl' failed earlier in this "
                                           "verification (-8005)."),
            std::string::npos);

  a.status = 0;
  // Three fetches are already counted (two for crl, one for missing), so the loop starts at 3 and
  // brings the total to the limit; with 64 that is 61 more.
  for (int i = 3; i < maxFetchesPerVerification; ++i) {
    ASSERT_EQ(fetch(seal, "https://h.test/" + std::to_string(i), args), 0);
  }
  EXPECT_EQ(a.calls, maxFetchesPerVerification);
  // One fetch past the limit is refused without calling the callback.
  EXPECT_EQ(fetch(seal, "https://h.test/one-too-many", args), DownloadError);
  EXPECT_EQ(a.calls, maxFetchesPerVerification);
  EXPECT_NE(messagesOf(seal.getLog()).find("getExternalResource: 'https://h.test/one-too-many' not fetched: a "
                                           "verification makes at most 64 fetches."),
            std::string::npos);
  // What was fetched is still served from the cache.
  EXPECT_EQ(fetch(seal, crl, args), 0);

  // Counts debug items whose message starts with the fetch prefix; one per real fetch, so the
  // count equals the limit.
  int debugItems = 0;
  for (const auto& item : seal.getLog()->items) {
    if (item.type == Iso22376::LogDebug && item.message.rfind("getExternalResource: fetch 'https://h.test/", 0) == 0)
      ++debugItems;
  }
  EXPECT_EQ(debugItems, maxFetchesPerVerification);

  // Emptying the cache (every verification does) starts the count again.
  seal.clearDownloadCache();
  // After the cache is cleared the same address is fetched, so the limit counts only fetches made
  // since the clear.
  EXPECT_EQ(fetch(seal, "https://h.test/one-too-many", args), 0);
}
