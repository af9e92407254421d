// Seal objects on several threads at once: whole kit verifications and 2D-Doc texts in parallel
// give the results of one thread, seals created and destroyed concurrently start and stop the
// XML libraries once, and pictures read by the reader processes at once each get their own
// answer. Also built alone under ThreadSanitizer (the "threads" test label).
#include <gtest/gtest.h>

#include <xmlsec/keysdata.h>
#include <xmlsec/list.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Tavro.h"
#include "image/BarcodeReading.h"
#include "image/tests/ReaderStopPictures.h"
#include "trust/SignatureVerification.h"
#include "trust/VerifiedSignatures.h"
#include "core/tests/RealData.h"
#include "trust/tests/SealKit.h"

using namespace korvTavroCpp;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 5;

// Logged when the signer's path of a governance document is known validated before.
const char* const kReused = "validated before for this document";

// The eight good seals of the kit, one per key type and format.
const char* const kSeals[kThreads] = {"seal/iso-KT01.bin", "seal/iso-KT02.bin", "seal/iso-KT03.bin",
                                      "seal/iso-KT04.bin", "seal/105-KT01.bin", "seal/105-KT02.bin",
                                      "seal/105-KT03.bin", "seal/105-KT04.bin"};

struct Outcome {
  int status = 0;
  std::vector<int> record;
  std::string json;
  std::string signer;
  std::string log;

  bool operator==(const Outcome& other) const {
    return status == other.status && record == other.record && json == other.json && signer == other.signer;
  }
};

// What a verification gave: its status and record, the seal's JSON, signer and log.
Outcome outcomeOf(Tavro& seal, int status, const VerificationResult& record) {
  Outcome outcome;
  outcome.status = status;
  outcome.record = korvTest::values(record);
  seal.buildVdsAsJson("  ", outcome.json);
  outcome.signer = seal.certificateInformation->subjectDistinguishedName;
  outcome.log = korvTest::logText(seal);
  return outcome;
}

// One whole verification with governance, every document served from the kit.
Outcome verifyKitSeal(const std::string& file) {
  Tavro seal;
  korvTest::KitServer server;
  server.attach(seal);
  seal.setLotlUrl((kit::baseUrl() + "/seal/lotl.xml").c_str());
  seal.setVerifiesGovernance(true);
  const std::vector<unsigned char> bytes = kit::bytes(file);
  VerificationResult record = korvTest::unsetRecord();
  const int status = seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record);
  return outcomeOf(seal, status, record);
}

// Runs body(index) on count threads that all start together, and waits for them.
void runTogether(int count, const std::function<void(int)>& body) {
  std::mutex mutex;
  std::condition_variable start;
  bool go = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        start.wait(lock, [&] { return go; });
      }
      body(i);
    });
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  start.notify_all();
  for (std::thread& t : threads) t.join();
}

// One 2D-Doc text verified by a seal object of its own; with the signature on, the national TSL
// and the certificates come from the kit.
Outcome verifyTwoDDocText(const std::string& text, bool signature) {
  Tavro seal;
  korvTest::KitServer server;
  server.attach(seal);
  server.serveTwoDDocKit();
  seal.setVerifiesSignature(signature);
  seal.setVerifiesGovernance(signature);
  VerificationResult record = korvTest::unsetRecord();
  const int status = seal.verifyFromString(text.c_str(), &record);
  return outcomeOf(seal, status, record);
}

int32_t liveSeals() {
  std::lock_guard<std::mutex> lock(Tavro::xml_init_mutex_);
  return Tavro::xml_init_references_;
}

// Key data classes that xmlsec1 and its OpenSSL back end registered: none while stopped, the
// same number whenever started. Read only while a seal keeps the libraries running (or no
// other thread runs).
int registeredKeyData() { return static_cast<int>(xmlSecPtrListGetSize(xmlSecKeyDataIdsGet())); }

}  // namespace

