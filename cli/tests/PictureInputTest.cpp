// Pictures given to the program: those whose bytes declare more than they hold, or more than is
// decoded, are refused before anything is decoded; whole pictures decode; a picture the barcode
// library fails on is reported as a picture without a readable barcode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/tests/CliRunner.h"
#include "cli/tests/KitCache.h"
#include "core/tests/RealData.h"
#include "image/tests/CostlyPictures.h"
#include "image/tests/HostilePictures.h"
#include "image/tests/ReaderStopPictures.h"
#include "image/tests/SealPages.h"

using korvTest::readAll;
using korvTest::runProgram;
using korvTest::ScratchFolder;
using testpictures::Bytes;

namespace {

// Verifies the bytes as the picture file given to the program, against the kit's manifest.
korvTest::Run verifyFile(const ScratchFolder& folder, const Bytes& bytes) {
  korvTest::writeAll(folder / "input.png", std::string(bytes.begin(), bytes.end()));
  const std::string manifest = std::string(KORV_TESTKIT_DIR) + "/seal/000001.xml";
  return runProgram(folder, {"-f", "input.png", "-s", "-g", "-m", manifest});
}

}  // namespace

TEST(PictureInputTest, PicturesAreCheckedBeforeTheyAreDecoded) {
  const std::string sealText = readAll(std::string(KORV_TESTKIT_DIR) + "/seal/iso-KT01.bin");
  ASSERT_FALSE(sealText.empty());
  const Bytes kit = testpictures::encode(
      testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, Bytes(sealText.begin(), sealText.end())), ".png");
  // A real seal's picture when the real data is at hand, else the kit's.
  const std::string realText = readAll(korvTest::realDataFolder() + "/2ddoc-pictures/barcode_c40_v3.png");
  const Bytes real = realText.empty() ? kit : Bytes(realText.begin(), realText.end());
  // A picture of fixed bytes, so that what they give when read as a seal's own is the same on
  // every run (the kit's picture changes with the kit's keys).
  const Bytes plain = testpictures::zeroPng(64, 64);
  Bytes endsAtTheEnd(plain.begin(), plain.end() - 12);  // IEND taken off
  testpictures::appendChunk(endsAtTheEnd, "tEXt", Bytes(20, 'a'));
  const Bytes oneByteShort(endsAtTheEnd.begin(), endsAtTheEnd.end() - 1);

  const std::string refused = "Verification Result:\nTavro Error: Invalid input format. (-8009).\n";
  struct Case {
    const char* name;
    Bytes picture;
    std::string result;   // the report's first line
    const char* message;  // in the report
    bool answeredAtOnce;  // without a picture reader, allocating nothing near what it declares
  };
  const Case cases[] = {
      {"44 bytes declaring a 2 GB chunk", testpictures::hugeChunkPng(), refused,
       "verifyFromBuffer: picture cut short: its chunk 'iTXt' declares 2147483647 bytes of data, but only 3 bytes "
       "follow its type\n",
       true},
      {"last chunk one byte longer than what follows", oneByteShort, refused,
       "verifyFromBuffer: picture cut short: its chunk 'tEXt' declares 20 bytes of data, but only 23 bytes follow "
       "its type\n",
       true},
      // OpenCV decodes nothing without IEND, so the bytes are read as a seal's own.
      {"last chunk ends at the end, no IEND", endsAtTheEnd, refused, "verifyFromBuffer: unknown input format\n", false},
      {"whole 60 MB iTXt", testpictures::withChunk(real, "iTXt", testpictures::itxt(60'000'000)),
       "Verification Result:\n  Decode ok : format ", "", false},
      {"kit seal picture", kit, "Verification Result:\n  Decode ok : format VdsIso22376_2023\n", "", false},
      {"20000 x 20000 pixels of zeros", testpictures::zeroPng(20000, 20000), refused,
       "verifyFromBuffer: picture of 20000 x 20000 pixels is too large to be read\n", true},
      {"JPEG declaring 10000 x 10000, two stray bytes before DQT", testpictures::jpegDeclaring(10000, 10000), refused,
       "verifyFromBuffer: picture of 10000 x 10000 pixels is too large to be read\n", true},
      // Reported as a picture without a readable barcode.
      {"a picture the barcode library throws on", testpictures::aztecDetectorThrows(), refused,
       "verifyFromBuffer: the barcode reader failed on the picture (vector::_M_range_check", false},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the program costs on three bytes that are no picture, just before, under the same load:
    // the bounds are above it.
    const korvTest::Run baseline = verifyFile(folder, {'a', 'b', 'c'});
    ASSERT_NE(baseline.out.find("Invalid input format. (-8009)"), std::string::npos) << baseline.out;
    // A picture refused by its header needs no reader: with none to be had, the refusal is the answer.
    if (c.answeredAtOnce) setenv("KORVTAVRO_READER", "/nonexistent/korvTavroPictureReader", 1);
    const korvTest::Run run = verifyFile(folder, c.picture);
    unsetenv("KORVTAVRO_READER");
    EXPECT_NE(run.out.find(c.result), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 0);
    if (c.answeredAtOnce) {
      // Resident memory moves by a few megabytes from run to run; the file's own size aside,
      // nothing near what it declares is allocated.
      const long slackKb = 16 * 1024 + static_cast<long>(c.picture.size() / 1024);
      EXPECT_LE(run.peakResidentKb, baseline.peakResidentKb + slackKb);
    }
  }
}

