#include "image/PictureReader.h"

#include <gtest/gtest.h>

#include <string>

// KORVTAVRO_READER_LIMITS: four positive integers, or an error that reads no picture; never the
// defaults in place of a value that was set.
TEST(PictureReaderTest, LimitsAreFourPositiveIntegers) {
  struct Case {
    const char* value;
    bool valid;
    korvImageCpp::ReaderLimits limits;
  };
  const Case cases[] = {
      {nullptr, true, {korvImageCpp::defaultReaderMegabytes, korvImageCpp::defaultReaderCpuSeconds,
                       korvImageCpp::defaultReaderWallSeconds, korvImageCpp::defaultReaders, ""}},
      {"1000,20,40,4", true, {1000, 20, 40, 4, ""}},
      {"1,1,1,1", true, {1, 1, 1, 1, ""}},
      {"", false, {}},
      {"640,8,20", false, {}},
      {"640,8,20,8,1", false, {}},
      {"640,8,20,0", false, {}},
      {"640,-8,20,8", false, {}},
      {" 640,8,20,8", false, {}},
      {"640,8,20,8 ", false, {}},
      {"640,8,,8", false, {}},
      {"640,8.5,20,8", false, {}},
      {"0x280,8,20,8", false, {}},
      {"99999999999,8,20,8", false, {}},
      {"640,8,20,1025", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : std::string("\"") + c.value + "\"");
    const korvImageCpp::ReaderLimits limits = korvImageCpp::parseReaderLimits(c.value);
    if (!c.valid) {
      EXPECT_NE(limits.error.find("KORVTAVRO_READER_LIMITS is set but is not four positive integers"),
                std::string::npos)
          << limits.error;
      continue;
    }
    EXPECT_EQ(limits.error, "");
    EXPECT_EQ(limits.megabytes, c.limits.megabytes);
    EXPECT_EQ(limits.cpuSeconds, c.limits.cpuSeconds);
    EXPECT_EQ(limits.wallSeconds, c.limits.wallSeconds);
    EXPECT_EQ(limits.readers, c.limits.readers);
  }
}
