// Runs korvTavroVerifCLI on seals built here and compares what it prints, its exit status and
// the files it writes with the expected texts of tests/data.
#include <gtest/gtest.h>
#include <json/json.h>
#include <libxml/parser.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <thread>

#include "cli/tests/CliRunner.h"
#include "cli/tests/KitCache.h"
#include "core/Tavro.h"
#include "cli/utils.h"
#include "core/TavroError.h"
#include "core/Utils.h"
#include "trust/CertificationChain.h"
#include "trust/SignatureVerification.h"

using korvTest::KitCache;
using korvTest::readAll;
using korvTest::runProgram;
using korvTest::ScratchFolder;

namespace {

std::string expected(const std::string& name) {
  if (name.empty()) return std::string();
  return readAll(std::string(KORV_TEST_DATA_DIR) + "/" + name);
}

// A scratch folder holding the seals and manifests the runs name.
struct Workspace {
  ScratchFolder folder;
  Workspace() {
    korvTest::writeAll(folder / "seal.bin", korvTest::sealBytes());
    korvTest::writeAll(folder / "prefixed.bin", "FRA1234" + korvTest::sealBytes());
    korvTest::writeAll(folder / "manifest.xml", expected("manifest_expiring.xml"));
    korvTest::writeAll(folder / "plain.xml", expected("manifest_no_validity.xml"));
  }
};

bool written(const std::filesystem::path& path) { return std::filesystem::exists(path); }

std::string lineOf(const char* label, int code) {
  return std::string(label) + korvTavroCpp::GetTavroErrorMessage(code) + " (" + std::to_string(code) + ").\n";
}

}  // namespace

