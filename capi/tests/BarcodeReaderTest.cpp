#include "capi/BarcodeReader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/HeapPeak.h"
#include "core/tests/RealData.h"
#include "image/BarcodeReading.h"
#include "image/tests/CostlyPictures.h"
#include "image/tests/FinderPatternPictures.h"
#include "image/tests/HostilePictures.h"
#include "image/tests/Processes.h"
#include "image/tests/ReaderStopPictures.h"

namespace {

using korvTavroCpp::BarcodeReader;
using korvTavroCpp::InsufficientBuffer;
using korvTavroCpp::InvalidInputFormat;
using korvTavroCpp::InvalidParameter;
using korvTavroCpp::Success;
using Bytes = std::vector<unsigned char>;
using ZXing::BarcodeFormat;

Bytes png(const cv::Mat& picture) { return testpictures::encode(picture, ".png"); }

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reader's output by the two calls of the bytes rule.
Bytes outputOf(const BarcodeReader& reader) {
  int size = 0;
  const int status = reader.getOutputData(nullptr, &size);
  if (status == Success) {
    EXPECT_EQ(0, size);
    return Bytes();
  }
  EXPECT_EQ(InsufficientBuffer, status);
  Bytes bytes(static_cast<size_t>(size));
  EXPECT_EQ(Success, reader.getOutputData(bytes.data(), &size));
  EXPECT_EQ(bytes.size(), static_cast<size_t>(size));
  return bytes;
}

class BarcodeReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Success, BarcodeReader::initialize(&handle_));
    ASSERT_EQ(Success, BarcodeReader::checkHandle(handle_));
    reader_ = BarcodeReader::getObject(handle_);
  }
  void TearDown() override { BarcodeReader::dispose(&handle_); }

  bool decode(const Bytes& data) {
    bool found = true;
    EXPECT_EQ(Success, reader_->decode(data.data(), static_cast<int>(data.size()), &found));
    return found;
  }

  korvTavroCpp::korvTavroBarcodeReader* handle_ = nullptr;
  BarcodeReader* reader_ = nullptr;
};

