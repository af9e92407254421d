// The verification record: one tri-state value per check (1 verified, 0 failed, -1 not verified).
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

  void setAll(int32_t value) {
    certificationChainVerified = governanceValid = lotlGovernanceValid = tslGovernanceValid = value;
    manifestGovernanceValid = vdsNotExpired = vdsSignatureVerified = caCertificateVerified = value;
    signingCertificateUsageAuthorized = value;
  }
};

// The record's values by name, in record order (renderings that hand the record on as it stands).
struct VerificationResultField {
  const char* name;
  int32_t VerificationResult::*member;
};
inline constexpr VerificationResultField verificationResultFields[] = {
    {"certificationChainVerified", &VerificationResult::certificationChainVerified},
    {"governanceValid", &VerificationResult::governanceValid},
    {"lotlGovernanceValid", &VerificationResult::lotlGovernanceValid},
    {"tslGovernanceValid", &VerificationResult::tslGovernanceValid},
    {"manifestGovernanceValid", &VerificationResult::manifestGovernanceValid},
    {"vdsNotExpired", &VerificationResult::vdsNotExpired},
    {"vdsSignatureVerified", &VerificationResult::vdsSignatureVerified},
    {"caCertificateVerified", &VerificationResult::caCertificateVerified},
    {"signingCertificateUsageAuthorized", &VerificationResult::signingCertificateUsageAuthorized},
};

}  // namespace korvTavroCpp
