// The biometric verification rules of a seal, with the flag that asks for all of them.
#pragma once

#include "core/BiometricVerificationRule.h"
#include "core/ObjectList.h"

namespace korvTavroCpp {

extern template class ObjectList<BiometricVerificationRule>;

class BiometricVerificationRules;
using korvTavroBiometricVerificationRules = HandleRecord<BiometricVerificationRules>;

class BiometricVerificationRules : public ObjectList<BiometricVerificationRule>,
                                   public HandleOperations<BiometricVerificationRules> {
 public:
  int getVerifyAll(bool* verifyAll) const;

 private:
  bool verifyAll_ = false;
};

}  // namespace korvTavroCpp
