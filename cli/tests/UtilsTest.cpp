/*
 * Tests the command line's helpers: the cache callback that serves, downloads and stores resources
 * in a folder, the console log formatting, and the file readers and writers. Request wraps one
 * argument set and its handle, so a test can call tavroCallbackHandler directly against a fresh
 * CacheFolder. CacheTest adds a loopback HTTP server, and fetchAndKeep, which routes the request
 * through a Tavro seal so that held update answers can be kept or refused afterwards. Cache file
 * paths come from cacheFileName of the request's uri, and the folder's names() lists what is on
 * disk, so many tests assert that only the expected file remains.
 */
#include "cli/utils.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <sstream>

#include "cli/tests/CliRunner.h"
#include "trust/tests/TestServer.h"

using korvTavroCpp::ResourceCallbackArgs;
using korvTest::readAll;
using korvTest::ScratchFolder;
using korvTest::writeAll;

namespace {

// An address at a port where nothing listens: any attempt to download it fails.
const char* const deadAddress = "http://127.0.0.1:9/lists/tsl.xml";

struct Request {
  ResourceCallbackArgs args;
  // The handle holds the address of this object's own args, so a Request is used where it was
  // built.
  korvTavroCpp::korvTavroResourceCallbackArgs handle{&args, true};

  explicit Request(const std::string& address, bool requiresUpdate = false) {
    args.setUri(address);
    // The resource name is derived from the uri before any fetch; for deadAddress it is
    // "127_0_0_1:9_lists_tsl_xml", as the first test checks.
    args.convertUriToResourceName();
    args.setRequiresUpdate(requiresUpdate);
  }
  int fetch(const ScratchFolder& folder) { return fetch(folder.path().string()); }
  int fetch(const std::string& folder) {
    // A new CacheFolder is built on each call, so no state in it carries from one fetch to the
    // next.
    CacheFolder cache(folder);
    return tavroCallbackHandler(&cache, &handle);
  }
  std::string output() const { return std::string(args.outputData.begin(), args.outputData.end()); }
  // The file is named from the uri, not from resourceName, so two spellings that share a resource
  // name still map to different files.
  std::string file(const ScratchFolder& folder) const { return (folder / cacheFileName(args.uri)).string(); }
};

class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.running()) GTEST_SKIP() << "the loopback test server did not start";
  }
  std::string hello() const { return server_.http("/special/hello"); }
  std::string empty() const { return server_.http("/special/empty"); }
  std::string big() const { return server_.http("/special/big/4096"); }

  // Fetches the address as an update request through a seal whose callback is the folder's,
  // calls judge with the seal and folder (by default: the folder keeps what was taken) and
  // answers what the request got.
  std::string fetchAndKeep(const std::string& address,
                           const std::function<void(korvTavroCpp::Tavro&, CacheFolder&)>& judge =
                               [](korvTavroCpp::Tavro& seal, CacheFolder& cache) { cache.keepTaken(seal); }) {
    // getExternalResource reaches tavroCallbackHandler with &cache as its context, so the answer
    // passes through the same folder that judge later works on.
    korvTavroCpp::Tavro seal;
    CacheFolder cache(folder_.path().string());
    seal.setExternalResourceCallback(tavroCallbackHandler, &cache);
    ResourceCallbackArgs args(korvTavroCpp::ResourceType::Tsl);
    args.setUri(address);
    args.setRequiresUpdate(true);
    // No expected value equals "<failed>", and judge is not called on this path.
    if (seal.getExternalResource(args) != 0) return "<failed>";
    // judge runs while the seal and the cache are both alive; both are destroyed on return.
    judge(seal, cache);
    return std::string(args.outputData.begin(), args.outputData.end());
  }

  ScratchFolder folder_;

 private:
  korvTest::TestServer server_;
};

struct stat statOf(const std::string& path) {
  struct stat st {};
  // lstat describes a symbolic link itself rather than its target; on failure the zeroed struct is
  // returned.
  lstat(path.c_str(), &st);
  return st;
}

}  // namespace

TEST(CallbackTest, ServesACachedFileWithoutNetwork) {
  ScratchFolder folder;
  Request request(deadAddress);
  ASSERT_EQ(request.args.resourceName, "127_0_0_1:9_lists_tsl_xml");
  writeAll(request.file(folder), "cached list");
  const struct stat before = statOf(request.file(folder));

  // The port is dead, so success here can only come from the cached file.
  EXPECT_EQ(request.fetch(folder), 0);
  EXPECT_EQ(request.output(), "cached list");
  const struct stat after = statOf(request.file(folder));
  // An unchanged inode and modification time show that the file was neither rewritten nor replaced
  // while it was served.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(readAll(request.file(folder)), "cached list");
}

