// How a seal says its holder authenticates: the method and, for a password, where its hash is.
#pragma once

#include <string>

#include "core/Shareable.h"

namespace korvTavroCpp {

enum class UserAuthenticationMethod : int { Undefined, Password, Biometrics };

// Password for exactly "Password", Undefined for any other text.
UserAuthenticationMethod findMethod(const char* text);

class UserAuthentication;
using korvTavroUserAuthentication = HandleRecord<UserAuthentication>;

class UserAuthentication : public Shareable, public HandleOperations<UserAuthentication> {
 public:
  UserAuthentication() = default;
  ~UserAuthentication() override = default;

  int getMethod(UserAuthenticationMethod* method) const;
  int getPasswordFieldName(char* buffer, int* size) const;
  const char* getPasswordFieldName() const { return passwordFieldName_.c_str(); }
  int getPasswordHashAlgorithm(char* buffer, int* size) const;
  const char* getPasswordHashAlgorithm() const { return passwordHashAlgorithm_.c_str(); }

  UserAuthenticationMethod setMethod(const char* text);
  // A null text is taken as empty.
  void setPasswordFieldName(const char* name);
  void setPasswordHashAlgorithm(const char* algorithm);
  void clear();

 private:
  UserAuthenticationMethod method_ = UserAuthenticationMethod::Undefined;
  std::string passwordFieldName_;
  std::string passwordHashAlgorithm_;
};

}  // namespace korvTavroCpp