TEST(TavroThreadsTest, ParallelVerificationsGiveTheSingleThreadResults) {
  // The CA directory is set once, before any thread starts, and reset after the last ends.
  korvTest::KitDirectory directory;
  std::vector<Outcome> expected;
  for (const char* file : kSeals) {
    SCOPED_TRACE(file);
    ASSERT_FALSE(kit::bytes(file).empty());
    expected.push_back(verifyKitSeal(file));
    const Outcome& single = expected.back();
    ASSERT_EQ(single.status, 0) << single.log;
    ASSERT_EQ(single.record, std::vector<int>(9, 1)) << single.log;
    ASSERT_FALSE(single.signer.empty());
    ASSERT_NE(single.json.find("\"payload\""), std::string::npos) << single.json;
  }

  // The first round starts cold, so that threads verify the same documents in full and keep them
  // at once; later rounds reuse what was kept.
  forgetValidDocuments();
  for (int round = 0; round < kRounds; ++round) {
    // Each round moves every seal to another thread.
    std::vector<Outcome> results(kThreads);
    runTogether(kThreads, [&](int i) { results[i] = verifyKitSeal(kSeals[(i + round) % kThreads]); });
    for (int i = 0; i < kThreads; ++i) {
      const int s = (i + round) % kThreads;
      SCOPED_TRACE(std::string(kSeals[s]) + ", round " + std::to_string(round));
      EXPECT_EQ(results[i].status, expected[s].status) << results[i].log;
      EXPECT_EQ(results[i].record, expected[s].record) << results[i].log;
      EXPECT_EQ(results[i].signer, expected[s].signer);
      EXPECT_EQ(results[i].json, expected[s].json);
      if (round > 0) {
        EXPECT_NE(results[i].log.find(kReused), std::string::npos) << results[i].log;
      }
    }
  }
}

TEST(TavroThreadsTest, SealsMadeOnManyThreadsStartTheXmlLibrariesOnce) {
  struct Case {
    const char* name;
    bool keeper;           // a seal of the main thread stays alive throughout
    int verifyingThreads;  // of the eight, threads that verify kit seals (up to 4) meanwhile
  };
  const Case cases[] = {
      {"another seal stays alive", true, 0},
      {"no seal outlives its thread", false, 0},
      {"seals come and go while others verify", false, 4},
  };
  korvTest::KitDirectory directory;
  std::vector<Outcome> expected;
  for (int i = 0; i < 4; ++i) {
    expected.push_back(verifyKitSeal(kSeals[i]));
    ASSERT_EQ(expected.back().record, std::vector<int>(9, 1)) << expected.back().log;
  }
  const int32_t start = liveSeals();
  int started = 0;
  {
    Tavro probe;
    started = registeredKeyData();
  }
  ASSERT_GT(started, 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Tavro> keeper(c.keeper ? new Tavro() : nullptr);
    std::atomic<int> notStartedOnce{0};
    std::atomic<int> wrongVerifications{0};
    runTogether(kThreads, [&](int i) {
      if (i < c.verifyingThreads) {
        for (int n = 0; n < 2; ++n) {
          if (!(verifyKitSeal(kSeals[i]) == expected[i])) ++wrongVerifications;
        }
        return;
      }
      for (int n = 0; n < 50; ++n) {
        Tavro seal;
        // This seal keeps the libraries running: they must be started, once.
        if (registeredKeyData() != started) ++notStartedOnce;
        if (n % 8 == 0) {
          Tavro second;
          if (registeredKeyData() != started) ++notStartedOnce;
        }
      }
    });
    EXPECT_EQ(notStartedOnce.load(), 0);
    EXPECT_EQ(wrongVerifications.load(), 0);
    EXPECT_EQ(liveSeals(), start + (c.keeper ? 1 : 0));
    if (c.keeper) {
      EXPECT_EQ(registeredKeyData(), started);
    }
    keeper.reset();
    EXPECT_EQ(liveSeals(), start);
    if (start == 0) {
      EXPECT_EQ(registeredKeyData(), 0);
    }

    // The restarted libraries still check XML Signatures (LoTL, TSL and manifest governance).
    const Outcome after = verifyKitSeal(kSeals[0]);
    EXPECT_TRUE(after == expected[0]) << after.log;
  }
}

