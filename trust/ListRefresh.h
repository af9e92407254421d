// The refresh of a trust list past its next update (the LoTL, a TSL, the national 2D-Doc TSL),
// fetched once more past every cache. It takes the place of the list in hand only once proven
// later: it is a list (its root element in the list namespace), a strictly later edition, and its
// own signature check passed. Those checks decide only whether it is taken, never the verdict:
// nothing of them is noted, what they log as errors is kept as warnings, and a refusal is one
// warning naming its fault. A refused answer (and a detached signature fetched for it) is not its
// address's answer for the rest of the verification, and the list in hand is judged as it is.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "trust/ListNextUpdate.h"
#include "trust/SignatureVerification.h"

namespace korvTavroCpp {

class Tavro;

class ListRefresh {
 public:
  // step names the log lines ("walkTrustLists"); expected is what the address serves ("TSL").
  ListRefresh(Tavro& seal, const char* step, const std::string& address, const char* expected)
      : seal_(seal), step_(step), address_(address), expected_(expected) {}

  // Fetches the refresh into bytes, past every cache: 0 or the fetch's code.
  std::function<int(std::vector<unsigned char>& bytes)> fetch;
  // Reads bytes as a list, giving its edition; false when they are not one.
  std::function<bool(const std::vector<unsigned char>& bytes, ListEdition& edition)> read;
  // The list's signature check of bytes under rules, as the list's own check makes it: 0 passed.
  std::function<int(const std::vector<unsigned char>& bytes, SignedDocumentRules& rules)> check;

  // True when the refresh is taken in place of the list in hand (its bytes inHand, its edition
  // edition): its bytes are then in refreshed, and its signature check passed. False when it
  // could not be had, is the same document, or was refused.
  bool take(const std::vector<unsigned char>& inHand, const ListEdition& edition,
            std::vector<unsigned char>& refreshed);

 private:
  void refuse(const std::string& why, const std::vector<unsigned char>& inHand);

  Tavro& seal_;
  const char* step_;
  std::string address_;
  const char* expected_;
};

}  // namespace korvTavroCpp
