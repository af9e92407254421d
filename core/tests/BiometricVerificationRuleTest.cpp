/*
 * Checks a new biometric verification rule's defaults and how setDataType turns names into types.
 * Results are read back through pointer getters, each of which returns InvalidParameter when given
 * a null pointer.
 */
#include "core/BiometricVerificationRule.h"

#include <gtest/gtest.h>

using namespace korvTavroCpp;

TEST(BiometricVerificationRule, NewRuleIsZero) {
  BiometricVerificationRule rule;
  BiometricDataType type = BiometricDataType::Voice;
  // The starting values of -1 and Voice differ from the expected defaults, so a getter that
  // returned Success without writing its output would fail.
  int count = -1, threshold = -1;
  EXPECT_EQ(rule.getDataType(&type), Success);
  EXPECT_EQ(rule.getCount(&count), Success);
  EXPECT_EQ(rule.getThreshold(&threshold), Success);
  EXPECT_EQ(type, BiometricDataType::Undefined);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(threshold, 0);
  EXPECT_EQ(rule.getDataType(nullptr), InvalidParameter);
  EXPECT_EQ(rule.getCount(nullptr), InvalidParameter);
  EXPECT_EQ(rule.getThreshold(nullptr), InvalidParameter);
}

// One rule taking the names in turn: an unknown name keeps the previous type.
TEST(BiometricVerificationRule, SetDataTypeByName) {
  struct Case {
    const char* name;
    int result;
    BiometricDataType type;
  };
  // Matching ignores case, so "voice" is accepted. An empty name succeeds and leaves Voice in
  // place. "Undefined" is refused like "Heartbeat", yet after it the type reads Undefined, not the
  // FootPrint set just before.
  const Case cases[] = {
      {"Heartbeat", InvalidParameter, BiometricDataType::Undefined},
      {"Voice", Success, BiometricDataType::Voice},
      {"voice", Success, BiometricDataType::Voice},
      {"", Success, BiometricDataType::Voice},
      {"FootPrint", Success, BiometricDataType::FootPrint},
      {"Undefined", InvalidParameter, BiometricDataType::Undefined},
      {"FacialFeatures", Success, BiometricDataType::FacialFeatures},
  };
  BiometricVerificationRule rule;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rule.setDataType(c.name), c.result);
    // The type is reset each pass so a value left from the previous case cannot satisfy the check.
    BiometricDataType type{};
    rule.getDataType(&type);
    EXPECT_EQ(type, c.type);
  }
}
