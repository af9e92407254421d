/*
 * Tests the wrappers that shape each exported C function. methodShape checks the opaque handle,
 * runs the method on its object and turns any exception into a status: bad_alloc becomes
 * MemoryError, and anything else, even a thrown int, becomes InternalError. For a seal it also
 * logs a message that begins with the export's name. freeShape, nameShape, initializeShape,
 * disposeShape and checkHandleShape are tried on their own kinds of export. Handles reach them as
 * forward-declared structs through reinterpret_cast, the way a C caller holds them.
 */
#include "capi/api/ExportShapes.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "capi/DecryptionArgs.h"
#include "core/DateTime.h"
#include "core/Tavro.h"

namespace {

using korvTavroCpp::DateTime;
using korvTavroCpp::Tavro;

// The C side sees handles only as opaque pointers.
struct OpaqueSeal;
struct OpaqueDate;
struct OpaqueDecryption;

// True when some log item matches both the status code and the exact message text.
bool sealLogHas(Tavro& seal, int code, const std::string& message) {
  for (const auto& item : seal.getLog()->items) {
    if (item.code == code && item.message == message) return true;
  }
  return false;
}

TEST(ExportShapesTest, NoExceptionLeavesAnExportAndTheSealLogsWhy) {
  korvTavroCpp::korvTavro* record = nullptr;
  ASSERT_EQ(0, Tavro::initialize(&record));
  auto* handle = reinterpret_cast<OpaqueSeal*>(record);

  struct Case {
    const char* name;
    void (*thrower)();
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, korvTavroCpp::MemoryError,
       "korvTavro_Test: out of memory."},
      {"any other exception", [] { throw std::runtime_error("boom"); }, korvTavroCpp::InternalError,
       "korvTavro_Test: unexpected internal error."},
      {"not even an exception class", [] { throw 7; }, korvTavroCpp::InternalError,
       "korvTavro_Test: unexpected internal error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda's return after the throw is never reached; it only gives the method the int
    // result methodShape expects.
    const int status = korvTavroCapi::methodShape<Tavro>("korvTavro_Test", handle, [&](Tavro&) -> int {
      c.thrower();
      return 0;
    });
    EXPECT_EQ(c.status, status);
    EXPECT_TRUE(sealLogHas(*record->object, c.status, c.message));
  }
  Tavro::dispose(&record);
}

// A DateTime has no log, so only the status is checked. nameShape has no status to return, so an
// exception there comes back as a null name.
TEST(ExportShapesTest, ObjectsWithoutALogOnlyAnswerTheStatus) {
  korvTavroCpp::korvTavroDateTime* record = nullptr;
  ASSERT_EQ(0, DateTime::initialize(&record));
  auto* handle = reinterpret_cast<OpaqueDate*>(record);
  EXPECT_EQ(korvTavroCpp::MemoryError, korvTavroCapi::methodShape<DateTime>("korvTavroDateTime_Test", handle,
                                                                            [](DateTime&) -> int { throw std::bad_alloc(); }));
  EXPECT_EQ(korvTavroCpp::InternalError,
            korvTavroCapi::freeShape("korvTavro_Test", []() -> int { throw std::logic_error("x"); }));
  EXPECT_EQ(nullptr, korvTavroCapi::nameShape([]() -> const char* { throw std::bad_alloc(); }));
  DateTime::dispose(&record);
}

// A null handle answers InvalidHandle before the method is called, so called stays false.
TEST(ExportShapesTest, TheHandleIsCheckedBeforeTheMethodRuns) {
  bool called = false;
  auto call = [&](auto&) {
    called = true;
    return 0;
  };
  EXPECT_EQ(korvTavroCpp::InvalidHandle,
            korvTavroCapi::methodShape<Tavro>("korvTavro_Test", static_cast<OpaqueSeal*>(nullptr), call));
  EXPECT_FALSE(called);

  // An empty handle is filled on first use, except for decryption arguments.
  korvTavroCpp::korvTavroDateTime* date = nullptr;
  ASSERT_EQ(0, korvTavroCapi::initializeShape<DateTime>("korvTavroDateTime_Initialize",
                                                        reinterpret_cast<OpaqueDate**>(&date)));
  EXPECT_EQ(0, korvTavroCapi::methodShape<DateTime>("korvTavroDateTime_Test", reinterpret_cast<OpaqueDate*>(date), call));
  EXPECT_TRUE(called);
  EXPECT_NE(nullptr, date->object);
  // disposeShape frees the object and nulls the caller's pointer.
  EXPECT_EQ(0, korvTavroCapi::disposeShape<DateTime>("korvTavroDateTime_Dispose", reinterpret_cast<OpaqueDate**>(&date)));
  EXPECT_EQ(nullptr, date);

  called = false;
  korvTavroCpp::korvTavroDecryptionArgs* decryption = nullptr;
  ASSERT_EQ(0, korvTavroCpp::DecryptionArgs::initialize(&decryption));
  auto* opaque = reinterpret_cast<OpaqueDecryption*>(decryption);
  EXPECT_EQ(korvTavroCpp::InvalidHandle,
            korvTavroCapi::checkHandleShape<korvTavroCpp::DecryptionArgs>("korvTavroDecryptionArgs_CheckHandle", opaque));
  EXPECT_EQ(korvTavroCpp::InvalidHandle,
            korvTavroCapi::methodShape<korvTavroCpp::DecryptionArgs>("korvTavroDecryptionArgs_Test", opaque, call));
  EXPECT_FALSE(called);
  korvTavroCpp::DecryptionArgs::dispose(&decryption);
}

}  // namespace
