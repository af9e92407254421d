/*
 * Checks TavroLibrary's version queries: text through a caller buffer with an in/out size, and
 * numbers through a LibVersion struct, with null arguments refused.
 */
#include "core/TavroLibrary.h"

#include <gtest/gtest.h>

#include "core/TavroError.h"

using namespace korvTavroCpp;

TEST(TavroLibraryTest, VersionText) {
  char buffer[8] = {};
  int size = 6;
  // A size of 6 is one short of "1.52.0" plus its terminator, so the call reports the 7 it needs.
  // On the retry with 7 it succeeds and sets the size to the text length, 6.
  EXPECT_EQ(TavroLibrary::getVersion(buffer, &size), InsufficientBuffer);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(TavroLibrary::getVersion(buffer, &size), Success);
  EXPECT_EQ(size, 6);
  EXPECT_STREQ(buffer, "1.52.0");
  EXPECT_EQ(TavroLibrary::getVersion(buffer, nullptr), InvalidParameter);
  size = 7;
  EXPECT_EQ(TavroLibrary::getVersion(nullptr, &size), InvalidParameter);
}

TEST(TavroLibraryTest, VersionNumbers) {
  LibVersion version{-1, -1, -1};
  EXPECT_EQ(TavroLibrary::getVersionEx(&version), Success);
  EXPECT_EQ(version.major, 1);
  EXPECT_EQ(version.minor, 52);
  EXPECT_EQ(version.build, 0);
  EXPECT_EQ(TavroLibrary::getVersionEx(nullptr), InvalidParameter);
}
