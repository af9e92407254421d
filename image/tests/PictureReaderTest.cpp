/*
 * Checks how the reader's limits are read from the KORVTAVRO_READER_LIMITS value and then lowered
 * by the caller's own host limits. Each test walks a table of cases under SCOPED_TRACE, so a
 * failing row names itself. The second test passes parseReaderLimits's result straight into
 * withinHostLimits, the order the two calls take here.
 */
#include "image/PictureReader.h"

#include <gtest/gtest.h>

#include <string>

// KORVTAVRO_READER_LIMITS: four positive integers, or an error that reads no picture; never the
// defaults in place of a value that was set.
TEST(PictureReaderTest, LimitsAreFourPositiveIntegers) {
  // One value and what it must parse to; limits is compared only when valid is true.
  struct Case {
    const char* value;
    bool valid;
    korvImageCpp::ReaderLimits limits;
  };
  // The null row stands for an unset variable and expects the defaults. The invalid rows cover
  // empty, too few or too many fields, zero, negative, surrounding blanks, an empty field, a
  // decimal, hex, a megabyte count too large, and 1025 readers.
  const Case cases[] = {
      {nullptr, true, {korvImageCpp::defaultReaderMegabytes, korvImageCpp::defaultReaderCpuSeconds,
                       korvImageCpp::defaultReaderWallSeconds, korvImageCpp::defaultReaders, "", {}, {}, 0}},
      {"1000,20,40,4", true, {1000, 20, 40, 4, "", {}, {}, 0}},
      {"1,1,1,1", true, {1, 1, 1, 1, "", {}, {}, 0}},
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
    // A null value is traced as "(unset)" because building a std::string from a null pointer is
    // undefined.
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : std::string("\"") + c.value + "\"");
    const korvImageCpp::ReaderLimits limits = korvImageCpp::parseReaderLimits(c.value);
    // An invalid value is judged only by its error text; its numeric fields are not compared.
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

// The caller's own limits lower the ceilings where they are lower, and name themselves; a CPU
// time limit keeps a second for the reader's own start and is kept for replacing readers.
TEST(PictureReaderTest, TheCallersLimitsLowerTheCeilings) {
  // hostCpuSeconds is the caller's CPU limit as kept for replacing readers; cpuBound and
  // memoryBound name the limit that lowered the ceiling, or stay empty.
  struct Case {
    const char* name;
    korvImageCpp::HostLimits host;
    int64_t megabytes;
    const char* memoryBound;
    int cpuSeconds;
    const char* cpuBound;
    int64_t hostCpuSeconds;
  };
  // Host limits are in bytes, so a MiB constant turns them into the megabyte ceilings they are
  // held against.
  const uint64_t mib = 1 << 20;
  // Worked rows: 500 MiB plus 5 bytes gives 500, rounded down; 300 MiB of address space under 500
  // MiB of data gives 300; a CPU limit of 7 keeps the ceiling at 6, one of 6 lowers it to 5, and
  // one of 1 stays 1.
  const Case cases[] = {
      {"none", {}, 560, "", 6, "", 0},
      {"data above", {600 * mib, 0, 0}, 560, "", 6, "", 0},
      {"data below", {500 * mib + 5, 0, 0}, 500, "the program's data limit", 6, "", 0},
      {"address space below data", {500 * mib, 300 * mib, 0}, 300, "the program's address space limit", 6, "", 0},
      {"data below address space", {200 * mib, 300 * mib, 0}, 200, "the program's data limit", 6, "", 0},
      {"CPU far above", {0, 0, 100}, 560, "", 6, "", 100},
      {"CPU a second above", {0, 0, 7}, 560, "", 6, "", 7},
      {"CPU at the ceiling", {0, 0, 6}, 560, "", 5, "the program's CPU time limit is 6 s", 6},
      {"CPU of one second", {0, 0, 1}, 560, "", 1, "the program's CPU time limit is 1 s", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from the same ceilings: 560 MB, 6 s of CPU, 20 s of wall time and 8
    // readers.
    const korvImageCpp::ReaderLimits limits =
        korvImageCpp::withinHostLimits(korvImageCpp::parseReaderLimits("560,6,20,8"), c.host);
    EXPECT_EQ(limits.megabytes, c.megabytes);
    EXPECT_EQ(limits.memoryBound, c.memoryBound);
    EXPECT_EQ(limits.cpuSeconds, c.cpuSeconds);
    EXPECT_EQ(limits.cpuBound, c.cpuBound);
    EXPECT_EQ(limits.hostCpuSeconds, c.hostCpuSeconds);
    // No host limit here lowers the wall time.
    EXPECT_EQ(limits.wallSeconds, 20);
  }
}