// A picture whose reader stops ends the verification with -8009 and the reason in the report;
// the program exits 0 as for any verification that failed. The ceiling that decides each case is
// set low here, the others far above what a busy machine reaches.
TEST(PictureInputTest, AStoppedReaderGivesItsReason) {
  const std::string sealText = readAll(std::string(KORV_TESTKIT_DIR) + "/seal/iso-KT01.bin");
  const Bytes kit = testpictures::encode(
      testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, Bytes(sealText.begin(), sealText.end())), ".png");
  const Bytes stripes = testpictures::stripesPng(4000, 4000);
  // Stand-in readers that answer as a reader whose sandbox failed, or refused a call, does.
  const std::string standIns = std::string(KORV_SOURCE_DIR) + "/image/tests/readers/";
  const std::string startFailed = standIns + "start-failed.sh";
  const std::string forbiddenCall = standIns + "forbidden-call.sh";
  struct Case {
    const char* name;
    Bytes picture;
    const char* limits;  // KORVTAVRO_READER_LIMITS: megabytes, CPU seconds, wall seconds, readers
    const char* reader;  // KORVTAVRO_READER
    std::string reason;
  };
  const Case cases[] = {
      {"the barcode library aborts", testpictures::abortingPbm(), nullptr, nullptr,
       "the barcode or picture library stopped on the picture (SIGABRT)"},
      {"CPU time", stripes, "2000,1,600,1", nullptr, "the picture needed more than 1 s of CPU time"},
      {"wall clock", stripes, "2000,600,1,1", nullptr, "the picture was not read within 1 s"},
      {"memory", testpictures::zeroPng(7000, 7000), "120,600,600,1", nullptr, "the picture needed more than 120 MB"},
      {"malformed setting", kit, "640,6,12", nullptr,
       "the environment variable KORVTAVRO_READER_LIMITS is set but is not four positive integers"},
      {"no reader", kit, nullptr, "/nonexistent/korvTavroPictureReader",
       "the picture reader /nonexistent/korvTavroPictureReader could not be started (No such file or directory)"},
      {"a reader outside its sandbox", kit, nullptr, startFailed.c_str(),
       "the picture reader could not enter its sandbox: the seccomp filter could not be installed (Invalid argument)"},
      {"a call the sandbox refuses", kit, nullptr, forbiddenCall.c_str(),
       "the picture reader did what its sandbox forbids (SIGSYS)"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.limits != nullptr) setenv("KORVTAVRO_READER_LIMITS", c.limits, 1);
    if (c.reader != nullptr) setenv("KORVTAVRO_READER", c.reader, 1);
    const korvTest::Run run = verifyFile(folder, c.picture);
    unsetenv("KORVTAVRO_READER_LIMITS");
    unsetenv("KORVTAVRO_READER");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Tavro Error: Invalid input format. (-8009)."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("verifyFromBuffer: the picture was not read: " + c.reason), std::string::npos)
        << run.out;
  }
}

// What the reader writes (here the barcode library's failed assertion) reaches the console
// escaped, one line each, after the program's own words.
TEST(PictureInputTest, TheReadersOwnOutputIsShownEscaped) {
  ScratchFolder folder;
  const korvTest::Run run = verifyFile(folder, testpictures::abortingPbm());
  EXPECT_NE(run.err.find("Picture reader: korvTavroPictureReader: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Assertion"), std::string::npos) << run.err;
}

