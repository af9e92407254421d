// The fixture of the certification chain tests: a seal whose resource callback answers kit
// addresses from the kit, a test serving other kit files (or "not found") at an address in turn,
// the kit's CA directory, and what was fetched.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/Tavro.h"
#include "trust/CertificationChain.h"
#include "trust/GovernanceSigner.h"
#include "trust/tests/KitFiles.h"

namespace korvTest {

using namespace korvTavroCpp;

constexpr int kChainError = -8016;
constexpr int kNotFound = -8005;
constexpr int kOutOfDate = -8020;

class ChainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (korvTest::kitDir().empty()) GTEST_SKIP() << "test kit could not be made";
    base = kit::baseUrl() + "/";
    useDirectory({{"KORV Root CA G3", base + "root.der"}, {"KORV Issuing CA G3", base + "int.der"}}, {});
    seal.setExternalResourceCallback(&serve, this);
  }

  void TearDown() override { resetCaDirectoryOverride(); }

  void useDirectory(std::vector<CertificationChain::CertificatsUriItem> current,
                    std::vector<CertificationChain::CertificatsUriItem> old) {
    CaDirectory directory;
    directory.current = std::move(current);
    directory.old = std::move(old);
    setCaDirectoryOverride(directory);
  }

  // Kit addresses are answered from the kit; answers maps a file name to the files served
  // for it in turn (the last one stays), an empty name answering "not found". Any other
  // address gets no bytes, so the seal downloads it itself.
  static int serve(void* user, korvTavroResourceCallbackArgs* handle) {
    auto* self = static_cast<ChainFixture*>(user);
    ResourceCallbackArgs& args = *handle->object;
    self->fetched.push_back(args.uri);
    self->updates.push_back(args.requiresUpdate);
    std::string file = korvTest::kitFileOf(args.uri);
    if (file.empty()) return 0;
    const std::string name = args.uri.substr(self->base.size());
    auto answer = self->answers.find(name);
    if (answer != self->answers.end() && !answer->second.empty()) {
      const std::string served = answer->second.front();
      if (answer->second.size() > 1) answer->second.pop_front();
      if (served.empty()) return kNotFound;
      file = kit::path(served);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return kNotFound;
    const std::vector<unsigned char> bytes = kit::bytes(file.substr(korvTest::kitDir().size() + 1));
    return args.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
  }

  int check(CertificationChain& chain, const std::string& file, bool skipFreshness = false, bool any = true) {
    loadBuiltInDirectory(chain);
    const std::vector<unsigned char> data = kit::bytes(file);
    return chain.checkCertificationChain(data.data(), data.size(), skipFreshness, any);
  }

  // The check of a governance document's signer in the kit file, anchored in the CA directory.
  int checkSigner(CertificationChain& chain, const std::string& file) {
    prepareGovernanceChain(seal, chain, true);
    const std::vector<unsigned char> data = kit::bytes(file);
    return checkGovernanceSigner(seal, chain, data.data(), data.size(), true);
  }

  int fetchesOf(const std::string& name) const {
    int count = 0;
    for (const std::string& uri : fetched) count += uri == base + name;
    return count;
  }

  bool logged(const std::string& text) const {
    for (const auto& item : seal.getLog()->items) {
      if (item.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> subjects(const CertificationChain& chain) const {
    std::vector<std::string> names;
    for (int i = 0; i < chain.getCertificateListSize(); ++i) names.push_back(chain.getSubjectCN(i));
    return names;
  }

  Tavro seal;
  std::string base;
  std::map<std::string, std::deque<std::string>> answers;
  std::vector<std::string> fetched;
  std::vector<bool> updates;
};

}  // namespace korvTest
