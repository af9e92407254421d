// The verification record: one tri-state value per check (1 verified, 0 failed, -1 not verified).
// A verification derives it from its findings (core/Findings.h); no step writes it.
#pragma once

#include <cstdint>

namespace korvTavroCpp {

struct VerificationResult {
  int32_t certificationChainVerified = 0;
  int32_t governanceValid = 0;
  int32_t lotlGovernanceValid = 0;
  int32_t tslGovernanceValid = 0;
  int32_t manifestGovernanceValid = 0;
  int32_t vdsNotExpired = 0;
  int32_t vdsSignatureVerified = 0;
  int32_t caCertificateVerified = 0;
  int32_t signingCertificateUsageAuthorized = 0;
};

// The record's values by name, in record order, with the words the report gives each.
struct VerificationResultField {
  const char* name;
  int32_t VerificationResult::*member;
  const char* label;
};
inline constexpr VerificationResultField verificationResultFields[] = {
    {"certificationChainVerified", &VerificationResult::certificationChainVerified, "Certification chain verified"},
    {"governanceValid", &VerificationResult::governanceValid, "Governance valid"},
    {"lotlGovernanceValid", &VerificationResult::lotlGovernanceValid, "LoTL governance valid"},
    {"tslGovernanceValid", &VerificationResult::tslGovernanceValid, "TSL governance valid"},
    {"manifestGovernanceValid", &VerificationResult::manifestGovernanceValid, "Manifest governance valid"},
    {"vdsNotExpired", &VerificationResult::vdsNotExpired, "VDS not expired"},
    {"vdsSignatureVerified", &VerificationResult::vdsSignatureVerified, "VDS signature verified"},
    {"caCertificateVerified", &VerificationResult::caCertificateVerified, "CA certificate verified"},
    {"signingCertificateUsageAuthorized", &VerificationResult::signingCertificateUsageAuthorized, "Signing certificate usage authorized"},
};

}  // namespace korvTavroCpp
