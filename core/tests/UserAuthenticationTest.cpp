/*
 * Checks that a method is recognised only from the exact text "Password", through both findMethod
 * and setMethod, and that the result reads back through getMethod's out pointer. It also checks
 * the caller-buffer text getters, and that clear resets the method and both texts.
 */
#include "core/UserAuthentication.h"

#include <gtest/gtest.h>

#include "core/TavroError.h"

using namespace korvTavroCpp;

TEST(UserAuthenticationTest, MethodOnlyFromTheExactText) {
  struct Case {
    const char* text;
    UserAuthenticationMethod expected;
  };
  const Case cases[] = {
      {"Password", UserAuthenticationMethod::Password}, {"password", UserAuthenticationMethod::Undefined},
      {"Biometrics", UserAuthenticationMethod::Undefined}, {"Password ", UserAuthenticationMethod::Undefined},
      {nullptr, UserAuthenticationMethod::Undefined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    EXPECT_EQ(findMethod(c.text), c.expected);
    UserAuthentication authentication;
    // A known method is set first, so an Undefined result shows that the bad text replaced it
    // rather than being ignored.
    authentication.setMethod("Password");
    EXPECT_EQ(authentication.setMethod(c.text), c.expected);
    // Biometrics is seeded because no case expects it, so a matching result proves getMethod wrote
    // the value.
    UserAuthenticationMethod method = UserAuthenticationMethod::Biometrics;
    EXPECT_EQ(authentication.getMethod(&method), Success);
    EXPECT_EQ(method, c.expected);
  }
}

TEST(UserAuthenticationTest, TextsAndClear) {
  UserAuthentication authentication;
  UserAuthenticationMethod method = UserAuthenticationMethod::Password;
  // A fresh object reports Undefined, and a null out pointer is refused with InvalidParameter.
  authentication.getMethod(&method);
  EXPECT_EQ(method, UserAuthenticationMethod::Undefined);
  EXPECT_EQ(authentication.getMethod(nullptr), InvalidParameter);

  authentication.setMethod("Password");
  authentication.setPasswordFieldName("pwdHash");
  authentication.setPasswordHashAlgorithm("SHA-256");
  char buffer[16];
  int size = sizeof buffer;
  EXPECT_EQ(authentication.getPasswordFieldName(buffer, &size), Success);
  EXPECT_STREQ(buffer, "pwdHash");
  // "SHA-256" needs 8 bytes with its terminator, so a size of 7 is refused and size is set to the
  // 8 needed.
  size = 7;
  EXPECT_EQ(authentication.getPasswordHashAlgorithm(buffer, &size), InsufficientBuffer);
  EXPECT_EQ(size, 8);

  authentication.clear();
  authentication.getMethod(&method);
  EXPECT_EQ(method, UserAuthenticationMethod::Undefined);
  EXPECT_STREQ(authentication.getPasswordFieldName(), "");
  EXPECT_STREQ(authentication.getPasswordHashAlgorithm(), "");
}
