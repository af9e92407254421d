// A world of the test kit for verdict tests: the kit served through the resource callback, some
// addresses withheld (answered "not found"), some answered by another kit file, and the
// verification run from a chosen starting document.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/PresentationViewBuilder.h"
#include "core/Tavro.h"
#include "core/TavroError.h"
#include "trust/tests/SealKit.h"

namespace korvTest {

// The kit, with some addresses withheld and some answered by another kit file; a refresh (past
// every cache) of an address in refreshFails is not answered, one in refreshServes is answered by
// that kit file.
struct VerdictServer {
  KitServer kit;
  std::set<std::string> refreshFails;
  std::map<std::string, std::string> refreshServes;

  static int serve(void* user, korvTavroCpp::korvTavroResourceCallbackArgs* handle) {
    auto* self = static_cast<VerdictServer*>(user);
    korvTavroCpp::ResourceCallbackArgs& args = *handle->object;
    bool refresh = false;
    args.getRequiresUpdate(&refresh);
    if (refresh && self->refreshFails.count(args.uri) != 0) return korvTavroCpp::ResourceNotFound;
    const auto served = self->refreshServes.find(args.uri);
    if (refresh && served != self->refreshServes.end()) {
      const std::vector<unsigned char> bytes = kit::bytes(served->second);
      return args.setOutputData(bytes.data(), static_cast<int>(bytes.size()));
    }
    return KitServer::serve(&self->kit, handle);
  }

  void attach(korvTavroCpp::Tavro& seal) { seal.setExternalResourceCallback(&VerdictServer::serve, this); }
};

// Where the verification starts: the LoTL, a TSL or a manifest at kit path, or nowhere (2D-Doc).
enum class Start { Lotl, Tsl, Manifest, None };

// What a world serves: address -> kit file served there instead, and addresses not answered.
struct Served {
  std::map<std::string, std::string> files;
  std::vector<std::string> withheld;
  std::set<std::string> refreshFails{};
};

// Sets the seal up in a world serving what served says, starting at startPath (a kit path) as
// start says.
inline void setUpWorld(korvTavroCpp::Tavro& seal, VerdictServer& server, Start start, const std::string& startPath,
                       const Served& served) {
  server.kit.serveTwoDDocKit();
  for (const auto& s : served.files) server.kit.overrides[s.first] = s.second;
  for (const std::string& address : served.withheld) server.kit.failures[address] = korvTavroCpp::ResourceNotFound;
  server.refreshFails = served.refreshFails;
  server.attach(seal);
  const std::string address = kit::baseUrl() + "/" + startPath;
  if (start == Start::Lotl) seal.setLotlUrl(address.c_str());
  if (start == Start::Tsl) seal.setTslUrl(address.c_str());
  if (start == Start::Manifest) seal.setManifestUrl(address.c_str());
}

// Verifies the kit seal file in a world serving what served says (setUpWorld); the
// verification's status, with the record it handed out in record.
inline int verifyInWorld(korvTavroCpp::Tavro& seal, VerdictServer& server, const std::string& sealFile, Start start,
                         const std::string& startPath, const Served& served, korvTavroCpp::VerificationResult& record) {
  setUpWorld(seal, server, start, startPath, served);
  record = unsetRecord();
  const std::vector<unsigned char> bytes = kit::bytes(sealFile);
  if (bytes.empty()) return korvTavroCpp::ResourceNotFound;
  return seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &record);
}

// Verifies the kit seal sealFile with seal as set up, and checks the status, the nine record
// values, the page's state and its reason up to reason's length.
inline void expectVerdict(korvTavroCpp::Tavro& seal, const std::string& sealFile, int status,
                          const std::vector<int>& record, const char* state, const std::string& reason) {
  korvTavroCpp::VerificationResult result = unsetRecord();
  const std::vector<unsigned char> bytes = kit::bytes(sealFile);
  ASSERT_FALSE(bytes.empty()) << sealFile;
  EXPECT_EQ(status, seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &result)) << logText(seal);
  EXPECT_EQ(record, values(result)) << logText(seal);
  const korvTavroCpp::Verdict verdict = seal.verdict();
  EXPECT_STREQ(state, PresentationViewBuilder::signatureStateName(verdict.state)) << logText(seal);
  EXPECT_EQ(verdict.reason.compare(0, reason.size(), reason), 0) << verdict.reason << "\n" << logText(seal);
}

}  // namespace korvTest