TEST_F(BarcodeReaderTest, FindsTheSameBytesAsTheSealsPicturePath) {
  const Bytes binary = {0x00, 0xFF, 0xDE, 0x03, 0x80, 0x01, 0xFE, 0x7F, 0x00};
  const Bytes text = {'D', 'C', '0', '4', 0x1D, 'A', 'B', 0x1F, 'Z'};
  const cv::Mat first = testpictures::barcode(BarcodeFormat::DataMatrix, binary);
  const cv::Mat second = testpictures::barcode(BarcodeFormat::DataMatrix, text);
  // Side by side on one white ground of the taller one's height.
  cv::Mat both, colour, inverted;
  cv::Mat left, right;
  const int rows = std::max(first.rows, second.rows);
  cv::copyMakeBorder(first, left, 0, rows - first.rows, 0, 0, cv::BORDER_CONSTANT, 255);
  cv::copyMakeBorder(second, right, 0, rows - second.rows, 0, 0, cv::BORDER_CONSTANT, 255);
  cv::hconcat(left, right, both);
  cv::cvtColor(testpictures::barcode(BarcodeFormat::QRCode, text, 8), colour, cv::COLOR_GRAY2BGR);
  cv::bitwise_not(first, inverted);

  struct Case {
    const char* name;
    Bytes picture;
  };
  const Case cases[] = {
      {"binary DataMatrix", png(first)},
      {"text DataMatrix", png(second)},
      {"binary QR code", png(testpictures::barcode(BarcodeFormat::QRCode, binary))},
      {"colour JPEG", testpictures::encode(colour, ".jpg")},
      {"light on dark", png(inverted)},
      {"two barcodes", png(both)},
      // The C API answers the first barcode, not the seal the verification takes from the sheet.
      {"a sheet of 36 QR codes, a seal at its foot", png(testpictures::sealAmongLabels(binary))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reader process answers what the reading in this process finds, every barcode of it.
    const korvImageCpp::BarcodeReading expected =
        korvImageCpp::readFirstBarcodeInProcess(c.picture.data(), static_cast<int>(c.picture.size()));
    ASSERT_TRUE(expected.found);
    EXPECT_TRUE(decode(c.picture));
    EXPECT_EQ(expected.bytes, outputOf(*reader_));
    const korvImageCpp::BarcodeReading answered =
        korvImageCpp::readFirstBarcode(c.picture.data(), static_cast<int>(c.picture.size()));
    ASSERT_EQ(expected.barcodes.size(), answered.barcodes.size());
    for (size_t i = 0; i < expected.barcodes.size(); ++i) {
      EXPECT_EQ(expected.barcodes[i].bytes, answered.barcodes[i].bytes);
      EXPECT_EQ(expected.barcodes[i].format, answered.barcodes[i].format);
      EXPECT_EQ(expected.barcodes[i].contentType, answered.barcodes[i].contentType);
    }
  }
}

TEST_F(BarcodeReaderTest, AFailedReadKeepsTheLastBarcodeFound) {
  EXPECT_TRUE(outputOf(*reader_).empty());
  EXPECT_FALSE(decode(Bytes{'n', 'o', ' ', 'p', 'i', 'c'}));
  EXPECT_TRUE(outputOf(*reader_).empty());

  const Bytes content = {'K', 'O', 'R', 'V', 0x00, 0x01};
  ASSERT_TRUE(decode(png(testpictures::barcode(BarcodeFormat::DataMatrix, content))));
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case misses[] = {
      {"no picture", {'G', 'I', 'F', '8'}},
      {"picture without barcode", png(testpictures::colourPattern(120, 80))},
      {"empty", {}},
  };
  for (const Case& c : misses) {
    SCOPED_TRACE(c.name);
    bool found = true;
    const unsigned char none = 0;
    const unsigned char* data = c.data.empty() ? &none : c.data.data();
    EXPECT_EQ(Success, reader_->decode(data, static_cast<int>(c.data.size()), &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(content, outputOf(*reader_));
  }
  bool found = true;
  const Bytes picture = png(testpictures::barcode(BarcodeFormat::DataMatrix, {'X'}));
  EXPECT_EQ(Success, reader_->decode(picture.data(), -5, &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(content, outputOf(*reader_));
}

// A picture whose bytes declare more than they hold, more pixels, a larger tile or strip or more
// bits per pixel than are decoded, or no readable size, is refused with -8009 before anything is
// decoded, allocating no more than the input. Bytes that are no picture, a seal's
// own among them, give 0. The seal's picture is read in every form its decoder reads.
TEST_F(BarcodeReaderTest, PicturesAreCheckedBeforeTheyAreDecoded) {
  const Bytes seal = readFile(std::string(KORV_TESTKIT_DIR) + "/seal/iso-KT01.bin");
  ASSERT_FALSE(seal.empty());
  const Bytes kit = png(testpictures::barcode(BarcodeFormat::DataMatrix, seal));
  // A real seal's picture when the real data is at hand, else the kit's.
  const std::string real = korvTest::realDataFolder() + "/2ddoc-pictures/barcode_c40_v3";
  Bytes realPicture = readFile(real + ".png");
  Bytes realBytes = readFile(real + ".txt");
  if (!realBytes.empty() && realBytes.back() == '\n') realBytes.pop_back();
  if (realPicture.empty()) {
    realPicture = kit;
    realBytes = seal;
  }
  Bytes endsAtTheEnd(kit.begin(), kit.end() - 12);  // IEND taken off
  testpictures::appendChunk(endsAtTheEnd, "tEXt", Bytes(20, 'a'));
  const Bytes oneByteShort(endsAtTheEnd.begin(), endsAtTheEnd.end() - 1);
  const Bytes previous = {'P', 'R', 'E', 'V'};
  const std::string text2dDoc = "DC03FR000001122016A2B001B1NATACHAB2SPECIMEN";
  struct Case {
    std::string name;
    Bytes picture;
    int status;
    bool found;
    const Bytes& output;
  };
  std::vector<Case> cases = {
      {"44 bytes declaring a 2 GB chunk", testpictures::hugeChunkPng(), InvalidInputFormat, false, previous},
      {"last chunk one byte longer than what follows", oneByteShort, InvalidInputFormat, false, previous},
      // OpenCV finds no IEND and decodes nothing, as before any check.
      {"last chunk ends at the end, no IEND", endsAtTheEnd, Success, false, previous},
      {"whole 60 MB iTXt", testpictures::withChunk(realPicture, "iTXt", testpictures::itxt(60'000'000)), Success,
       true, realBytes},
      {"kit seal picture", kit, Success, true, seal},
      {"20000 x 20000 pixels of zeros", testpictures::zeroPng(20000, 20000), InvalidInputFormat, false, previous},
      {"the kit seal's own bytes", seal, Success, false, previous},
      {"a 2D-Doc text", Bytes(text2dDoc.begin(), text2dDoc.end()), Success, false, previous},
  };
  for (auto& c : testpictures::hostilePictures()) {
    const bool notPicture = c.status == korvImageCpp::Status::NotDecodable;
    cases.push_back({c.name, c.bytes, notPicture ? Success : InvalidInputFormat, false, previous});
  }
  const cv::Mat sealBarcode = testpictures::barcode(BarcodeFormat::DataMatrix, seal);
  for (auto& c : testpictures::pictureForms(sealBarcode)) cases.push_back({c.name, c.bytes, Success, true, seal});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(decode(png(testpictures::barcode(BarcodeFormat::DataMatrix, previous))));
    bool found = !c.found;
    heapPeak::start();
    EXPECT_EQ(c.status, reader_->decode(c.picture.data(), static_cast<int>(c.picture.size()), &found));
    if (c.status != Success) {
      EXPECT_LE(heapPeak::growth(), static_cast<long long>(c.picture.size()));
    }
    EXPECT_EQ(c.found, found);
    EXPECT_EQ(c.output, outputOf(*reader_));
  }
}

// Genuine pages that no check before decoding may refuse: a page of 36 QR codes (over a hundred
// finder patterns) and an A4 page scanned at 600 dpi as a progressive CMYK JPEG, which the
// decoder reads in about 380 MB. Both read as the seal they hold.
TEST_F(BarcodeReaderTest, GenuinePagesPassTheChecksAndRead) {
  const Bytes seal = readFile(std::string(KORV_TESTKIT_DIR) + "/seal/iso-KT01.bin");
  ASSERT_FALSE(seal.empty());
  // The default memory ceiling; CPU time and deadline generous, so that a loaded test machine does
  // not stop the A4 page (about 3 s of CPU time on a quiet one, under the 6 s ceiling).
  setenv("KORVTAVRO_READER_LIMITS", "560,30,60,8", 1);
  for (const auto& page : testpictures::genuinePages(seal)) {
    SCOPED_TRACE(page.name);
    EXPECT_EQ(korvImageCpp::checkPicture(page.bytes.data(), page.bytes.size()).fault, korvImageCpp::PictureFault::None);
    ASSERT_TRUE(decode(png(testpictures::barcode(BarcodeFormat::DataMatrix, {'P', 'R', 'E', 'V'}))));
    EXPECT_TRUE(decode(page.bytes));
    EXPECT_EQ(seal, outputOf(*reader_));
  }
}

// The kit's seal as a QR code reads in the forms a camera gives it: scaled, turned, light on
// dark, blurred and noisy.
TEST_F(BarcodeReaderTest, AQrCodeOfTheKitSealReadsAsPhotographed) {
  const Bytes seal = readFile(std::string(KORV_TESTKIT_DIR) + "/seal/iso-KT01.bin");
  ASSERT_FALSE(seal.empty());
  // Six pixels a module: the kit signs anew on every run, and at four (2.8 once scaled to 70
  // percent) zxing-cpp missed the light-on-dark form of some seals.
  const cv::Mat qr = testpictures::barcode(BarcodeFormat::QRCode, seal);
  struct Case {
    const char* name;
    cv::Mat picture;
  };
  const Case cases[] = {
      {"as written", qr},
      {"scaled to 60 percent", testpictures::photographed(qr, 0, 0.6, 0, 0)},
      {"turned 17 degrees", testpictures::photographed(qr, 17, 1, 0, 0)},
      {"light on dark", testpictures::inverted(qr)},
      {"turned, scaled, blurred and noisy", testpictures::photographed(qr, -23, 0.8, 1, 10)},
      {"light on dark, turned, scaled, blurred and noisy",
       testpictures::inverted(testpictures::photographed(qr, 9, 0.7, 1, 10))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(decode(png(testpictures::barcode(BarcodeFormat::DataMatrix, {'P', 'R', 'E', 'V'}))));
    EXPECT_TRUE(decode(png(c.picture)));
    EXPECT_EQ(seal, outputOf(*reader_));
  }
}

// A picture that the barcode library throws on is one whose barcode cannot be read.
TEST_F(BarcodeReaderTest, APictureTheBarcodeLibraryFailsOnGivesInvalidInputFormat) {
  const Bytes previous = {'P', 'R', 'E', 'V'};
  ASSERT_TRUE(decode(png(testpictures::barcode(BarcodeFormat::DataMatrix, previous))));
  const Bytes pbm = testpictures::aztecDetectorThrows();
  ASSERT_FALSE(pbm.empty());
  bool found = true;
  EXPECT_EQ(InvalidInputFormat, reader_->decode(pbm.data(), static_cast<int>(pbm.size()), &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(previous, outputOf(*reader_));
}

TEST_F(BarcodeReaderTest, NullArgumentsReadNothing) {
  const Bytes picture = png(testpictures::barcode(BarcodeFormat::DataMatrix, {'A', 'B'}));
  bool found = true;
  EXPECT_EQ(InvalidParameter, reader_->decode(nullptr, 10, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(InvalidParameter, reader_->decode(picture.data(), static_cast<int>(picture.size()), nullptr));
  EXPECT_TRUE(outputOf(*reader_).empty());
}

TEST_F(BarcodeReaderTest, OutputFollowsTheBytesRule) {
  const Bytes content = {'S', 'E', 'A', 'L'};
  ASSERT_TRUE(decode(png(testpictures::barcode(BarcodeFormat::DataMatrix, content))));
  int size = 0;
  EXPECT_EQ(InsufficientBuffer, reader_->getOutputData(nullptr, &size));
  EXPECT_EQ(4, size);
  EXPECT_EQ(InvalidParameter, reader_->getOutputData(nullptr, &size));
  EXPECT_EQ(InvalidParameter, reader_->getOutputData(nullptr, nullptr));
  unsigned char buffer[8] = {};
  size = 8;
  EXPECT_EQ(Success, reader_->getOutputData(buffer, &size));
  EXPECT_EQ(4, size);
  EXPECT_EQ(content, Bytes(buffer, buffer + 4));
}

}  // namespace

namespace {

// The picture reader processes this process started (their names cut to 15 characters).
std::vector<pid_t> readerProcesses() {
  std::vector<pid_t> readers;
  for (const pid_t pid : testprocesses::childrenOf(getpid())) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == std::string("korvTavroPictureReader").substr(0, 15)) readers.push_back(pid);
  }
  return readers;
}

// Kills them and waits until they are dead (zombies, until their pool waits for them).
void killReaders() {
  const std::vector<pid_t> readers = readerProcesses();
  for (const pid_t pid : readers) kill(pid, SIGKILL);
  const auto dead = [](pid_t pid) {
    const char state = testprocesses::stateOf(pid);
    return state == '\0' || state == 'Z';
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!std::all_of(readers.begin(), readers.end(), dead) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

// A picture that stops its reader answers -8009 with found false and the last barcode stays; the
// next picture reads in the same process, also after its reader was killed from outside, idle
// or in the middle of a picture.
TEST_F(BarcodeReaderTest, AStoppedReaderIsReplaced) {
  const Bytes content = {'K', 'O', 'R', 'V', 0x00, 0x02};
  const Bytes genuine = png(testpictures::barcode(BarcodeFormat::DataMatrix, content));
  const Bytes aborting = testpictures::abortingPbm();
  const Bytes slow = testpictures::stripesPng(4000, 4000);

  bool found = true;
  EXPECT_EQ(InvalidInputFormat, reader_->decode(aborting.data(), static_cast<int>(aborting.size()), &found));
  EXPECT_FALSE(found);
  ASSERT_TRUE(decode(genuine));
  EXPECT_EQ(content, outputOf(*reader_));

  ASSERT_FALSE(readerProcesses().empty());
  killReaders();
  EXPECT_TRUE(decode(genuine));

  std::thread killer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    killReaders();
  });
  const korvImageCpp::BarcodeReading stopped =
      korvImageCpp::readFirstBarcode(slow.data(), static_cast<int>(slow.size()));
  killer.join();
  EXPECT_EQ(korvImageCpp::ReaderStop::Outside, stopped.stop);
  EXPECT_EQ("the picture reader was stopped from outside (SIGKILL)", stopped.stopReason);
  EXPECT_TRUE(decode(genuine));
  EXPECT_EQ(content, outputOf(*reader_));
}

// New readers and their templates stopped (SIGSTOP) between pictures are passed over and replaced:
// the next picture reads (a stopped reader given it would reach the deadline instead), and so do
// the pictures after them once they run again.
TEST_F(BarcodeReaderTest, AReaderStoppedBetweenPicturesIsPassedOver) {
  const Bytes content = {'S', 'T', 'O', 'P'};
  const Bytes genuine = png(testpictures::barcode(BarcodeFormat::DataMatrix, content));
  killReaders();
  ASSERT_TRUE(decode(genuine));
  const std::vector<pid_t> stopped = readerProcesses();
  ASSERT_FALSE(stopped.empty());
  for (const pid_t pid : stopped) kill(pid, SIGSTOP);
  // A signal takes effect once its process runs: each is waited for until it stopped (or is gone).
  const auto running = [](pid_t pid) {
    const char state = testprocesses::stateOf(pid);
    return state != '\0' && state != 'T' && state != 'Z';
  };
  for (int i = 0; i < 1000 && std::any_of(stopped.begin(), stopped.end(), running); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(decode(genuine));
  EXPECT_EQ(content, outputOf(*reader_));
  for (const pid_t pid : stopped) kill(pid, SIGCONT);
  EXPECT_TRUE(decode(genuine));
  EXPECT_EQ(content, outputOf(*reader_));
}

// A child of fork() reads with readers of its own and leaves the parent's alone.
TEST_F(BarcodeReaderTest, AForkedChildReadsWithReadersOfItsOwn) {
  const Bytes content = {'F', 'O', 'R', 'K'};
  const Bytes genuine = png(testpictures::barcode(BarcodeFormat::DataMatrix, content));
  ASSERT_TRUE(decode(genuine));
  // Once the reader that read it is gone, the parent's template and new reader stay as they are.
  const std::vector<pid_t> parents = testprocesses::settled(readerProcesses);
  ASSERT_FALSE(parents.empty());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const korvImageCpp::BarcodeReading reading =
        korvImageCpp::readFirstBarcode(genuine.data(), static_cast<int>(genuine.size()));
    // _exit: the parent's libraries' finalizers (TBB's, with threads the child does not have) are
    // not the child's to run; its readers and template die with it.
    _exit(reading.found && reading.bytes == content ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The parent's readers and templates, none of them used meanwhile, are all still there.
  const std::vector<pid_t> after = readerProcesses();
  for (const pid_t pid : parents) EXPECT_NE(std::find(after.begin(), after.end(), pid), after.end()) << pid;
  EXPECT_TRUE(decode(genuine));
}

// A host that ignores SIGCHLD cannot wait for its children: the reader's own message on its
// channel still names the signal that stopped it.
TEST_F(BarcodeReaderTest, AHostIgnoringSigchldStillLearnsWhyAReaderStopped) {
  void (*const saved)(int) = signal(SIGCHLD, SIG_IGN);
  const Bytes aborting = testpictures::abortingPbm();
  const korvImageCpp::BarcodeReading stopped =
      korvImageCpp::readFirstBarcode(aborting.data(), static_cast<int>(aborting.size()));
  EXPECT_EQ(korvImageCpp::ReaderStop::Crashed, stopped.stop);
  EXPECT_EQ("the barcode or picture library stopped on the picture (SIGABRT)", stopped.stopReason);
  EXPECT_TRUE(decode(png(testpictures::barcode(BarcodeFormat::DataMatrix, {'O', 'K'}))));
  signal(SIGCHLD, saved);
}
