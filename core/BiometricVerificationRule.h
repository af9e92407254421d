// One rule for checking a biometric template carried by a seal.
#pragma once

#include <string>

#include "core/Shareable.h"
#include "core/TavroError.h"

namespace korvTavroCpp {

class BiometricVerificationRule;
using korvTavroBiometricVerificationRule = HandleRecord<BiometricVerificationRule>;

class BiometricVerificationRule : public Shareable, public HandleOperations<BiometricVerificationRule> {
 public:
  BiometricVerificationRule() = default;
  ~BiometricVerificationRule() override = default;

  int getDataType(BiometricDataType* type) const;
  int getCount(int* count) const;
  int getThreshold(int* threshold) const;

  // Takes the data type whose name equals the text; an unknown name keeps the
  // current type. InvalidParameter when the type is then Undefined.
  int setDataType(const std::string& name);

 private:
  BiometricDataType dataType_ = BiometricDataType::Undefined;
  int count_ = 0;
  int threshold_ = 0;
};

}  // namespace korvTavroCpp