// A cache file's name is bound to its exact address: addresses whose readable names are equal,
// or equal in their first 100 characters, get different files.
TEST(CallbackTest, CacheFileNamesAreBoundToTheAddress) {
  // The scheme is dropped and '/' and '.' become '_' in the readable part, which is followed by a
  // dash and a suffix bound to the exact address.
  EXPECT_EQ(cacheFileName("https://demo.korvtavro.invalid/seal/lotl.xml"),
            "demo_korvtavro_invalid_seal_lotl_xml-2704af1492ff5362");
  // "h.test/" becomes "h_test_" (7 characters), and the 120 'a's push the readable name past 100,
  // so the cut keeps 7 + 93 characters.
  const std::string longPath = "https://h.test/" + std::string(120, 'a');
  struct Case {
    const char* name;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"http and https forms", "http://pki.korvtavro.org/certs/korv-root-ca-g2.pem",
       "https://pki.korvtavro.org/certs/korv-root-ca-g2.pem"},
      {"scheme-less address crafted onto a real entry's readable name",
       "127.0.0.1:39777/Xpki.korvtavro.org/certs/korv-root-ca-g2.pem",
       "https://pki.korvtavro.org/certs/korv-root-ca-g2.pem"},
      {"long addresses sharing their first 100 characters", longPath + "/one", longPath + "/two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = cacheFileName(c.first);
    const std::string second = cacheFileName(c.second);
    EXPECT_NE(first, second);
    for (const std::string* name : {&first, &second}) {
      // 117 covers the 100-character readable part, the dash, and a suffix as long as the 16
      // characters in the first expected name.
      EXPECT_LE(name->size(), 117u);
      EXPECT_EQ(name->find_first_of("/."), std::string::npos) << *name;
    }
  }
  // A long address keeps the first 100 characters of its readable name.
  EXPECT_EQ(cacheFileName(longPath + "/one").substr(0, 101), "h_test_" + std::string(93, 'a') + "-");

  // What one address's file holds is never served for another spelling of it.
  ScratchFolder folder;
  Request planted("http://127.0.0.1:9/certs/root.pem");
  writeAll(planted.file(folder), "attacker's root");
  Request genuine("https://127.0.0.1:9/certs/root.pem");
  EXPECT_EQ(genuine.args.resourceName, planted.args.resourceName);
  // The https spelling's own file is absent and the port is dead, so the download fails and the
  // planted bytes are not returned.
  EXPECT_EQ(genuine.fetch(folder), korvTavroCpp::DownloadError);
  EXPECT_EQ(genuine.output(), "");
}

TEST(CallbackTest, FailedDownloadReturnsItsCodeAndWritesNothing) {
  ScratchFolder folder;
  Request request(deadAddress);
  EXPECT_EQ(request.fetch(folder), korvTavroCpp::DownloadError);
  // An empty folder shows that no temporary file was left behind either.
  EXPECT_TRUE(folder.names().empty());
}

TEST(CallbackTest, EmptyResourceNameTouchesNoFile) {
  ScratchFolder folder;
  Request request("http://");
  ASSERT_EQ(request.args.resourceName, "");
  EXPECT_NE(request.fetch(folder), 0);
  EXPECT_TRUE(folder.names().empty());
}

TEST(CallbackTest, NullHandleIsRefused) {
  korvTavroCpp::korvTavroResourceCallbackArgs* none = nullptr;
  CacheFolder cache(".");
  // The null handle is refused with InvalidHandle without any use of the cache.
  EXPECT_EQ(tavroCallbackHandler(&cache, none), korvTavroCpp::InvalidHandle);
}

TEST_F(CacheTest, MissIsDownloadedAndStored) {
  Request request(hello());
  EXPECT_EQ(request.fetch(folder_), 0);
  EXPECT_EQ(request.output(), "hello");
  EXPECT_EQ(readAll(request.file(folder_)), "hello");
  // Only the cache file: the temporary file was renamed, and it has ordinary permissions.
  EXPECT_EQ(folder_.names(), std::vector<std::string>{cacheFileName(request.args.uri)});
  // The read bit shows that the stored file is readable by its owner.
  EXPECT_NE(statOf(request.file(folder_)).st_mode & S_IRUSR, 0u);
}