// The pictures that cost a decoder or the barcode library most of what a picture of the largest
// size may cost, and more: each ends within the reader's ceilings (memory and CPU time set low
// here, the wall-clock limit far above what a busy machine reaches) as a picture
// without a readable barcode or a stopped reader, and what libpng writes of a profile name reaches
// the console escaped, one line each, never as a line of the report.
TEST(PictureInputTest, CostlyPicturesEndWithinTheCeilings) {
  ScratchFolder folder;
  setenv("KORVTAVRO_READER_LIMITS", "400,2,600,1", 1);
  for (const testpictures::CostlyPicture& picture : testpictures::costlyPictures()) {
    SCOPED_TRACE(picture.name);
    const korvTest::Run run = verifyFile(folder, picture.bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Tavro Error: Invalid input format. (-8009)."), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\n  VDS signature verified: Ok"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("VDS signature verified: Ok"), std::string::npos) << run.out;
    if (picture.name.find("iCCP") != std::string::npos) {
      EXPECT_NE(run.err.find("Picture reader: "), std::string::npos) << run.err;
    }
  }
  unsetenv("KORVTAVRO_READER_LIMITS");
}

// What confines the picture reader is in the log (-v) once: an Info line naming what holds, and a
// Warning, where Landlock, the mount or the user namespace is missing, saying what that leaves a
// reader taken over by its picture able to reach (a stand-in reader confined by its filter alone).
TEST(PictureInputTest, WhatConfinesTheReaderIsLogged) {
  const std::string sealText = readAll(std::string(KORV_TESTKIT_DIR) + "/seal/iso-KT01.bin");
  const Bytes kit = testpictures::encode(
      testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, Bytes(sealText.begin(), sealText.end())), ".png");
  const std::string filterOnly = std::string(KORV_SOURCE_DIR) + "/image/tests/readers/no-path-calls.sh";
  struct Case {
    const char* reader;  // KORVTAVRO_READER
    std::string info;
    std::string warning;  // empty: none is expected
  };
  const Case cases[] = {
      {nullptr, "Info : Picture reader: confined by seccomp, no-new-privileges", ""},
      {filterOnly.c_str(), "Info : Picture reader: confined by seccomp, no-new-privileges, no path calls\n",
       "Warn : Picture reader: no landlock, mount namespace, user namespace; what that leaves a reader taken over "
       "by its picture: no file (every path call is refused)"},
  };
  ScratchFolder folder;
  korvTest::writeAll(folder / "input.png", std::string(kit.begin(), kit.end()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader != nullptr ? c.reader : "the reader");
    if (c.reader != nullptr) setenv("KORVTAVRO_READER", c.reader, 1);
    const korvTest::Run run = runProgram(folder, {"-f", "input.png", "-v"});
    unsetenv("KORVTAVRO_READER");
    EXPECT_EQ(run.status, 0);
    const size_t info = run.out.find(c.info);
    EXPECT_NE(info, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Picture reader: confined by", info + c.info.size()), std::string::npos) << run.out;
    if (!c.warning.empty()) {
      EXPECT_NE(run.out.find(c.warning), std::string::npos) << run.out;
    } else if (run.out.find("landlock, mount namespace (tmpfs root), user/") != std::string::npos) {
      EXPECT_EQ(run.out.find("Warn : Picture reader:"), std::string::npos) << run.out;
    }
  }
}

