/*
 * Instantiates the rule list once here, matching the header's extern template.
 */
#include "core/BiometricVerificationRules.h"

namespace korvTavroCpp {

template class ObjectList<BiometricVerificationRule>;

int BiometricVerificationRules::getVerifyAll(bool* verifyAll) const { return getCodegenApiValue(verifyAll, verifyAll_); }

}  // namespace korvTavroCpp