// An update request and an empty file are downloaded again; the answer to an update is only
// held, its file untouched until the verification's end says whether it was taken.
TEST_F(CacheTest, RequiredUpdateAndEmptyFileAreDownloadedAgain) {
  struct Case {
    const char* name;
    const char* content;
    bool requiresUpdate;
    const char* fileAfter;
  };
  // An update answer is returned but held, so the file stays "stale"; an empty file without an
  // update counts as a miss and is written at once.
  const Case cases[] = {{"update required", "stale", true, "stale"}, {"empty file", "", false, "hello"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request request(hello(), c.requiresUpdate);
    writeAll(request.file(folder_), c.content);
    EXPECT_EQ(request.fetch(folder_), 0);
    EXPECT_EQ(request.output(), "hello");
    EXPECT_EQ(readAll(request.file(folder_)), c.fileAfter);
    // Both cases share the hello address and so one file, which is removed between them.
    std::filesystem::remove(request.file(folder_));
  }
}

// Once the verification ends, a held answer is written only when the verification took it: a
// refused refresh leaves the file as it was, a taken one replaces it. A request without an update
// is written at once, as before.
TEST_F(CacheTest, HeldAnswersAreWrittenOnlyWhenTaken) {
  struct Case {
    const char* name;
    bool refused;
    const char* fileAfter;
  };
  const Case cases[] = {{"refresh taken", false, "hello"}, {"refresh refused", true, "in hand"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is preset to "in hand" so that each case can tell whether keepTaken replaced it.
    const std::string file = (folder_ / cacheFileName(hello())).string();
    writeAll(file, "in hand");
    const std::string inHand = "in hand";
    bool keptLater = false;
    EXPECT_EQ(fetchAndKeep(hello(), [&](korvTavroCpp::Tavro& seal, CacheFolder& cache) {
      EXPECT_EQ(readAll(file), "in hand");
      // Putting the old bytes back into the seal's download cache is how this case marks the
      // refresh as refused before keepTaken runs.
      if (c.refused) seal.downloadCache.putBack(hello(), std::vector<unsigned char>(inHand.begin(), inHand.end()));
      cache.keepTaken(seal);
      EXPECT_EQ(readAll(file), c.fileAfter);
      // Held answers are forgotten once kept: a second call writes nothing.
      writeAll(file, "later");
      cache.keepTaken(seal);
      // Finding "later" unchanged shows that the first keepTaken forgot the held answer.
      keptLater = readAll(file) == "later";
    }), "hello");
    // This is checked outside the lambda because fetchAndKeep skips judge on failure, and this
    // proves that judge ran.
    EXPECT_TRUE(keptLater);
  }
}

TEST_F(CacheTest, EmptyDownloadLeavesAnEmptyFile) {
  Request request(empty());
  EXPECT_EQ(request.fetch(folder_), 0);
  EXPECT_EQ(request.output(), "");
  // Even a zero-length answer leaves a file on disk.
  EXPECT_TRUE(std::filesystem::exists(request.file(folder_)));
  EXPECT_EQ(readAll(request.file(folder_)), "");
}

TEST_F(CacheTest, FolderAtTheNameOrMissingFolderStillServes) {
  Request atFolder(hello());
  std::filesystem::create_directory(atFolder.file(folder_));
  EXPECT_EQ(atFolder.fetch(folder_), 0);
  EXPECT_EQ(atFolder.output(), "hello");
  // The directory at the cache name stays in place and is not replaced; the bytes are still served
  // from memory.
  EXPECT_TRUE(std::filesystem::is_directory(atFolder.file(folder_)));
  EXPECT_EQ(folder_.names(), std::vector<std::string>{cacheFileName(atFolder.args.uri)});

  Request missing(hello());
  EXPECT_EQ(missing.fetch((folder_ / "absent").string()), 0);
  EXPECT_EQ(missing.output(), "hello");
  // A missing cache folder is not created; the answer is still returned.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "absent"));
}

TEST_F(CacheTest, PlantedSymbolicLinkIsReplacedNotWrittenThrough) {
  ScratchFolder outside;
  const std::string target = (outside / "target").string();
  const std::string dangling = (outside / "created").string();
  struct Case {
    const char* name;
    std::string linkTo;
  };
  // fetchAndKeep sets requiresUpdate, so both cases are written by keepTaken, where the link must
  // be replaced rather than followed.
  const Case cases[] = {{"link to a file, update required", target}, {"dangling link", dangling}};
  writeAll(target, "precious");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (folder_ / cacheFileName(hello())).string();
    std::filesystem::remove(file);
    std::filesystem::create_symlink(c.linkTo, file);
    EXPECT_EQ(fetchAndKeep(hello()), "hello");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readAll(file), "hello");
  }
  // The link's target keeps its bytes, and the dangling link's target is never created.
  EXPECT_EQ(readAll(target), "precious");
  EXPECT_FALSE(std::filesystem::exists(dangling));
}

