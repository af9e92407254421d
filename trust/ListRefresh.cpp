#include "trust/ListRefresh.h"

#include "core/Tavro.h"
#include "core/TavroError.h"
#include "core/Utils.h"
#include "trust/Download.h"

namespace korvTavroCpp {

namespace {

// While it lives, what is logged is logged as it comes, errors as warnings: a refresh's own
// checks never speak as the verdict.
class ErrorsAsWarnings {
 public:
  explicit ErrorsAsWarnings(Log& log) : log_(log), mark_(log.getCount()) {}
  ~ErrorsAsWarnings() {
    for (int i = mark_; i < log_.getCount(); ++i) {
      Iso22376::LogItem* item = log_.get(i);
      if (item == nullptr || item->type != Iso22376::LogError) continue;
      item->type = Iso22376::LogWarning;
      item->code = 0;
    }
  }
  ErrorsAsWarnings(const ErrorsAsWarnings&) = delete;
  ErrorsAsWarnings& operator=(const ErrorsAsWarnings&) = delete;

 private:
  Log& log_;
  int mark_;
};

// What made a refresh fail its signature check, in a few words.
std::string checkFault(int status, bool unavailable, const std::string& notHad) {
  if (unavailable && !notHad.empty()) return notHad;
  switch (status) {
    case InvalidSignature:
      return "its signature is wrong";
    case InvalidCertificationChain:
      return "its signer's chain is not valid";
    case NoSignatureFound:
      return "it carries no signature";
    default:
      return "its signature check failed (error " + std::to_string(status) + ")";
  }
}

}  // namespace

void ListRefresh::refuse(const std::string& why, const std::vector<unsigned char>& inHand) {
  seal_.getLog()->addWarningFormat("%s: %s; the list read before is judged.", step_, why.c_str());
  seal_.downloadCache.putBack(address_, inHand);
}

bool ListRefresh::take(const std::vector<unsigned char>& inHand, const ListEdition& edition,
                       std::vector<unsigned char>& refreshed) {
  Log& log = *seal_.getLog();
  const std::string named = "the answer at '" + printableAddress(address_) + "'";
  int status = Success;
  ListEdition later;
  bool isList = false;
  {
    ErrorsAsWarnings quiet(log);
    status = fetch(refreshed);
    if (status == Success) isList = read(refreshed, later);
  }
  if (status != Success) {
    log.addWarningFormat("%s: the refresh of '%s' could not be fetched (error %d); the list read before is judged.",
                         step_, printableAddress(address_).c_str(), status);
    return false;
  }
  if (!isList) {
    refuse(named + " to the refresh is not a " + expected_, inHand);
    return false;
  }
  std::string older;
  switch (later.compare(edition, &older)) {
    case ListEdition::Order::Older:
      refuse(named + " is older than the list in hand (" + older + ")", inHand);
      return false;
    case ListEdition::Order::Same:
      // The same bytes are the same document: nothing to take. Other bytes under the same number
      // are not the list in hand, and not later than it.
      if (refreshed != inHand) refuse(named + " is another edition with the same number as the one in hand", inHand);
      return false;
    case ListEdition::Order::Later:
      break;
  }

  // Its detached signature is asked for with it, past every cache; refused, it goes with it.
  const std::string signatureAddress = changeExtension(address_, "pkcs7.p7s");
  std::vector<unsigned char> signatureInHand;
  const bool signatureHad = !signatureAddress.empty() && seal_.downloadCache.getData(signatureAddress, signatureInHand);
  const size_t answered = seal_.downloadCache.answers().size();
  bool unavailable = false;
  std::string notHad;
  {
    ErrorsAsWarnings quiet(log);
    SignedDocumentRules rules;
    rules.unavailable = &unavailable;
    rules.notHad = &notHad;
    rules.refresh = true;
    status = check(refreshed, rules);
  }
  if (status == Success) return true;
  refuse(named + " to the refresh failed its own check (" + checkFault(status, unavailable, notHad) + ")", inHand);
  const std::vector<DownloadCache::Answer>& answers = seal_.downloadCache.answers();
  for (size_t i = answered; i < answers.size(); ++i) {
    if (answers[i].address != signatureAddress) continue;
    if (signatureHad)
      seal_.downloadCache.putBack(signatureAddress, signatureInHand);
    else
      seal_.downloadCache.refuse(signatureAddress);
    break;
  }
  return false;
}

}  // namespace korvTavroCpp