TEST(TavroThreadsTest, TwoDDocTextsOnEightThreadsGiveTheSingleThreadResults) {
  korvTest::KitDirectory directory;
  struct Text {
    std::string name;
    std::string text;
    bool signature;  // kit seals are also checked with their signature and national TSL
  };
  std::vector<Text> texts;
  for (const char* file : {"2ddoc/seal-v2.txt", "2ddoc/seal-v3.txt", "2ddoc/seal-v4.txt", "2ddoc/seal-tn.txt"}) {
    const std::string text = kit::text(file);
    ASSERT_FALSE(text.empty()) << file;
    texts.push_back({file, text, false});
    texts.push_back({std::string(file) + ", signature on", text, true});
  }
  const std::vector<std::string> real = korvTest::realTwoDDocTexts();
  if (real.empty()) std::printf("../shared/realdata/2ddoc-text is absent: kit seals only\n");
  for (size_t i = 0; i < real.size(); ++i) texts.push_back({"real text " + std::to_string(i), real[i], false});

  std::vector<Outcome> expected;
  for (const Text& t : texts) {
    SCOPED_TRACE(t.name);
    expected.push_back(verifyTwoDDocText(t.text, t.signature));
    ASSERT_EQ(expected.back().status, 0) << expected.back().log;
    ASSERT_NE(expected.back().json.find("\"payload\""), std::string::npos) << expected.back().json;
  }
  if (!real.empty()) {
    // Decoding alone: the signature and governance checks stay unset.
    EXPECT_EQ(expected.back().record[1], -1) << expected.back().log;
  }
  EXPECT_EQ(expected[3].record[6], 1) << expected[3].log;  // seal-v3 with its signature

  // Threads start cold: they verify the national TSL in full at once, then reuse it.
  forgetValidDocuments();
  // Each thread goes through every text several times, each from another starting point.
  constexpr int kPasses = 3;
  std::vector<std::vector<int>> mismatches(kThreads);
  runTogether(kThreads, [&](int thread) {
    for (int pass = 0; pass < kPasses; ++pass) {
      for (size_t n = 0; n < texts.size(); ++n) {
        const size_t i = (n + static_cast<size_t>(thread)) % texts.size();
        if (!(verifyTwoDDocText(texts[i].text, texts[i].signature) == expected[i]))
          mismatches[thread].push_back(static_cast<int>(i));
      }
    }
  });
  for (int thread = 0; thread < kThreads; ++thread) {
    SCOPED_TRACE("thread " + std::to_string(thread));
    for (int i : mismatches[thread]) ADD_FAILURE() << texts[i].name << " differs from its single-thread result";
  }
}

TEST(TavroThreadsTest, PicturesReadOnEightThreadsGetTheirOwnAnswers) {
  // Four kit seals as Data Matrix pictures, and a picture on which the barcode library aborts.
  std::vector<testpictures::Bytes> seals;
  std::vector<testpictures::Bytes> pictures;
  for (int i = 0; i < 4; ++i) {
    seals.push_back(kit::bytes(kSeals[i]));
    ASSERT_FALSE(seals.back().empty());
    pictures.push_back(testpictures::encode(testpictures::barcode(ZXing::BarcodeFormat::DataMatrix, seals.back()), ".png"));
  }
  const testpictures::Bytes aborting = testpictures::abortingPbm();
  for (int round = 0; round < 3; ++round) {
    std::vector<korvImageCpp::BarcodeReading> readings(kThreads);
    // Each round moves the hostile pictures to the other threads.
    const auto hostile = [&](int i) { return (i + round) % 2 == 0; };
    runTogether(kThreads, [&](int i) {
      const testpictures::Bytes& picture = hostile(i) ? aborting : pictures[i / 2];
      readings[i] = korvImageCpp::readFirstBarcode(picture.data(), static_cast<int>(picture.size()));
    });
    for (int i = 0; i < kThreads; ++i) {
      SCOPED_TRACE("thread " + std::to_string(i) + ", round " + std::to_string(round));
      if (hostile(i)) {
        EXPECT_EQ(readings[i].stop, korvImageCpp::ReaderStop::Crashed) << readings[i].stopReason;
        EXPECT_FALSE(readings[i].found);
      } else {
        EXPECT_EQ(readings[i].stop, korvImageCpp::ReaderStop::None) << readings[i].stopReason;
        EXPECT_TRUE(readings[i].found);
        EXPECT_EQ(readings[i].bytes, seals[i / 2]);
      }
    }
  }
}
