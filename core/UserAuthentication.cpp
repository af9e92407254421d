/*
 * Stores how a seal's holder authenticates and hands its parts out. setMethod turns the method
 * text into the enum through findMethod and keeps the result; the name and algorithm setters store
 * a null text as empty; the getters go through the shared out-parameter helpers of Utils; clear
 * resets all three fields.
 */
#include "core/UserAuthentication.h"

#include <cstring>

#include "core/Utils.h"

namespace korvTavroCpp {

UserAuthenticationMethod findMethod(const char* text) {
  // The comparison is exact and case-sensitive, so "password" or a null text gives Undefined.
  return text != nullptr && strcmp(text, "Password") == 0 ? UserAuthenticationMethod::Password
                                                          : UserAuthenticationMethod::Undefined;
}

int UserAuthentication::getMethod(UserAuthenticationMethod* method) const { return getCodegenApiValue(method, method_); }

// Two-call protocol: a first call with too small a *size returns InsufficientBuffer and the size
// needed, counting the terminating zero.
int UserAuthentication::getPasswordFieldName(char* buffer, int* size) const {
  return getCodegenApiString(passwordFieldName_, buffer, size);
}

int UserAuthentication::getPasswordHashAlgorithm(char* buffer, int* size) const {
  return getCodegenApiString(passwordHashAlgorithm_, buffer, size);
}

// The stored method is returned, so a caller can see at once whether the text was recognised.
UserAuthenticationMethod UserAuthentication::setMethod(const char* text) {
  method_ = findMethod(text);
  return method_;
}

void UserAuthentication::setPasswordFieldName(const char* name) { passwordFieldName_ = name != nullptr ? name : ""; }

void UserAuthentication::setPasswordHashAlgorithm(const char* algorithm) {
  passwordHashAlgorithm_ = algorithm != nullptr ? algorithm : "";
}

void UserAuthentication::clear() {
  method_ = UserAuthenticationMethod::Undefined;
  passwordFieldName_.clear();
  passwordHashAlgorithm_.clear();
}

}  // namespace korvTavroCpp
