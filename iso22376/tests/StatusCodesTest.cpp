#include "iso22376/StatusCodes.h"

#include <gtest/gtest.h>

#include <set>

// Every code appears once in the table, so no two names can share a number.
TEST(StatusCodes, CodesAreUniqueAndInRange) {
  std::set<int> seen;
#define KORV_CHECK_ROW(code, name, message) \
  EXPECT_TRUE(seen.insert(code).second) << #name; \
  EXPECT_TRUE(code == 0 || code == -1 || code == -2 || (code <= -8000 && code >= -8999)) << #name;
  KORV_TAVRO_ERROR_TABLE(KORV_CHECK_ROW)
#undef KORV_CHECK_ROW
  EXPECT_EQ(Iso22376::Status::DecodingFailed, -8014);
  EXPECT_EQ(Iso22376::Status::DuplicateManifestField, -8034);
}