// A write cut short by the file size limit keeps the old file and leaves no temporary file.
TEST_F(CacheTest, FailedWriteKeepsTheOldFile) {
  Request request(big(), true);
  writeAll(request.file(folder_), "old");
  const std::string folder = folder_.path().string();
  // The fork confines the size limit and the ignored signal to the child, so the test runner's own
  // writes are unaffected.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write over the limit fails with an error instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    // 100 bytes is well below the 4096-byte body of big().
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int status = request.fetch(folder);
    // _exit leaves the child without running the test framework's exit handling; status 0 means
    // the fetch succeeded and still holds all 4096 bytes.
    _exit(status == 0 && request.args.outputData.size() == 4096 ? 0 : 1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
  EXPECT_EQ(readAll(request.file(folder_)), "old");
  // Only the cache file remains, so no temporary file survived the cut-short write.
  EXPECT_EQ(folder_.names(), std::vector<std::string>{cacheFileName(request.args.uri)});
}

TEST(ConsoleTest, VerificationTriState) {
  // 1 is Ok and 0 is Error; any other value, as in -1 and 2, is Unverified.
  const std::pair<int, const char*> cases[] = {{1, "Ok"}, {0, "Error"}, {-1, "Unverified"}, {2, "Unverified"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_STREQ(korvTavroCpp::checkWord(c.first), c.second);
  }
}

TEST(ConsoleTest, LogItemPrefixes) {
  // Types 0 to 4 have padded prefixes that align the messages; values outside that range, 5 and
  // -1, get "?: ".
  const std::pair<int, const char*> cases[] = {{0, "Undef: "}, {1, "Info : "}, {2, "Warn : "}, {3, "Error: "},
                                               {4, "Debug: "}, {5, "?: "},     {-1, "?: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_STREQ(logItemType2Str(c.first), c.second);
  }
}

TEST(ConsoleTest, ItemsShown) {
  const Iso22376::LogItem info(Iso22376::LogInformation, "i", 0);
  const Iso22376::LogItem debug(Iso22376::LogDebug, "d", 0);
  // A null item is never shown, even with debug on; a debug item is shown only when debug is
  // requested.
  EXPECT_FALSE(isValidTest(nullptr, true));
  EXPECT_TRUE(isValidTest(&info, false));
  EXPECT_FALSE(isValidTest(&debug, false));
  EXPECT_TRUE(isValidTest(&debug, true));
}

TEST(ConsoleTest, PrintsTheLogInOrderWithDebugItemsOnRequest) {
  std::shared_ptr<korvTavroCpp::Tavro> seal(new korvTavroCpp::Tavro(),
                                            [](korvTavroCpp::Tavro* t) { t->decrementReferenceCount(); });
  Iso22376::Log& log = *seal->getLog();
  // The log is cleared so that only the five items added here are printed.
  log.clear();
  log.add(Iso22376::LogUndefined, "u", 0);
  log.addInfo("i");
  log.addWarning("w");
  log.add(Iso22376::LogDebug, "d", 0);
  // The error code -8002 does not appear in the printed line "Error: e".
  log.addError(-8002, "e");

  struct Case {
    bool debug;
    const char* printed;
  };
  const Case cases[] = {{false, "Undef: u\nInfo : i\nWarn : w\nError: e\n"},
                        {true, "Undef: u\nInfo : i\nWarn : w\nDebug: d\nError: e\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    std::ostringstream captured;
    // cout's buffer is swapped to capture what printLogToConsole prints, then restored at once so
    // later output goes to the console.
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    printLogToConsole(seal, c.debug);
    std::cout.rdbuf(saved);
    EXPECT_EQ(captured.str(), c.printed);
  }
}

TEST(FileTest, ReadsOnlyRegularFiles) {
  ScratchFolder folder;
  writeAll(folder / "empty", "");
  writeAll(folder / "bytes", std::string("a\0b", 3));
  const std::string fifo = (folder / "fifo").string();
  // A fifo with no writer must be refused without waiting for one.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::string path;
    bool read;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", (folder / "empty").string(), true, ""},
      {"bytes with a zero", (folder / "bytes").string(), true, std::string("a\0b", 3)},
      {"missing", (folder / "absent").string(), false, "unchanged"},
      {"folder", folder.path().string(), false, "unchanged"},
      {"fifo without a writer", fifo, false, "unchanged"},
      {"character device", "/dev/zero", false, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The vector is pre-filled so that a refused read is seen to leave it unchanged.
    std::vector<unsigned char> bytes{'u', 'n', 'c', 'h', 'a', 'n', 'g', 'e', 'd'};
    EXPECT_EQ(Utils::readBinaryFile(c.path, bytes), c.read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
  }
}

TEST(FileTest, WritesCreateOrEmptyAndFailInAMissingFolder) {
  ScratchFolder folder;
  const std::string path = (folder / "out").string();
  EXPECT_TRUE(Utils::writeTextFile(path.c_str(), "text"));
  EXPECT_EQ(readAll(path), "text");
  // A null pointer with length 0 is accepted and empties the existing file.
  EXPECT_TRUE(Utils::writeBinaryFile(path.c_str(), nullptr, 0));
  EXPECT_EQ(readAll(path), "");
  EXPECT_FALSE(Utils::writeTextFile((folder / "absent/out").string().c_str(), "text"));
  EXPECT_FALSE(Utils::writeBinaryFile((folder / "absent/out").string().c_str(),
                                      reinterpret_cast<const unsigned char*>("x"), 1));
}

TEST(FileTest, ReplacementFailsCleanlyInAMissingFolder) {
  ScratchFolder folder;
  // replaceFile returns an errno value: ENOENT when the folder is missing, 0 on success.
  EXPECT_EQ(replaceFile((folder / "absent/out").string(), "\x01\x02", 2), ENOENT);
  EXPECT_EQ(replaceFile((folder / "out").string(), "\x01\x02", 2), 0);
  EXPECT_EQ(readAll(folder / "out"), "\x01\x02");
  // Only "out" exists afterwards, so no temporary file was left behind.
  EXPECT_EQ(folder.names(), std::vector<std::string>{"out"});
}

// The input of a verification: a regular file whole, a stream up to the bound, one byte more
// refused; a folder named as such.
TEST(FileTest, InputIsReadUpToTheBound) {
  ScratchFolder folder;
  writeAll(folder / "ten", "0123456789");
  writeAll(folder / "eleven", "0123456789A");
  struct Case {
    const char* name;
    std::string path;
    std::string streamed;  // written into a pipe that path then names, when not empty
    InputRead read;
    // For a regular file over the bound this is its real size, 11; for a stream it is -1, since a
    // stream's size is not known in advance.
    long long size;
    std::string bytes;
  };
  const Case cases[] = {
      {"file at the bound", (folder / "ten").string(), "", InputRead::Read, 0, "0123456789"},
      {"file over the bound", (folder / "eleven").string(), "", InputRead::TooLarge, 11, "unchanged"},
      {"stream at the bound", "", "0123456789", InputRead::Read, 0, "0123456789"},
      {"stream over the bound", "", "0123456789A", InputRead::TooLarge, -1, "unchanged"},
      {"empty stream", "", "", InputRead::Read, 0, ""},
      {"folder", folder.path().string(), "", InputRead::Directory, 0, "unchanged"},
      {"missing", (folder / "absent").string(), "", InputRead::Unreadable, 0, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    int ends[2] = {-1, -1};
    if (path.empty()) {
      ASSERT_EQ(pipe(ends), 0);
      ASSERT_EQ(write(ends[1], c.streamed.data(), c.streamed.size()), static_cast<ssize_t>(c.streamed.size()));
      // Closing the write end lets the reader see the end of the input after the bytes written.
      close(ends[1]);
      // The /dev/fd path names the pipe's read end, so readInputFile opens it as a stream rather
      // than as a regular file.
      path = "/dev/fd/" + std::to_string(ends[0]);
    }
    std::vector<unsigned char> bytes{'u', 'n', 'c', 'h', 'a', 'n', 'g', 'e', 'd'};
    long long size = 0;
    // The bound is 10 bytes, so "0123456789" is read and "0123456789A" is refused as too large.
    EXPECT_EQ(readInputFile(path, 10, bytes, size), c.read);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    // The read end is closed only when this case opened a pipe.
    if (ends[0] >= 0) close(ends[0]);
  }
}