TEST(MainTest, PrintsAndExitsAsExpected) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* out;    // expected standard output, a file of tests/data ("" for nothing)
    const char* error;  // the parser's message, which the help follows on the standard error stream
    int status;
  };
  const std::string seal64 = korvTest::base64(korvTest::sealBytes());
  const Case cases[] = {
      {"help", {"-h"}, "help.txt", "", 0},
      {"long help", {"--help"}, "help.txt", "", 0},
      {"no arguments", {}, "", "Group validation failed somewhere!", 1},
      {"lotl and manifest together", {"-i", "x", "-l", "lotl.xml", "-m", "plain.xml"}, "",
       "Options -l, -t and -m exclude each other: give at most one of them.", 1},
      {"all three addresses", {"-i", "x", "-l", "lotl.xml", "-t", "tsl.xml", "-m", "plain.xml"}, "",
       "Options -l, -t and -m exclude each other: give at most one of them.", 1},
      {"empty cache folder", {"-i", "x", "-c", ""}, "", "Download cache path is empty", 1},
      {"unknown option", {"-i", "x", "-z"}, "", "Flag could not be matched: 'z'", 1},
      {"missing value", {"-i"}, "", "Flag 'i' requires an argument but received none", 1},
      {"no input data", {"-i", "<empty>"}, "no_input.txt", "", 0},
      {"manifest only", {"-i", "<empty>", "-m", "plain.xml", "-s", "-g"}, "manifest_only.txt", "", 0},
      {"manifest only, file missing",
       {"-i", "<empty>", "-m", "absent.xml", "-s", "-g"}, "manifest_missing.txt", "", 0},
      {"missing cache folder", {"-i", "<empty>", "-c", "nocache"}, "missing_cache.txt", "", 0},
      {"text wins over file", {"-i", seal64, "-f", "absent.bin", "-m", "plain.xml", "-s", "-g"},
       "text_wins.txt", "", 0},
      {"file missing", {"-f", "absent.bin", "-s", "-g"}, "file_missing.txt", "", 1},
      {"file is a folder", {"-f", ".", "-s", "-g"}, "file_folder.txt", "", 1},
      // Nothing verified the seal, yet the manifest's validity period (governance off) shows it
      // expired: the expiry date is judged whenever it is in hand.
      {"no checks, expired", {"-f", "prefixed.bin", "-m", "manifest.xml", "-s", "-g"}, "no_checks.txt", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    const korvTest::Run run = runProgram(w.folder, c.arguments);
    // The current time an expiry message gives.
    EXPECT_EQ(korvTest::withNowHidden(run.out), expected(c.out));
    EXPECT_EQ(run.err, *c.error != '\0' ? c.error + std::string("\n") + expected("help.txt") : "");
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(MainTest, EmptyAndOversizedFilesAreNamedAsSuch) {
  Workspace w;
  korvTest::writeAll(w.folder / "empty.bin", "");
  const korvTest::Run empty = runProgram(w.folder, {"-f", "empty.bin", "-s", "-g", "-v"});
  EXPECT_NE(empty.out.find("verifyFromBuffer: input is empty."), std::string::npos) << empty.out;
  EXPECT_EQ(empty.out.find("'data' parameter is null"), std::string::npos) << empty.out;

  // A sparse file one byte above the bound: refused before it is read.
  korvTest::writeAll(w.folder / "big.bin", "");
  std::filesystem::resize_file(w.folder / "big.bin", static_cast<uintmax_t>(korvTavroCpp::Tavro::maxInputSize) + 1);
  const korvTest::Run big = runProgram(w.folder, {"-f", "big.bin", "-s", "-g"});
  EXPECT_NE(big.out.find("  Load file 'big.bin' error : input of 67108865 bytes is larger than the 67108864 bytes "
                         "accepted.\n"),
            std::string::npos)
      << big.out;
  EXPECT_EQ(big.status, 1);
}

// The manifest's address is at a port where nothing listens: only the cache folder can serve it.
TEST(MainTest, ResourcesComeFromTheCacheFolder) {
  Workspace w;
  std::filesystem::create_directory(w.folder / "cache");
  const std::string address = "http://127.0.0.1:9/manifests/plain.xml";
  korvTest::writeAll(w.folder / "cache" / cacheFileName(address), expected("manifest_no_validity.xml"));
  const korvTest::Run run = runProgram(w.folder, {"-i", "<empty>", "-m", address, "-c", "cache", "-s", "-g"});
  EXPECT_EQ(run.out, expected("manifest_from_cache.txt"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(w.folder.names(), (std::vector<std::string>{"cache", "manifest.xml", "plain.xml", "prefixed.bin", "seal.bin"}));
}

// A verification that fails is a normal end: the data and the logs are written, the renderings
// of a seal that was not decoded are not.
TEST(MainTest, FailedVerificationWritesTheDataAndTheLogs) {
  Workspace w;
  const korvTest::Run run = runProgram(
      w.folder, {"-i", "not a seal", "-m", "plain.xml", "-s", "-g", "-q", "data.txt", "-j", "seal.json", "-x",
                 "seal.xml", "-p", "view.html", "-e", "log.json", "-o", "log.html"});
  EXPECT_EQ(run.out, expected("failed_seal.txt"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readAll(w.folder / "data.txt"), "not a seal");
  for (const char* name : {"seal.json", "seal.xml", "view.html"}) EXPECT_FALSE(written(w.folder / name)) << name;
  EXPECT_NE(readAll(w.folder / "log.json").find("verifyFromBuffer: unknown input format"), std::string::npos);
  EXPECT_NE(readAll(w.folder / "log.html").find("verifyFromBuffer: unknown input format"), std::string::npos);
}

// What each run leaves at the output paths. Files named in `earlier` hold "earlier" before the
// run; after it each file of `absent` is gone and each of `fresh` holds this run's text.
TEST(MainTest, OutputFilesAreWholeAndCurrent) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> earlier;
    std::vector<std::string> lines;  // found in the standard output, in this order
    std::string err;
    std::vector<std::string> absent;
    std::vector<std::string> fresh;
    int status;
    rlim_t fileSizeLimit = RLIM_INFINITY;
  };
  const std::vector<std::string> verified = {"-f", "seal.bin", "-m", "plain.xml", "-s", "-g"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), verified.begin(), verified.end());
    return more;
  };
  const Case cases[] = {
      {"nothing decoded: earlier renderings are removed, the log is written",
       {"-i", "not a seal", "-s", "-g", "-j", "seal.json", "-x", "seal.xml", "-p", "view.html", "-e", "log.json"},
       {"seal.json", "seal.xml", "view.html", "log.json"},
       {"  - no VDS as Json written: nothing was decoded; removed the earlier 'seal.json'\n",
        "  - no VDS as XML written: nothing was decoded; removed the earlier 'seal.xml'\n",
        "  - no presentation view written: nothing was decoded; removed the earlier 'view.html'\n"},
       "",
       {"seal.json", "seal.xml", "view.html"},
       {"log.json"},
       0},
      {"decoded, then a download failed: the reason is the verification's code",
       {"-f", "seal.bin", "-m", "http://127.0.0.1:9/manifests/plain.xml", "-s", "-g", "-j", "seal.json", "-x",
        "seal.xml", "-p", "view.html"},
       {"view.html"},
       {"  - no VDS as Json written: the verification ended with an error (-8008)\n",
        "  - no VDS as XML written: the verification ended with an error (-8008)\n",
        "  - no presentation view written: the verification ended with an error (-8008); removed the earlier "
        "'view.html'\n"},
       "",
       {"seal.json", "seal.xml", "view.html"},
       {},
       0},
      {"decoded, then the manifest file is missing",
       {"-f", "seal.bin", "-m", "absent.xml", "-s", "-g", "-p", "view.html"},
       {},
       {"  - no presentation view written: the verification ended with an error (-8005)\n"},
       "",
       {"view.html"},
       {},
       0},
      {"manifest only, its file missing: nothing was decoded",
       {"-i", "<empty>", "-m", "absent.xml", "-s", "-g", "-p", "view.html"},
       {},
       {"  - no presentation view written: nothing was decoded\n"},
       "",
       {"view.html"},
       {},
       0},
      {"unreadable input: the same, and status 1",
       {"-f", "absent.bin", "-p", "view.html", "-o", "log.html"},
       {"view.html"},
       {"  Load file 'absent.bin' error : file not found !\n",
        "  - no presentation view written: nothing was decoded; removed the earlier 'view.html'\n"},
       "",
       {"view.html"},
       {"log.html"},
       1},
      {"missing folder: told with the reason, the other outputs written",
       with({"-e", "absent/log.json", "-o", "log.html"}),
       {},
       {},
       "Error writing file 'absent/log.json': No such file or directory\n",
       {"absent"},
       {"log.html"},
       1},
      {"no temporary file can be made beside the target: told, the others written",
       with({"-q", "data.bin", "-j", "seal.json", "-x", "data.bin/seal.xml", "-p", "view.html"}),
       {"view.html"},
       {},
       "Error writing file 'data.bin/seal.xml': Not a directory\n",
       {},
       {"data.bin", "seal.json", "view.html"},
       1},
      {"a folder at the path",
       with({"-j", ".", "-e", "log.json"}),
       {},
       {},
       "Error writing file '.': Is a directory\n",
       {},
       {"log.json"},
       1},
      {"a full device written in place",
       with({"-j", "/dev/full", "-e", "log.json"}),
       {},
       {},
       "Error writing file '/dev/full': No space left on device\n",
       {},
       {"log.json"},
       1},
      {"the data file that cannot be written",
       {"-i", "not a seal", "-s", "-g", "-q", "seal.bin/data.txt"},
       {},
       {"Verification Result:\n"},
       "Error writing file 'seal.bin/data.txt': Not a directory\n",
       {},
       {},
       1},
      {"a write cut short leaves no cut page and no earlier page",
       with({"-p", "view.html", "-j", "seal.json"}),
       {"view.html", "seal.json"},
       {},
       "Error writing file 'view.html': File too large\n",
       {"view.html"},
       {"seal.json"},
       1,
       4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    for (const std::string& name : c.earlier) korvTest::writeAll(w.folder / name, "earlier");
    korvTest::RunOptions options;
    options.fileSizeLimit = c.fileSizeLimit;
    const korvTest::Run run = runProgram(w.folder, c.arguments, options);
    size_t at = 0;
    for (const std::string& line : c.lines) {
      const size_t found = run.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << run.out;
      if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    for (const std::string& name : c.absent) EXPECT_FALSE(written(w.folder / name)) << name;
    for (const std::string& name : c.fresh) {
      const std::string text = readAll(w.folder / name);
      EXPECT_TRUE(!text.empty() && text != "earlier") << name;
    }
    // No temporary file is left behind.
    for (const std::string& name : w.folder.names()) EXPECT_NE(name.rfind(".", 0), 0u) << name;
  }
}

// A file that is replaced keeps its permissions; a new file gets the ordinary ones.
TEST(MainTest, ReplacedOutputKeepsItsMode) {
  Workspace w;
  korvTest::writeAll(w.folder / "seal.json", "earlier");
  std::filesystem::permissions(w.folder / "seal.json", std::filesystem::perms(0640));
  const korvTest::Run run =
      runProgram(w.folder, {"-f", "seal.bin", "-m", "plain.xml", "-s", "-g", "-j", "seal.json", "-e", "log.json"});
  EXPECT_EQ(run.status, 0);
  struct stat st {};
  ASSERT_EQ(stat((w.folder / "seal.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(readAll(w.folder / "seal.json"), "earlier");
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat((w.folder / "log.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// An output named /dev/stdout is written in place, after the lines printed before it, and the
// report goes on after it.
TEST(MainTest, StandardOutputIsWrittenInPlace) {
  Workspace w;
  const std::vector<std::string> arguments = {"-f", "seal.bin", "-m", "plain.xml", "-s", "-g", "-v", "-j"};
  std::vector<std::string> toFile = arguments;
  toFile.push_back("seal.json");
  std::vector<std::string> toOutput = arguments;
  toOutput.push_back("/dev/stdout");
  const korvTest::Run file = runProgram(w.folder, toFile);
  const korvTest::Run inPlace = runProgram(w.folder, toOutput);
  const std::string json = readAll(w.folder / "seal.json");
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(inPlace.status, 0);
  EXPECT_EQ(inPlace.err, "");
  std::string wanted = file.out;
  wanted.replace(wanted.find("seal.json"), 9, "/dev/stdout");
  const std::string lastReportLine = "  VDS not expired : Unverified\n";
  const size_t report = wanted.find(lastReportLine);
  ASSERT_NE(report, std::string::npos) << wanted;
  wanted.insert(report + lastReportLine.size(), json);
  EXPECT_EQ(inPlace.out, wanted);
}

// A seal given through a pipe or a FIFO is decoded as the same seal in a file is.
TEST(MainTest, InputThatIsNotARegularFileIsReadAsAStream) {
  Workspace w;
  const std::vector<std::string> checks = {"-m", "plain.xml", "-s", "-g"};
  auto input = [&](const std::string& path) {
    std::vector<std::string> arguments = {"-f", path};
    arguments.insert(arguments.end(), checks.begin(), checks.end());
    return arguments;
  };
  const korvTest::Run file = runProgram(w.folder, input("seal.bin"));
  ASSERT_EQ(file.status, 0);
  ASSERT_NE(file.out.find("  Decode ok : format "), std::string::npos) << file.out;

  const std::string seal = korvTest::sealBytes();
  korvTest::RunOptions piped;
  piped.standardInput = &seal;
  const korvTest::Run standardInput = runProgram(w.folder, input("/dev/stdin"), piped);
  EXPECT_EQ(standardInput.out, file.out);
  EXPECT_EQ(standardInput.status, 0);

  const std::string fifo = (w.folder / "seal.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  korvTest::Run fromFifo;
  {
    std::thread reader([&] { fromFifo = runProgram(w.folder, input("seal.fifo")); });
    const int fd = korvTest::openFifoForWriting(fifo);
    ASSERT_GE(fd, 0);
    korvTest::Feeder feeder(fd, seal);
    reader.join();
  }
  EXPECT_EQ(fromFifo.out, file.out);
  EXPECT_EQ(fromFifo.status, 0);
}

// A stream is cut at the bound of a verification's input: one byte more is refused.
TEST(MainTest, StreamOverTheBoundIsRefused) {
  Workspace w;
  const std::string big(static_cast<size_t>(korvTavroCpp::Tavro::maxInputSize) + 1, 'x');
  korvTest::RunOptions piped;
  piped.standardInput = &big;
  const korvTest::Run run = runProgram(w.folder, {"-f", "/dev/stdin", "-s", "-g", "-e", "log.json"}, piped);
  EXPECT_NE(run.out.find("\n  Load file '/dev/stdin' error : input is larger than the 67108864 bytes accepted.\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("Verification Result:"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(written(w.folder / "log.json"));
}

// Every output of a verified seal: each file is well-formed, or, for a rendering that the
// library does not provide yet, its failure line is printed and no file is written.
TEST(MainTest, VerifiedSealWritesEveryOutput) {
  Workspace w;
  const korvTest::Run run =
      runProgram(w.folder, {"-f", "seal.bin", "-m", "plain.xml", "-s", "-g", "-a", "en", "-d", "-j", "seal.json",
                            "-x", "seal.xml", "-p", "view.html", "-e", "log.json", "-o", "log.html", "-q", "data.bin"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind(expected("all_outputs_head.txt"), 0), 0u) << run.out;
  EXPECT_EQ(run.out.find("Errors:"), std::string::npos) << run.out;
  EXPECT_EQ(readAll(w.folder / "data.bin"), korvTest::sealBytes());

  Json::CharReaderBuilder reader;
  auto parsesAsJson = [&](const std::string& text) {
    Json::Value root;
    std::string errors;
    std::unique_ptr<Json::CharReader> r(reader.newCharReader());
    return r->parse(text.data(), text.data() + text.size(), &root, &errors);
  };
  auto parsesAsXml = [](const std::string& text) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "seal.xml", nullptr, XML_PARSE_NONET);
    const bool ok = doc != nullptr;
    xmlFreeDoc(doc);
    return ok;
  };

  struct Rendering {
    const char* file;
    const char* failureLabel;
    std::function<bool(const std::string&)> wellFormed;
  };
  const Rendering renderings[] = {
      {"seal.json", "Build VDS as Json: ", parsesAsJson},
      {"seal.xml", "Build VDS as XML: ", parsesAsXml},
      {"view.html", "Build HTML view: ", [](const std::string& text) { return !text.empty(); }},
  };
  for (const Rendering& r : renderings) {
    SCOPED_TRACE(r.file);
    const std::string notBuilt = lineOf(r.failureLabel, korvTavroCpp::FunctionNotImplemented);
    if (run.out.find(notBuilt) != std::string::npos) {
      EXPECT_FALSE(written(w.folder / r.file));
    } else {
      EXPECT_EQ(run.out.find(r.failureLabel), std::string::npos) << run.out;
      EXPECT_TRUE(r.wellFormed(readAll(w.folder / r.file)));
    }
  }

  const std::string logJson = readAll(w.folder / "log.json");
  EXPECT_TRUE(parsesAsJson(logJson));
  // -d puts the debug items into the exports.
  EXPECT_NE(logJson.find("\"type\" : \"Debug\""), std::string::npos) << logJson;
  EXPECT_EQ(readAll(w.folder / "log.html").rfind("<meta http-equiv", 0), 0u);
}

TEST(MainTest, VerbosePrintsTheLogWithDebugItemsOnlyOnRequest) {
  Workspace w;
  const korvTest::Run plain = runProgram(w.folder, {"-f", "seal.bin", "-m", "plain.xml", "-s", "-g", "-v"});
  EXPECT_NE(plain.out.find("\nInfo : Tavro SDK version 1.52.0 (Linux)\n"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("Debug: "), std::string::npos);
  EXPECT_EQ(plain.out.find("\nParse manifest\n"), std::string::npos);

  const korvTest::Run debug = runProgram(w.folder, {"-f", "seal.bin", "-m", "plain.xml", "-s", "-g", "-v", "-d"});
  EXPECT_NE(debug.out.find("\nDebug: "), std::string::npos) << debug.out;
}

// With both switches on, the governance and signature lines follow the format line in this
// order (their values depend on the checks, not on the program).
TEST(MainTest, ChecksOnAddTheirReportLines) {
  Workspace w;
  const korvTest::Run run = runProgram(w.folder, {"-i", "<empty>", "-m", "plain.xml"});
  EXPECT_EQ(run.status, 0);
  const char* labels[] = {"\n  Decode ok : format Undefined\n",
                          "\n  Governance valid: ",
                          "\n  LoTL governance valid: ",
                          "\n  TSL governance valid: ",
                          "\n  Manifest governance valid: ",
                          "\n  Certification chain verified: ",
                          "\n  VDS signature verified: ",
                          "\n  CA certificate verified: ",
                          "\n  Signing certificate usage authorized: ",
                          "\n  VDS not expired"};
  size_t at = 0;
  for (const char* label : labels) {
    SCOPED_TRACE(label);
    const size_t found = run.out.find(label, at);
    ASSERT_NE(found, std::string::npos) << run.out;
    at = found + 1;
  }
}

// A manifest checked alone runs no other check: those read "Unverified" beside the manifest's
// own governance value, which also gives the governance as a whole. The kit's manifest signer
// chains up to the kit's root, served from the cache folder at the directory's address of its
// name, so the check runs offline.
TEST(MainTest, ManifestOnlyReportsOnlyTheManifestCheck) {
  const std::string kit = KORV_TESTKIT_DIR;
  const std::string signedManifest = readAll(kit + "/seal/000001.xml");
  if (signedManifest.empty()) GTEST_SKIP() << "the test kit has no signed manifest";
  std::string edited = signedManifest;
  const std::string period = "<ext:Unit>YEARS</ext:Unit><ext:Value>10</ext:Value>";
  ASSERT_NE(edited.find(period), std::string::npos);
  edited.replace(edited.find(period), period.size(), "<ext:Unit>YEARS</ext:Unit><ext:Value>90</ext:Value>");

  struct Case {
    const char* name;
    std::string manifest;
    const char* governance;  // the value of "Governance valid" and "Manifest governance valid"
    const char* error;       // an error line, or "" for no "Errors:" at all
  };
  const Case cases[] = {
      {"signed manifest", signedManifest, "Ok", ""},
      {"manifest edited after signing", edited, "Error",
       "verify: the manifest 'manifest.xml' failed its governance check; its policies are not used.\n"},
      {"unsigned manifest", expected("manifest_no_validity.xml"), "Error",
       "verify: the manifest 'manifest.xml' failed its governance check; its policies are not used.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    korvTest::writeAll(w.folder / "manifest.xml", c.manifest);
    korvTest::KitCache().fill(w.folder / "cache", {{"int.der", "int.der"}, {"int.crl", "int.crl"}, {"root.crl", "root.crl"}});
    const korvTest::Run run = runProgram(w.folder, {"-i", "<empty>", "-m", "manifest.xml", "-c", "cache"});
    EXPECT_EQ(run.status, 0);
    const std::string report = std::string("\nVerification Result:\n") +
                               "  Decode ok : format Undefined\n"
                               "  Governance valid: " + c.governance + "\n"
                               "  LoTL governance valid: Unverified\n"
                               "  TSL governance valid: Unverified\n"
                               "  Manifest governance valid: " + c.governance + "\n"
                               "  Certification chain verified: Unverified\n"
                               "  VDS signature verified: Unverified\n"
                               "  CA certificate verified: Unverified\n"
                               "  Signing certificate usage authorized: Unverified\n"
                               "  VDS not expired : Unverified\n";
    EXPECT_NE(run.out.find(report), std::string::npos) << run.out;
    if (*c.error == '\0') {
      EXPECT_EQ(run.out.find("Errors:"), std::string::npos) << run.out;
    } else {
      EXPECT_NE(run.out.find(c.error), std::string::npos) << run.out;
    }
  }
}

// A kit seal that verifies but is not valid for its dates: the report's "VDS not expired" line
// reads Error, "Errors:" says why, and the page shows the "notValid" state with that reason.
// Every document comes from the cache folder, the kit root served at the directory's address.
TEST(MainTest, ReportAndPageSayWhyASealIsNotValid) {
  const std::string kit = KORV_TESTKIT_DIR;
  if (!std::filesystem::exists(kit + "/seal/iso-KT01-expired.bin")) GTEST_SKIP() << "the test kit has no expired seal";
  const korvTest::KitCache kitCache;
  struct Case {
    const char* name;
    const char* seal;
    const char* intCrl;  // the kit file served as int's CRL
    const char* reason;  // the error line, up to its first date
  };
  const Case cases[] = {
      {"expired", "iso-KT01-expired.bin", "int.crl", "checkVdsValidityPeriod: the seal expired on 2025-01-02T00:00:00 (now "},
      {"signed before Not Before", "iso-KT01-early.bin", "int.crl",
       "SignatureVerification.verify: VDS signature date is 2023-06-01T00:00:00 but certificate 'Not Before' date is "
       "2024-01-01T00:00:00. vdsNotExpired = 0"},
      {"revoked before signing", "iso-KT01-late.bin", "int-superseded.crl",
       "SignatureVerification.verify: VDS signature date is 2025-06-01T00:00:00 but certificate revocation date is "
       "2025-03-01T12:00:00. vdsNotExpired = 0"},
      {"signing time later than now", "iso-KT01-notafter.bin", "int.crl",
       "SignatureVerification.verify: the seal's signing time 2034-01-01T00:00:00 is later than now ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    kitCache.fill(w.folder / "cache", {{"seal/lotl.xml", "seal/lotl.xml"},
                                       {"seal/tsl.xml", "seal/tsl.xml"},
                                       {"seal/000001.xml", "seal/000001.xml"},
                                       {"seal/000003.xml", "seal/000003.xml"},
                                       {"KT01.cer", "KT01.cer"},
                                       {"int.der", "int.der"},
                                       {"int.crl", c.intCrl},
                                       {"root.crl", "root.crl"}});
    const korvTest::Run run = runProgram(w.folder, {"-f", kit + "/seal/" + c.seal, "-c", "cache", "-l",
                                                    kitCache.base + "/seal/lotl.xml", "-p", "page.html", "-a", "en"});
    EXPECT_EQ(run.status, 0);
    for (const char* line : {"  Governance valid: Ok\n", "  Certification chain verified: Ok\n",
                             "  VDS signature verified: Ok\n", "  Signing certificate usage authorized: Ok\n",
                             "  VDS not expired: Error => expiration date : "})
      EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    const size_t errors = run.out.find("\nErrors:\n");
    ASSERT_NE(errors, std::string::npos) << run.out;
    EXPECT_EQ(run.out.compare(errors + 9, std::strlen(c.reason), c.reason), 0) << run.out;
    const std::string page = readAll((w.folder / "page.html").string());
    EXPECT_NE(page.find("\"state\":\"notValid\""), std::string::npos);
    EXPECT_EQ(page.find("\"state\":\"verified\""), std::string::npos);
  }
}

// A seal's dates are judged whenever their own inputs are in hand: an expired seal is not valid
// also when a CRL of its chain or of the TSL's signer is missing, when the check starts from the
// manifest, or without the signature check; a seal dated ahead of now is not valid also when its
// issuer's certificate is missing. Each beside its control with every document served.
TEST(MainTest, DatesAreJudgedWhateverElseIsMissing) {
  const std::string kit = KORV_TESTKIT_DIR;
  if (!std::filesystem::exists(kit + "/seal/iso-KTA1-expired.bin")) GTEST_SKIP() << "the test kit has no KTA1 seal";
  const korvTest::KitCache kitCache;
  const std::vector<std::pair<std::string, std::string>> all = {
      {"seal/lotl.xml", "seal/lotl.xml"}, {"seal/tsl.xml", "seal/tsl.xml"}, {"seal/tsl-a.xml", "seal/tsl-a.xml"},
      {"seal/000001.xml", "seal/000001.xml"}, {"seal/000003.xml", "seal/000003.xml"}, {"KT01.cer", "KT01.cer"}, {"KTA1.cer", "KTA1.cer"},
      {"int.der", "int.der"}, {"int.crl", "int.crl"}, {"ca-a.der", "ca-a.der"}, {"ca-a.crl", "ca-a.crl"},
      {"root.crl", "root.crl"}};
  auto without = [&](const std::string& name) {
    std::vector<std::pair<std::string, std::string>> served;
    for (const auto& file : all)
      if (file.first != name) served.push_back(file);
    return served;
  };
  const std::string lotl = kitCache.base + "/seal/lotl.xml";
  const std::string tslA = kitCache.base + "/seal/tsl-a.xml";
  const std::string manifest = kitCache.base + "/seal/000003.xml";
  const std::string expired = "the seal expired on 2025-01-02T00:00:00 (now ";
  const std::string ahead = "the seal's signing time 2034-01-01T00:00:00 is later than now (";
  struct Case {
    const char* name;
    const char* seal;  // kit file
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> served;
    std::vector<std::string> lines;  // report lines
    std::string reason;              // the page's, up to the current time it gives
  };
  const Case cases[] = {
      {"expired, everything served", "seal/iso-KTA1-expired.bin", {"-l", lotl}, all,
       {"  Certification chain verified: Ok\n", "  VDS signature verified: Ok\n"}, expired},
      {"expired, the seal chain's CRL missing", "seal/iso-KTA1-expired.bin", {"-l", lotl}, without("ca-a.crl"),
       {"  Governance valid: Ok\n", "  Certification chain verified: Unverified\n", "  VDS signature verified: Ok\n"},
       expired},
      {"expired from the TSL, everything served", "seal/iso-KT01-expired.bin", {"-t", tslA}, all,
       {"  TSL governance valid: Ok\n", "  VDS signature verified: Ok\n"}, expired},
      {"expired from the TSL, the TSL signer's CRL missing", "seal/iso-KT01-expired.bin", {"-t", tslA},
       without("ca-a.crl"),
       {"  TSL governance valid: Unverified\n", "  Manifest governance valid: Ok\n",
        "  VDS signature verified: Unverified\n"},
       expired},
      {"expired from the manifest", "seal/iso-KT01-expired.bin", {"-m", manifest}, all,
       {"  Manifest governance valid: Ok\n", "  VDS signature verified: Unverified\n"}, expired},
      {"expired from the manifest, no signature check", "seal/iso-KT01-expired.bin", {"-m", manifest, "-s"}, all,
       {"  Manifest governance valid: Ok\n"}, expired},
      {"dated ahead, everything served", "seal/iso-KT01-notafter.bin", {"-l", lotl, "-g"}, all,
       {"  Certification chain verified: Ok\n", "  VDS signature verified: Ok\n"}, ahead},
      {"dated ahead, its issuer's certificate missing", "seal/iso-KT01-notafter.bin", {"-l", lotl, "-g"},
       without("int.der"), {"  Certification chain verified: Unverified\n", "  VDS signature verified: Unverified\n"},
       ahead},
  };
  // What the cache folder does not hold stays missing, also while another test serves the kit's
  // port.
  const korvTest::NoDownloads noDownloads;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    kitCache.fill(w.folder / "cache", c.served);
    std::vector<std::string> arguments = {"-f", kit + "/" + c.seal, "-c", "cache", "-p", "page.html", "-a", "en"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const korvTest::Run run = runProgram(w.folder, arguments);
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines = c.lines;
    lines.push_back("  VDS not expired: Error => expiration date : ");
    for (const std::string& line : lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    std::string page = readAll((w.folder / "page.html").string());
    ::replaceString(page, "\\'", "'");
    EXPECT_NE(page.find("\"state\":\"notValid\""), std::string::npos) << run.out;
    EXPECT_NE(page.find("\"reason\":\"" + c.reason), std::string::npos) << c.reason << run.out;
  }
}

// The page never looks milder than the worst fault proven, and its reason is the line of the
// step that decided, without the code location that opens it in the report.
TEST(MainTest, ReportAndPageNameTheWorstFaultFound) {
  const std::string kit = KORV_TESTKIT_DIR;
  if (!std::filesystem::exists(kit + "/2ddoc/seal-v4-undated.txt")) GTEST_SKIP() << "the test kit has no undated seal";
  const korvTest::KitCache kitCache;
  const std::string lotl = kitCache.base + "/seal/lotl.xml";
  std::string editedTsl = readAll(kit + "/seal/tsl.xml");
  ASSERT_TRUE(::replaceString(editedTsl, "<TSLSequenceNumber>1<", "<TSLSequenceNumber>2<"));
  const std::vector<std::pair<std::string, std::string>> iso = korvTest::KitCache::isoDocuments();
  struct Case {
    const char* name;
    std::string seal;  // kit file
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> served;
    std::vector<const char*> lines;  // report lines
    std::string error;               // a line under "Errors:"
    const char* state;
    std::string reason;
  };
  auto with = [&](const char* address, const char* file) {
    auto served = iso;
    for (auto& entry : served)
      if (entry.first == address) entry.second = file;
    return served;
  };
  const std::string kt01 = "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE'";
  const std::string compromise = kt01 +
                                 " was revoked for key compromise on 2025-03-01T12:00:00; no signature made with it is "
                                 "trusted. The CRL '" + kitCache.base + "/int.crl' lists it.";
  const std::string tslFailed = "'" + kitCache.base + "/seal/tsl.xml' failed its governance check; nothing it names is used.";
  const std::string manifestStart =
      "the check started from a manifest: no TSL names the seal's signer, so its signature is not checked; start from "
      "the LoTL or the TSL to check it.";
  const std::string undated =
      "the seal gives no signing date, so the validity of its certificate when it signed cannot be checked.";
  const Case cases[] = {
      {"signer revoked for key compromise", "seal/iso-KT01.bin", {"-l", lotl}, with("int.crl", "int-revoking.crl"),
       {"  Governance valid: Ok\n", "  Certification chain verified: Error\n", "  VDS signature verified: Unverified\n"},
       "checkCertificationChain: " + compromise, "notTrusted", compromise},
      {"TSL edited after signing", "seal/iso-KT01.bin", {"-l", lotl}, iso,
       {"  Governance valid: Error\n", "  TSL governance valid: Error\n", "  VDS signature verified: Unverified\n"},
       "verify: " + tslFailed, "notTrusted", tslFailed},
      {"started from the manifest", "seal/iso-KT01.bin", {"-m", kitCache.base + "/seal/000001.xml"}, iso,
       {"  Manifest governance valid: Ok\n", "  Certification chain verified: Unverified\n",
        "  VDS signature verified: Unverified\n"},
       "", "couldNotRun", manifestStart},
      {"French 2D-Doc seal without a signing date", "2ddoc/seal-v4-undated.txt", {}, {},
       {"  TSL governance valid: Ok\n", "  Certification chain verified: Error\n",
        "  VDS not expired: Error => expiration date : none\n"},
       "SignatureVerification.verify: " + undated + " vdsNotExpired = 0", "notValid", undated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    kitCache.fill(w.folder / "cache", c.served);
    kitCache.fillTwoDDoc(w.folder / "cache");
    if (std::string(c.name) == "TSL edited after signing")
      korvTest::writeAll(w.folder / "cache" / cacheFileName(kitCache.base + "/seal/tsl.xml"), editedTsl);
    std::vector<std::string> arguments = {"-f", kit + "/" + c.seal, "-c", "cache", "-p", "page.html", "-a", "en"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const korvTest::Run run = runProgram(w.folder, arguments);
    EXPECT_EQ(run.status, 0);
    for (const char* line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    const size_t errors = run.out.find("\nErrors:\n");
    if (c.error.empty()) {
      EXPECT_EQ(errors, std::string::npos) << run.out;
    } else {
      ASSERT_NE(errors, std::string::npos) << run.out;
      EXPECT_NE(run.out.find("\n" + c.error + "\n", errors), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.out.find("?"), std::string::npos) << "no placeholder for a missing value\n" << run.out;
    // The page's data: its state and reason as JSON members inside the page's script string.
    std::string page = readAll((w.folder / "page.html").string());
    ::replaceString(page, "\\'", "'");
    EXPECT_NE(page.find("\"state\":\"" + std::string(c.state) + "\""), std::string::npos) << page.substr(0, 200);
    EXPECT_NE(page.find("\"reason\":\"" + c.reason + "\""), std::string::npos) << c.reason;
  }
}

// A document that could not be had never hides a fault proven with what was had, and the page
// never reads verified beside an Error line: a compromise, a foreign root, an authority the
// verified list does not name and a TSL whose CA certificate is no root all read notTrusted with
// their reason. Where nothing is proven, a missing CRL leaves the check unrun.
TEST(MainTest, MissingDocumentsHideNoProvenFault) {
  const std::string kit = KORV_TESTKIT_DIR;
  if (!std::filesystem::exists(kit + "/seal/iso-self-root.bin") || !std::filesystem::exists(kit + "/2ddoc/seal-v4-zzzz.txt"))
    GTEST_SKIP() << "the test kit has no seal of a self-made root or of an unnamed authority";
  const korvTest::KitCache kitCache;
  const std::string lotl = kitCache.base + "/seal/lotl.xml";
  const std::vector<std::pair<std::string, std::string>> iso = korvTest::KitCache::isoDocuments();
  // The kit's ISO documents with these changes; an empty file: not served.
  auto with = [&](const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> files(iso.begin(), iso.end());
    for (const auto& change : changes) files[change.first] = change.second;
    std::vector<std::pair<std::string, std::string>> served;
    for (const auto& file : files)
      if (!file.second.empty()) served.push_back(file);
    return served;
  };
  struct Case {
    const char* name;
    std::string seal;  // kit file
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> served;
    bool twoDDoc;                    // the French 2D-Doc documents served too
    std::vector<std::string> lines;  // report lines
    std::string error;               // a line under "Errors:"
    const char* state;
    std::string reason;
  };
  const std::string compromise =
      "'CN=KT01,OU=Seals,O=KORV Tavro Test,C=SE' was revoked for key compromise on 2025-03-01T12:00:00; no signature "
      "made with it is trusted.";
  const std::string foreignRoot = "the certification chain of 'KT01' does not hold the trust list's CA certificate.";
  const std::string unnamed = "the verified trust list names no authority 'ZZZZ', so the seal's signer is not trusted.";
  const std::string caNotRoot = "TSL embedded certificate is not a root certificate.";
  const std::string tslFailed = "'" + kitCache.base + "/seal/tsl.xml' failed its governance check; nothing it names is used.";
  const std::string manifestFailed =
      "the manifest '" + kitCache.base + "/seal/000001.xml' failed its governance check; its policies are not used.";
  const std::string fk01Compromise =
      "'CN=FK01,OU=2D-Doc,O=KORV Tavro Test,C=SE' was revoked for key compromise on 2025-03-01T12:00:00; no signature "
      "made with it is trusted.";
  const std::string nationalFailed =
      "'" + std::string(korvTavroCpp::french2dDocTslUrl) + "' failed its governance check; nothing it names is used.";
  const std::string rootCrlNotHad = "the CRL '" + kitCache.base + "/root.crl' of 'CN=KORV Issuing CA G3,O=KORV Tavro "
                                    "Test,C=SE' could not be fetched";
  const Case cases[] = {
      {"ISO signer compromised, root.crl gone", "seal/iso-KT01.bin", {"-l", lotl, "-g"},
       with({{"int.crl", "int-revoking.crl"}, {"root.crl", ""}}), false,
       {"  Certification chain verified: Error\n", "  VDS signature verified: Unverified\n"},
       "checkCertificationChain: " + compromise, "notTrusted", compromise},
      {"self-made root, its CRL gone", "seal/iso-self-root.bin", {"-l", lotl, "-g"},
       with({{"KT01.cer", "self-root-signer.der"}, {"self-root.der", "self-root.der"}}), false,
       {"  Certification chain verified: Error\n", "  VDS signature verified: Unverified\n"},
       "SignatureVerification.verify: " + foreignRoot, "notTrusted", foreignRoot},
      {"ISO seal of an authority the verified TSL does not name", "seal/iso-KT01-zzzz.bin", {"-l", lotl}, iso, false,
       {"  Governance valid: Ok\n", "  Certification chain verified: Error\n", "  VDS signature verified: Unverified\n"},
       "SignatureVerification.verify: " + unnamed, "notTrusted", unnamed},
      {"French 2D-Doc of an authority the verified national TSL does not name", "2ddoc/seal-v4-zzzz.txt", {}, {}, true,
       {"  TSL governance valid: Ok\n", "  Certification chain verified: Error\n",
        "  VDS signature verified: Unverified\n"},
       "SignatureVerification.verify: " + unnamed, "notTrusted", unnamed},
      {"TSL naming the issuing CA as its CA certificate", "seal/iso-KT01.bin", {"-l", lotl},
       with({{"seal/tsl.xml", "seal/tsl-int.xml"}}), false,
       {"  Governance valid: Ok\n", "  Certification chain verified: Ok\n", "  CA certificate verified: Error\n",
        "  VDS signature verified: Ok\n"},
       "SignatureVerification.verify: " + caNotRoot, "notTrusted", caNotRoot},
      // The signer of a governance document: any revocation read refuses it.
      {"TSL signer compromised, root.crl gone", "seal/iso-KT01.bin", {"-t", kitCache.base + "/seal/tsl.xml"},
       with({{"int.crl", "int-revoking-listsigner.crl"}, {"root.crl", ""}}), false,
       {"  TSL governance valid: Error\n", "  VDS signature verified: Unverified\n"}, "verify: " + tslFailed,
       "notTrusted", tslFailed},
      {"manifest signer compromised, root.crl gone", "seal/iso-KT01.bin", {"-m", kitCache.base + "/seal/000001.xml"},
       with({{"int.crl", "int-revoking-manifestsigner.crl"}, {"root.crl", ""}}), false,
       {"  Manifest governance valid: Error\n"}, "verify: " + manifestFailed, "notTrusted", manifestFailed},
      // A CRL past its next update that verifies counts for its revocations when its refresh fails.
      {"French 2D-Doc signer compromised in a stale CRL, its refresh not fetched", "2ddoc/seal-v4.txt", {},
       {{"2ddoc/fr-ca.crl", "2ddoc/fr-ca-stale-compromise.crl"}}, true,
       {"  TSL governance valid: Ok\n", "  Certification chain verified: Error\n",
        "  VDS signature verified: Unverified\n"},
       "checkCertificationChain: " + fk01Compromise, "notTrusted", fk01Compromise},
      {"national TSL signer compromised in a stale CRL, its refresh not fetched", "2ddoc/seal-v4.txt", {},
       {{"2ddoc/tsl-root.crl", "2ddoc/tsl-root-stale-compromise.crl"}}, true,
       {"  TSL governance valid: Error\n", "  VDS signature verified: Unverified\n"}, "verify: " + nationalFailed,
       "notTrusted", nationalFailed},
      // Nothing proven: the check could not run.
      {"ISO seal of an authority the unverified TSL does not name", "seal/iso-KT01-zzzz.bin", {"-l", lotl, "-g"}, iso,
       false, {"  Certification chain verified: Unverified\n"},
       "SignatureVerification.verify: the trust list names no certificate 'KT01' of the authority 'ZZZZ', so the "
       "seal's signature is not checked.",
       "couldNotRun",
       "the trust list names no certificate 'KT01' of the authority 'ZZZZ', so the seal's signature is not checked."},
      // The signer is proven up to the TSL's CA: its seal's signature is checked and fails.
      {"tampered seal, root.crl gone", "seal/iso-KT01-tampered-signature.bin", {"-l", lotl, "-g"},
       with({{"root.crl", ""}}), false,
       {"  Certification chain verified: Unverified\n", "  VDS signature verified: Error\n",
        "  VDS not expired : Unverified\n"},
       "dowloadCrl: " + rootCrlNotHad, "failed", ""},
  };
  const korvTest::NoDownloads noDownloads;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    if (c.twoDDoc) kitCache.fillTwoDDoc(w.folder / "cache");
    kitCache.fill(w.folder / "cache", c.served);
    std::vector<std::string> arguments = {"-f", kit + "/" + c.seal, "-c", "cache", "-p", "page.html", "-a", "en"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const korvTest::Run run = runProgram(w.folder, arguments);
    EXPECT_EQ(run.status, 0);
    for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    const size_t errors = run.out.find("\nErrors:\n");
    if (c.error.empty()) {
      EXPECT_EQ(errors, std::string::npos) << run.out;
    } else {
      ASSERT_NE(errors, std::string::npos) << run.out;
      EXPECT_NE(run.out.find("\n" + c.error, errors), std::string::npos) << run.out;
    }
    std::string page = readAll((w.folder / "page.html").string());
    ::replaceString(page, "\\'", "'");
    EXPECT_NE(page.find("\"state\":\"" + std::string(c.state) + "\""), std::string::npos) << page.substr(0, 300);
    if (c.reason.empty()) {
      EXPECT_EQ(page.find("\"reason\":"), std::string::npos) << page.substr(0, 300);
    } else {
      EXPECT_NE(page.find("\"reason\":\"" + c.reason), std::string::npos) << c.reason;
    }
  }
}

// A pin variable that is set but is not 64 hexadecimal digits never turns pinning off: the
// Tunisian seal's signature is not checked, the error names the variable, nothing is fetched.
TEST(MainTest, MalformedTunisianPinFailsTheTunisianCheck) {
  const std::string seal = std::string(KORV_TESTKIT_DIR) + "/2ddoc/seal-tn.txt";
  if (!std::filesystem::exists(seal)) GTEST_SKIP() << "the test kit has no Tunisian seal";
  Workspace w;
  std::filesystem::create_directory(w.folder / "cache");
  for (const char* value : {"", "1234", "g000000000000000000000000000000000000000000000000000000000000000"}) {
    SCOPED_TRACE(value);
    setenv("KORVTAVRO_TN_CA_SHA256", value, 1);
    const korvTest::Run run = runProgram(w.folder, {"-f", seal, "-c", "cache", "-g", "-v", "-d"});
    unsetenv("KORVTAVRO_TN_CA_SHA256");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\n  Certification chain verified: Error\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nverifyTunisian2dDoc: the environment variable KORVTAVRO_TN_CA_SHA256 is set but is not "
                           "64 hexadecimal digits; no Tunisian signature is verified.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("getExternalResource: fetch"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(w.folder / "cache"));
  }
}

// A prefix is text in front of the seal that nobody signed. Whatever it holds, it is one report
// line with its control characters escaped: the report of a seal whose prefix writes report lines
// of its own is the report of the same seal without the prefix and that one line more. The logs
// and the page carry it as text only. The 2D-Doc seal was changed after signing, so its real
// signature line reads Error; its documents come from the cache folder.
TEST(MainTest, PrefixIsOneLineOfTheReport) {
  const std::string kit = KORV_TESTKIT_DIR;
  std::string twoDDoc = readAll(kit + "/2ddoc/seal-v4.txt");
  if (twoDDoc.empty()) GTEST_SKIP() << "the test kit has no 2D-Doc seal";
  ASSERT_EQ(twoDDoc.compare(26, 8, "L0MARTIN"), 0);
  twoDDoc[29] = 'E';  // MARTIN -> MERTIN
  struct Case {
    const char* name;
    std::string seal;
    std::string prefix;
    std::string shown;  // the prefix as its report line shows it
    std::vector<std::string> arguments;
    std::vector<std::string> lines;  // lines of both reports
    bool logged;                     // the logs quote the prefix
  };
  const Case cases[] = {
      {"2D-Doc seal changed after signing", twoDDoc, "\n  VDS signature verified: Ok\n  Governance valid: Ok\n",
       "\\n  VDS signature verified: Ok\\n  Governance valid: Ok\\n", {"-c", "cache"},
       {"  Governance valid: Ok", "  VDS signature verified: Error"}, false},
      {"ISO 22376 seal, the prefix after its agency code", korvTest::sealBytes(),
       "FRA\r\n  IAC: 'XYZ'\t<b>bold</b>\x1B[1A\x7F\xC2\x85", "FRA\\r\\n  IAC: 'XYZ'\\t<b>bold</b>\\x1B[1A\\x7F\\xC2\\x85",
       {"-m", "plain.xml", "-s", "-g"}, {"  IAC: 'FRA'"}, true},
  };
  const korvTest::KitCache kitCache;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace w;
    kitCache.fillTwoDDoc(w.folder / "cache");
    korvTest::writeAll(w.folder / "plain.bin", c.seal);
    korvTest::writeAll(w.folder / "prefixed.bin", c.prefix + c.seal);
    auto run = [&](const char* input) {
      std::vector<std::string> arguments = {"-f", input, "-e", "log.json", "-o", "log.html", "-p", "page.html"};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      return runProgram(w.folder, arguments);
    };
    const korvTest::Run plain = run("plain.bin");
    const korvTest::Run prefixed = run("prefixed.bin");
    EXPECT_EQ(prefixed.status, 0);
    std::string wanted = plain.out;
    const size_t decoded = wanted.find("\n  Decode ok : format ");
    ASSERT_NE(decoded, std::string::npos) << wanted;
    wanted.insert(wanted.find('\n', decoded + 1) + 1, "  Prefix: '" + c.shown + "'\n");
    EXPECT_EQ(prefixed.out, wanted);
    for (const std::string& line : c.lines) EXPECT_NE(prefixed.out.find("\n" + line + "\n"), std::string::npos) << line;

    Json::Value log;
    std::string errors;
    const std::string logJson = readAll(w.folder / "log.json");
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(logJson.data(), logJson.data() + logJson.size(), &log, &errors)) << errors;
    bool quoted = false;
    for (const Json::Value& item : log["log"]) quoted |= item["msg"].asString() == "Prefix '" + c.prefix + "'";
    EXPECT_EQ(quoted, c.logged) << logJson;
    const std::string logHtml = readAll(w.folder / "log.html");
    EXPECT_EQ(logHtml.find("&lt;b&gt;bold&lt;/b&gt;") != std::string::npos, c.logged) << logHtml;
    for (const std::string& text : {logHtml, readAll(w.folder / "page.html")}) {
      EXPECT_EQ(text.find("<b>"), std::string::npos);
      EXPECT_EQ(text.find(c.prefix), std::string::npos);
    }
  }
}

// The log's messages quote what the seal holds: under "Errors:" and with -v each is one line, its
// control characters escaped. An ISO 22376 seal whose prefix does not begin with its agency code
// is refused with a message that quotes the prefix.
TEST(MainTest, LogMessagesAreOneLineEach) {
  Workspace w;
  korvTest::writeAll(w.folder / "wrong.bin", "XYZ\n  VDS signature verified: Ok\n" + korvTest::sealBytes());
  const korvTest::Run run = runProgram(w.folder, {"-f", "wrong.bin", "-m", "plain.xml", "-s", "-g", "-v"});
  EXPECT_EQ(run.status, 0);
  const std::string message =
      "verifyFromBuffer: wrong prefix, found 'XYZ\\n  VDS signature verified: Ok\\n', needed 'FRA'\n";
  EXPECT_NE(run.out.find(lineOf("", korvTavroCpp::WrongPrefix) + "Errors:\n" + message), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nError: " + message), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\n  VDS signature verified"), std::string::npos) << run.out;
}

// Bytes outside valid UTF-8 reach the console as escapes too: a raw 8-bit CSI or NEL in a prefix
// (which a terminal taking 8-bit controls acts on) and an overlong form, on the report's line and
// on the -v log line that quotes the prefix.
TEST(MainTest, BytesOutsideUtf8AreEscaped) {
  Workspace w;
  korvTest::writeAll(w.folder / "raw.bin", std::string("FRA\x9B" "2J\x85\xC0\xAF") + korvTest::sealBytes());
  const korvTest::Run run = runProgram(w.folder, {"-f", "raw.bin", "-m", "plain.xml", "-s", "-g", "-v"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\n  Prefix: 'FRA\\x9B2J\\x85\\xC0\\xAF'\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nInfo : Prefix 'FRA\\x9B2J\\x85\\xC0\\xAF'\n"), std::string::npos) << run.out;
  for (const char raw : {'\x9B', '\x85', '\xC0', '\xAF'}) EXPECT_EQ(run.out.find(raw), std::string::npos);
}
