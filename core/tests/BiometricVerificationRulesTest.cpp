#include "core/BiometricVerificationRules.h"

#include <gtest/gtest.h>

using namespace korvTavroCpp;

// A new rule set reports verifyAll as false and a count of 0, and getVerifyAll rejects a null
// pointer.
TEST(BiometricVerificationRules, VerifyAllStartsFalse) {
  BiometricVerificationRules rules;
  bool verifyAll = true;
  EXPECT_EQ(rules.getVerifyAll(&verifyAll), Success);
  EXPECT_FALSE(verifyAll);
  EXPECT_EQ(rules.getVerifyAll(nullptr), InvalidParameter);
  EXPECT_EQ(rules.getCount(), 0);
}
