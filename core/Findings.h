// What each check of a verification found, kept in one place, and the one derivation of every
// output from it: the record (1 / 0 / -1), the report's lines (Ok / Error / Unverified), the
// page's state and reason. A check never writes an output; it notes its finding here.
#pragma once

#include <array>
#include <string>

#include "core/VerificationResult.h"

namespace korvTavroCpp {

class Log;

// The checks in record order, then the verification as a whole (the walk to the seal's lists, a
// reading that ends before the checks), which has no record value of its own.
enum class Check {
  CertificationChain,
  Governance,
  LotlGovernance,
  TslGovernance,
  ManifestGovernance,
  NotExpired,
  SealSignature,
  CaCertificate,
  Usage,
  Verification
};
inline constexpr int recordCheckCount = 9;
inline constexpr int checkCount = 10;

// What a check ended in, in rising weight: not run; passed; could not run (a document could not
// be had or used); not valid (the seal's dates); a fault proven from what was had.
enum class Judgement { NotRun, Passed, CouldNotRun, NotValid, Fault };

struct Finding {
  Judgement outcome = Judgement::NotRun;
  // The step's message without the code location of its log line; may be empty.
  std::string message;
  // NotExpired: the seal's own expiry date decided.
  bool expiryDate = false;
  // When the message was noted, to give the first one of a weight among all checks.
  int order = 0;
};

// One state per verdict a verification can reach, for the page; each has its own colour, mark
// and words, and some a reason. NotValid: a seal that is not valid for its dates (expired,
// signed outside its signer's validity or after its revocation, dated ahead of now).
enum class SignatureState { Verified, TrustListsNotChecked, NotTrusted, Failed, NotChecked, CouldNotRun, Test, NotValid };

// What the derivation needs besides the findings: the caller's switches and the kind of seal.
struct VerdictContext {
  bool publishedTestSeal = false;
  bool verifiesSignature = true;
  bool verifiesGovernance = true;
  // ISO seals come through their lists and manifest, French 2D-Doc seals through the national
  // TSL; a Tunisian seal's path has no list to check.
  bool checksList = true;
  // For a fault no step gave a message for: the log's first error line is the reason.
  const Log* log = nullptr;
};

// Everything a verification tells, derived from its findings alone.
struct Verdict {
  VerificationResult record;
  // The report's word for each record value, in record order: "Ok", "Error" or "Unverified".
  std::array<const char*, recordCheckCount> words{};
  SignatureState state = SignatureState::CouldNotRun;
  // The page's reason: the message of the step that decided; empty for a state that tells none.
  std::string reason;
  // The seal is not valid because its validity period ran out.
  bool validityPeriodOver = false;
};

class Findings {
 public:
  void clear();
  // Keeps the heaviest outcome per check; of equal weight the first with a message. A list's
  // governance check is also the governance's as a whole.
  void note(Check check, Judgement outcome, const std::string& message = std::string(), bool expiryDate = false);
  const Finding& of(Check check) const { return findings_[static_cast<size_t>(check)]; }
  // Whether any check ended in more than a pass.
  bool anyFound() const;
  // The first message of the heaviest outcome past a pass that any check gives one for: why a
  // verification that ended with an error ended, whatever the page's state tells.
  std::string heaviestMessage() const;
  // The one derivation of the record, the report's words, the page's state and its reason.
  Verdict judge(const VerdictContext& context) const;

 private:
  // The first message among the checks whose outcome is outcome (empty when none gives one).
  std::string firstMessage(Judgement outcome) const;
  SignatureState state(const VerdictContext& context) const;

  std::array<Finding, checkCount> findings_{};
  int noted_ = 0;
};

// The report's word for a record value: "Ok" (1), "Error" (0), "Unverified" (-1 or any other).
const char* checkWord(int32_t value);

}  // namespace korvTavroCpp
