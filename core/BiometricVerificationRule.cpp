/*
 * Getters and a name-based setter for one biometric rule; setDataType searches the biometric data
 * type strings by index for an exact match with the name.
 */
#include "core/BiometricVerificationRule.h"

#include "core/Utils.h"

namespace korvTavroCpp {

int BiometricVerificationRule::getDataType(BiometricDataType* type) const { return getCodegenApiValue(type, dataType_); }
int BiometricVerificationRule::getCount(int* count) const { return getCodegenApiValue(count, count_); }
int BiometricVerificationRule::getThreshold(int* threshold) const { return getCodegenApiValue(threshold, threshold_); }

int BiometricVerificationRule::setDataType(const std::string& name) {
  // The loop stops at the first index that has no string. The index where the name matched is cast
  // to the enum, so enum values must follow the string order.
  for (int value = 0; const char* text = GetBiometricDataTypeString(value); ++value) {
    if (name == text) {
      dataType_ = static_cast<BiometricDataType>(value);
      break;
    }
  }
  return dataType_ == BiometricDataType::Undefined ? InvalidParameter : Success;
}

}  // namespace korvTavroCpp