// Every seal of a picture is found and named, the first in reading order verified: the kit's seal
// and its copy changed after signing, side by side as Data Matrix codes (touching or 80 pixels
// apart, in either order), as QR codes, and below other codes. zxing-cpp alone gives one of two
// such seals. The log names both seals and their places, and so does the page.
TEST(PictureInputTest, EverySealOfAPictureIsNamed) {
  const korvTest::KitCache kitCache;
  const std::string genuineText = readAll(kitCache.kit + "/seal/iso-KT01.bin");
  const std::string tamperedText = readAll(kitCache.kit + "/seal/iso-KT01-tampered-payload.bin");
  ASSERT_FALSE(genuineText.empty() || tamperedText.empty());
  const Bytes genuineBytes(genuineText.begin(), genuineText.end()), tamperedBytes(tamperedText.begin(), tamperedText.end());
  const auto dataMatrix = [](const Bytes& seal) { return testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, seal); };
  const auto qr = [](const Bytes& seal) { return testpictures::barcode(ZXing::BarcodeFormat::QRCode, seal, 4); };
  const cv::Mat genuine = dataMatrix(genuineBytes), tampered = dataMatrix(tamperedBytes);
  const cv::Mat label = qr(testpictures::labelText(1));
  const cv::Mat code128 =
      testpictures::barcode(ZXing::BarcodeFormat::Code128, {'K', 'O', 'R', 'V', '-', '1', '2', '3', '4'}, 3);
  const auto sideBySide = [](const cv::Mat& left, const cv::Mat& right, int gap) {
    return testpictures::placed({{left, {0, 0}}, {right, {left.cols + gap, 0}}});
  };
  const int below = label.rows + 20;
  struct Case {
    const char* name;
    cv::Mat picture;
    const char* signature;  // the report's line of the seal verified
    const char* holds;      // the start of the log's warning
  };
  const std::string two = "the picture holds 2 seals among its 2 barcodes, barcodes 1, 2 in reading order";
  const Case cases[] = {
      {"Data Matrix, touching, the genuine seal on the left", sideBySide(genuine, tampered, 0), "Ok", two.c_str()},
      {"Data Matrix, touching, the genuine seal on the right", sideBySide(tampered, genuine, 0), "Error",
       two.c_str()},
      {"Data Matrix, 80 pixels apart, the genuine seal on the left", sideBySide(genuine, tampered, 80), "Ok",
       two.c_str()},
      {"Data Matrix, 80 pixels apart, the genuine seal on the right", sideBySide(tampered, genuine, 80), "Error",
       two.c_str()},
      {"QR codes, the genuine seal on the right", sideBySide(qr(tamperedBytes), qr(genuineBytes), 0), "Error",
       two.c_str()},
      {"below a label and a linear code",
       testpictures::placed({{label, {0, 0}}, {code128, {label.cols + 20, 0}}, {genuine, {0, below}},
                             {tampered, {genuine.cols, below}}}),
       "Ok", "the picture holds 2 seals among its 4 barcodes, barcodes 3, 4 in reading order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    kitCache.fill(folder / "cache", {{"seal/lotl.xml", "seal/lotl.xml"},
                                     {"seal/tsl.xml", "seal/tsl.xml"},
                                     {"seal/000001.xml", "seal/000001.xml"},
                                     {"KT01.cer", "KT01.cer"},
                                     {"int.der", "int.der"},
                                     {"int.crl", "int.crl"},
                                     {"root.crl", "root.crl"}});
    const Bytes picture = testpictures::encode(c.picture, ".png");
    korvTest::writeAll(folder / "seals.png", std::string(picture.begin(), picture.end()));
    const korvTest::Run run = runProgram(folder, {"-f", "seals.png", "-c", "cache", "-l",
                                                  kitCache.base + "/seal/lotl.xml", "-p", "page.html", "-a", "en", "-v"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(std::string("  VDS signature verified: ") + c.signature + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::string("verifyFromBuffer: ") + c.holds), std::string::npos) << run.out;
    const size_t corners = run.out.find("verifyFromBuffer: the seals of the picture, their top-left corners in pixels: ");
    ASSERT_NE(corners, std::string::npos) << run.out;
    const std::string named = run.out.substr(corners, run.out.find('\n', corners) - corners);
    const std::string first = c.holds == two ? "barcode 1 at x " : "barcode 3 at x ";
    const std::string second = c.holds == two ? "; barcode 2 at x " : "; barcode 4 at x ";
    EXPECT_NE(named.find(first), std::string::npos) << named;
    EXPECT_NE(named.find(second), std::string::npos) << named;
    EXPECT_EQ(run.out.find("cut short"), std::string::npos) << run.out;
    const std::string page = readAll(folder / "page.html");
    EXPECT_NE(page.find("pictureSeals"), std::string::npos);
  }
}

// A reader whose search for further seals was cut short says so (a stand-in reader answers one
// barcode and the search cut short): the log warns that the picture may hold seals it does not
// name.
TEST(PictureInputTest, ASearchForFurtherSealsCutShortIsLogged) {
  ScratchFolder folder;
  const Bytes picture = testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::QRCode, {'K', 'O', 'R', 'V'}), ".png");
  korvTest::writeAll(folder / "input.png", std::string(picture.begin(), picture.end()));
  setenv("KORVTAVRO_READER", (std::string(KORV_SOURCE_DIR) + "/image/tests/readers/cut-short.sh").c_str(), 1);
  const korvTest::Run run = runProgram(folder, {"-f", "input.png", "-v"});
  unsetenv("KORVTAVRO_READER");
  EXPECT_NE(run.out.find("Warn : verifyFromBuffer: the search for further seals was cut short; the picture may hold "
                         "seals not named here\n"),
            std::string::npos)
      << run.out << run.err;
  EXPECT_NE(run.out.find("verifyFromBuffer: unknown input format"), std::string::npos) << run.out;
}
