// What the verdict tables share: a kit server whose refreshes can be told apart, and the check of
// one verification's status, record, page state and reason.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/PresentationViewBuilder.h"
#include "core/Tavro.h"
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

// Verifies the kit seal sealFile with seal as set up, and checks the status, the nine record
// values, the page's state and its reason up to reason's length.
inline void expectVerdict(korvTavroCpp::Tavro& seal, const std::string& sealFile, int status,
                          const std::vector<int>& record, const char* state, const std::string& reason) {
  korvTavroCpp::VerificationResult result = unsetRecord();
  const std::vector<unsigned char> bytes = kit::bytes(sealFile);
  ASSERT_FALSE(bytes.empty()) << sealFile;
  EXPECT_EQ(status, seal.verifyFromBuffer(bytes.data(), static_cast<int>(bytes.size()), &result)) << logText(seal);
  EXPECT_EQ(record, values(result)) << logText(seal);
  const PresentationViewBuilder::SignatureState found = PresentationViewBuilder::signatureState(seal);
  EXPECT_STREQ(state, PresentationViewBuilder::signatureStateName(found)) << logText(seal);
  const std::string given = PresentationViewBuilder::signatureStateReason(seal, found);
  EXPECT_EQ(given.compare(0, reason.size(), reason), 0) << given << "\n" << logText(seal);
}

}  // namespace korvTest
