// Pictures given to the program: those whose bytes declare more than they hold, or more than is
// decoded, are refused before anything is decoded; whole pictures decode; a picture the barcode
// library fails on is reported as a picture without a readable barcode.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/tests/CliRunner.h"
#include "core/tests/RealData.h"
#include "image/tests/HostilePictures.h"

using korvTest::readAll;
using korvTest::runProgram;
using korvTest::ScratchFolder;
using testpictures::Bytes;

namespace {

struct Timed {
  korvTest::Run run;
  std::chrono::steady_clock::duration took;
};

Timed verifyFile(const ScratchFolder& folder, const Bytes& bytes) {
  korvTest::writeAll(folder / "input.png", std::string(bytes.begin(), bytes.end()));
  const std::string manifest = std::string(KORV_TESTKIT_DIR) + "/seal/000001.xml";
  const auto begin = std::chrono::steady_clock::now();
  korvTest::Run run = runProgram(folder, {"-f", "input.png", "-s", "-g", "-m", manifest});
  return {run, std::chrono::steady_clock::now() - begin};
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
    bool answeredAtOnce;  // within a second of the baseline, allocating nothing near what it declares
    Bytes baseline = {'a', 'b', 'c'};  // run just before, under the same load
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
    // What the program costs on three bytes that are no picture (or on a plain picture), just
    // before, under the same load: the bounds are above it.
    const Timed baseline = verifyFile(folder, c.baseline);
    ASSERT_NE(baseline.run.out.find("Invalid input format. (-8009)"), std::string::npos) << baseline.run.out;
    const Timed timed = verifyFile(folder, c.picture);
    EXPECT_NE(timed.run.out.find(c.result), std::string::npos) << timed.run.out;
    EXPECT_NE(timed.run.out.find(c.message), std::string::npos) << timed.run.out;
    EXPECT_EQ(timed.run.status, 0);
    if (c.answeredAtOnce) {
      // Twice the baseline and a second: a loaded machine slows one run of the same work by more
      // than a second, while a costly picture takes many times the baseline.
      EXPECT_LT(timed.took, 2 * baseline.took + std::chrono::seconds(1));
      // Resident memory moves by a few megabytes from run to run; the file's own size aside,
      // nothing near what it declares is allocated.
      const long slackKb = 16 * 1024 + static_cast<long>(c.picture.size() / 1024);
      EXPECT_LE(timed.run.peakResidentKb, baseline.run.peakResidentKb + slackKb);
    }
  }
}
