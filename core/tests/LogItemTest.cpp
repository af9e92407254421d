/*
 * Tests LogItem: constructors stamp a millisecond time and keep the type, message and code given;
 * getters reject null outputs; getMessage follows the size-then-copy text protocol; copyFrom takes
 * every value from an Iso22376 item; and code and type names fall back to an empty text or
 * Undefined.
 */
#include "core/LogItem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace korvTavroCpp;

TEST(LogItemTest, ConstructorsStampTheTimeAndKeepTheirValues) {
  using namespace std::chrono;
  // Milliseconds since the epoch, read before construction, so the item's stamp must be at least
  // this.
  const long long before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  LogItem item(LogItemType::Error, "Header too short.", DecodingFailed);
  // Given a number, the constructor reserves that much message space and leaves the message empty.
  LogItem reserved(LogItemType::Warning, 64, Success);

  long long stamp = 0;
  EXPECT_EQ(item.getTimestamp(&stamp), Success);
  EXPECT_GE(stamp, before);
  LogItemType type = LogItemType::Undefined;
  EXPECT_EQ(item.getItemType(&type), Success);
  EXPECT_EQ(type, LogItemType::Error);
  TavroError code = Success;
  EXPECT_EQ(item.getErrorCode(&code), Success);
  EXPECT_EQ(code, DecodingFailed);
  EXPECT_STREQ(item.getMessage(), "Header too short.");
  EXPECT_STREQ(reserved.getMessage(), "");
  EXPECT_GE(reserved.message.capacity(), 64u);

  EXPECT_EQ(item.getTimestamp(nullptr), InvalidParameter);
  EXPECT_EQ(item.getItemType(nullptr), InvalidParameter);
  EXPECT_EQ(item.getErrorCode(nullptr), InvalidParameter);

  // A default item has type Undefined and code Success.
  LogItem empty;
  empty.getItemType(&type);
  empty.getErrorCode(&code);
  EXPECT_EQ(type, LogItemType::Undefined);
  EXPECT_EQ(code, Success);
}

TEST(LogItemTest, MessageByTheTextProtocol) {
  LogItem item(LogItemType::Information, "abc", Success);
  char buffer[8];
  int size = 3;
  // A size of 3 cannot hold "abc" and its terminator, so the needed 4 is written back.
  EXPECT_EQ(item.getMessage(buffer, &size), InsufficientBuffer);
  EXPECT_EQ(size, 4);
  // A null buffer is rejected and size is left as it was.
  EXPECT_EQ(item.getMessage(nullptr, &size), InvalidParameter);
  EXPECT_EQ(size, 3);
  size = 4;
  EXPECT_EQ(item.getMessage(buffer, &size), Success);
  // On success, size becomes the length without the terminator.
  EXPECT_EQ(size, 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(item.getMessage(buffer, nullptr), InvalidParameter);
}

TEST(LogItemTest, CopyFromTakesEveryValue) {
  Iso22376::LogItem source(Iso22376::LogWarning, "late", ResourceNotFound);
  source.time = 1234;
  LogItem item;
  EXPECT_EQ(item.copyFrom(&source), Success);
  EXPECT_EQ(item.time, 1234);
  EXPECT_EQ(item.message, "late");
  EXPECT_EQ(item.type, Iso22376::LogWarning);
  EXPECT_EQ(item.code, ResourceNotFound);
  // A null source changes nothing.
  EXPECT_EQ(item.copyFrom(nullptr), InvalidParameter);
  EXPECT_EQ(item.message, "late");
}

TEST(LogItemTest, CodeMessageAndTypeNamesNeverNull) {
  EXPECT_STREQ(LogItem(LogItemType::Error, "", InvalidParameter).errorCodeStr(),
               "Tavro Error: The parameter is invalid.");
  // A code without a known text gives an empty string rather than null.
  EXPECT_STREQ(LogItem(LogItemType::Error, "", static_cast<TavroError>(12345)).errorCodeStr(), "");

  EXPECT_STREQ(logItemTypeName(4), "Debug");
  // Values outside the named range, here 5 and -1, give Undefined.
  EXPECT_STREQ(logItemTypeName(5), "Undefined");
  EXPECT_STREQ(logItemTypeName(-1), "Undefined");
}
