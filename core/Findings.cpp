// The findings of a verification and the one derivation of its outputs.
#include "core/Findings.h"

#include "core/PresentationViewBuilder.h"

namespace korvTavroCpp {

namespace {

// The three list checks whose findings also count toward Check::Governance in note.
bool isListCheck(Check check) {
  return check == Check::LotlGovernance || check == Check::TslGovernance || check == Check::ManifestGovernance;
}

// Maps an outcome to its record value: Passed gives 1, NotValid and Fault give 0, and NotRun or
// CouldNotRun fall through to -1, an unverified check.
int32_t recordValue(Judgement outcome) {
  switch (outcome) {
    case Judgement::Passed:
      return 1;
    case Judgement::NotValid:
    case Judgement::Fault:
      return 0;
    case Judgement::NotRun:
    case Judgement::CouldNotRun:
      break;
  }
  return -1;
}

}  // namespace

const char* checkWord(int32_t value) {
  if (value == 1) return "Ok";
  if (value == 0) return "Error";
  return "Unverified";
}

void Findings::clear() {
  findings_ = {};
  noted_ = 0;
}

void Findings::note(Check check, Judgement outcome, const std::string& message, bool expiryDate) {
  // Each call takes the next order, starting at 1 after clear, so firstMessage can tell which
  // message came first across all checks.
  const int order = ++noted_;
  auto keep = [&](Finding& kept) {
    // Judgement is declared in rising weight, so the comparison keeps the heavier outcome. Of
    // equal weight, a message replaces only an empty one, so the first message noted stays. For
    // example, Passed then Fault replaces; Fault without a message then Fault with one replaces
    // once, and a third Fault changes nothing.
    if (outcome > kept.outcome || (outcome == kept.outcome && kept.message.empty() && !message.empty()))
      kept = Finding{outcome, message, expiryDate, order};
  };
  keep(findings_[static_cast<size_t>(check)]);
  // A list check's finding is kept a second time in the Governance slot, so Governance holds the
  // heaviest of the three list checks along with any governance finding of its own.
  if (isListCheck(check)) keep(findings_[static_cast<size_t>(Check::Governance)]);
}

bool Findings::anyFound() const {
  for (const Finding& finding : findings_) {
    // Anything heavier than Passed counts: CouldNotRun, NotValid or Fault. NotRun is not a
    // finding.
    if (finding.outcome > Judgement::Passed) return true;
  }
  return false;
}

std::string Findings::heaviestMessage() const {
  // Tried from heaviest to lightest, so a Fault's message wins even when a lighter one was noted
  // earlier.
  for (const Judgement outcome : {Judgement::Fault, Judgement::NotValid, Judgement::CouldNotRun}) {
    std::string message = firstMessage(outcome);
    if (!message.empty()) return message;
  }
  return std::string();
}

std::string Findings::firstMessage(Judgement outcome) const {
  const Finding* first = nullptr;
  for (const Finding& finding : findings_) {
    if (finding.outcome != outcome || finding.message.empty()) continue;
    // The lowest order wins, so among checks with this outcome the message noted first is
    // returned, whatever the check's position in the array.
    if (first == nullptr || finding.order < first->order) first = &finding;
  }
  return first != nullptr ? first->message : std::string();
}

// Never milder than the worst that was proven: the test key; the seal's signature failed; a
// chain, list, manifest, CA certificate or usage fault; not valid for its dates; signature check
// off; a check asked for that could not run; trust lists not checked; verified.
SignatureState Findings::state(const VerdictContext& context) const {
  if (context.publishedTestSeal) return SignatureState::Test;
  if (of(Check::SealSignature).outcome == Judgement::Fault) return SignatureState::Failed;
  bool notValid = false;
  // Covers the whole-verification check too, so a Fault there also gives NotTrusted.
  for (int index = 0; index < checkCount; ++index) {
    const Judgement outcome = findings_[static_cast<size_t>(index)].outcome;
    if (outcome == Judgement::Fault) return SignatureState::NotTrusted;
    notValid = notValid || outcome == Judgement::NotValid;
  }
  if (notValid) return SignatureState::NotValid;
  // Reached only when nothing was proven wrong; with signature checking off, the remaining results
  // say nothing.
  if (!context.verifiesSignature) return SignatureState::NotChecked;
  const bool listsPassed = of(Check::Governance).outcome == Judgement::Passed;
  // Governance must pass only when the seal kind has lists and the caller asked to check them.
  if (of(Check::SealSignature).outcome != Judgement::Passed || of(Check::CertificationChain).outcome != Judgement::Passed ||
      (context.checksList && context.verifiesGovernance && !listsPassed)) {
    return SignatureState::CouldNotRun;
  }
  // Here a seal with lists whose governance did not pass must have had governance checking
  // switched off, which gives TrustListsNotChecked; a seal kind without lists is Verified
  // outright.
  return context.checksList && !listsPassed ? SignatureState::TrustListsNotChecked : SignatureState::Verified;
}

Verdict Findings::judge(const VerdictContext& context) const {
  Verdict verdict;
  int index = 0;
  // index pairs each record field with the check at the same position, so the fields must come in
  // Check order.
  for (const VerificationResultField& field : verificationResultFields) {
    const int32_t value = recordValue(findings_[static_cast<size_t>(index)].outcome);
    verdict.record.*field.member = value;
    verdict.words[static_cast<size_t>(index)] = checkWord(value);
    ++index;
  }
  verdict.state = state(context);
  const Finding& dates = of(Check::NotExpired);
  // Set only when the dates check ended NotValid and its note said the seal's own expiry date
  // decided.
  verdict.validityPeriodOver = dates.outcome == Judgement::NotValid && dates.expiryDate;
  std::string reason;
  switch (verdict.state) {
    case SignatureState::NotValid:
      reason = firstMessage(Judgement::NotValid);
      // A NotValid state without a message of its own falls back to a could-not-run message.
      if (reason.empty()) reason = firstMessage(Judgement::CouldNotRun);
      break;
    case SignatureState::NotTrusted:
      reason = firstMessage(Judgement::Fault);
      // A fault no step gave a message for: the log's first error line is all there is.
      if (reason.empty()) reason = PresentationViewBuilder::firstErrorLine(context.log);
      break;
    case SignatureState::CouldNotRun:
      reason = firstMessage(Judgement::CouldNotRun);
      break;
    default:
      break;
  }
  // The reason is trimmed before it reaches the page, whichever state chose it.
  verdict.reason = PresentationViewBuilder::trimmedText(reason.c_str());
  return verdict;
}

}  // namespace korvTavroCpp
