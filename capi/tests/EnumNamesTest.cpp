/*
 * Checks the four lookups that turn an enum value into its name. Each value from 0 up to the
 * table's size must give the listed name. Values outside the table, below zero, at or past the
 * count, and a large negative number, must give null rather than a neighbouring entry.
 */
#include "capi/EnumNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EnumNamesTest, EveryValueHasItsNameAndTheValuesBesideTheTableHaveNone) {
  struct Case {
    const char* table;
    const char* (*lookUp)(int);
    // The position in this list is the enum value, so the lookup of i must give names[i].
    std::vector<std::string> names;  // in value order from 0
  };
  const Case cases[] = {
      {"ResourceType",
       korvTavroCpp::GetResourceTypeString,
       {"Undefined", "Manifest", "Certificate", "Tsl", "Crl", "Lotl", "P7S"}},
      {"UserAuthenticationMethod",
       korvTavroCpp::GetUserAuthenticationMethodString,
       {"Undefined", "Password", "Biometrics"}},
      {"VisibilityCondition",
       korvTavroCpp::GetVisibilityConditionString,
       {"Always", "SignatureValidated", "NotExpired", "UserAuthenticated", "Never"}},
      {"FieldExtensionType",
       korvTavroCpp::GetFieldExtensionTypeString,
       {"None", "Unknown", "Image", "Portrait", "Biometric", "Compression", "Encryption"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const int count = static_cast<int>(c.names.size());
    for (int value = 0; value < count; ++value) {
      const char* name = c.lookUp(value);
      ASSERT_NE(nullptr, name) << value;
      EXPECT_EQ(c.names[value], name) << value;
    }
    for (int outside : {-1, count, count + 1, -8001}) EXPECT_EQ(nullptr, c.lookUp(outside)) << outside;
  }
}

}  // namespace
