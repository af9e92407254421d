// A seal whose fetches are answered from the test kit, with the kit's root as the only CA
// directory entry, for the signature checks of governance documents.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "trust/CertificationChain.h"
#include "trust/tests/TestKit.h"

namespace korvTest {

// One line per item: code and message.
inline std::string logText(const Iso22376::Log& log) {
  std::string text;
  for (int i = 0; i < log.getCount(); ++i) text += std::to_string(log.get(i)->code) + " " + log.get(i)->message + "\n";
  return text;
}

class GovernanceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kitDir().empty()) GTEST_SKIP() << "the test kit could not be made";
    korvTavroCpp::CaDirectory directory;
    directory.current.emplace_back("KORV Root CA G3", readKitFile("root.der"));
    korvTavroCpp::setCaDirectoryOverride(directory);
    seal.setExternalResourceCallback(&GovernanceFixture::serve, this);
  }

  void TearDown() override { korvTavroCpp::resetCaDirectoryOverride(); }

  // Answers from the kit file the address names (after the substitutions), else -8005.
  static int serve(void* userData, korvTavroCpp::korvTavroResourceCallbackArgs* handle) {
    auto* self = static_cast<GovernanceFixture*>(userData);
    korvTavroCpp::ResourceCallbackArgs& args = *handle->object;
    self->requests.push_back(args.uri);
    std::string file = kitFileOf(args.uri);
    if (file.empty()) return korvTavroCpp::ResourceNotFound;
    const std::string name = file.substr(kitDir().size() + 1);
    auto substitute = self->substitutions.find(name);
    if (substitute != self->substitutions.end()) file = kitPath(substitute->second);
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return korvTavroCpp::ResourceNotFound;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return args.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
  }

  std::string kitText(const std::string& name) {
    const std::vector<unsigned char> bytes = readKitFile(name);
    return std::string(bytes.begin(), bytes.end());
  }

  // Whether the seal's log holds an item with the code whose message contains the text.
  bool logged(int code, const std::string& text) const {
    korvTavroCpp::Log* log = seal.getLog();
    for (int i = 0; i < log->getCount(); ++i) {
      const auto* item = log->get(i);
      if (item->code == code && item->message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string logText() const { return korvTest::logText(*seal.getLog()); }

  korvTavroCpp::Tavro seal;
  std::vector<std::string> requests;
  std::map<std::string, std::string> substitutions;
};

}  // namespace korvTest
