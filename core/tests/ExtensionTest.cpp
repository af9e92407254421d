/*
 * Tests one extension: a name and a type, kept apart from its string key-value pairs. Values are
 * read by the caller-buffer protocol, and add and set differ on keys already present. The tests
 * also cover removal, clear, and keys listed in ascending order or appended to a caller's string
 * array. The fillBiometric helper builds the same three-key extension for each test.
 */
#include "core/Extension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvTavroCpp;

namespace {

// The portrait extension as a manifest fills it, keys added out of order.
void fillBiometric(Extension& e) {
  e.setName("Biometric");
  e.setType(FieldExtensionType::Biometric);
  e.add("Type", "Face");
  e.add("Format", "JPEG");
  e.add("BiometricType", "FacialFeatures");
}

}  // namespace

TEST(Extension, NewExtensionIsEmpty) {
  Extension e;
  FieldExtensionType type = FieldExtensionType::Image;
  EXPECT_EQ(e.getExtensionType(&type), Success);
  EXPECT_EQ(type, FieldExtensionType::None);
  EXPECT_STREQ(e.getName(), "");
  EXPECT_EQ(e.getCount(), 0);
  EXPECT_EQ(e.getExtensionType(nullptr), InvalidParameter);
  EXPECT_EQ(e.getCount(nullptr), InvalidParameter);
}

TEST(Extension, NameAndType) {
  Extension e;
  fillBiometric(e);
  EXPECT_EQ(e.setName(static_cast<const char*>(nullptr)), InvalidParameter);
  EXPECT_TRUE(e.checkName("Biometric"));
  EXPECT_FALSE(e.checkName("biometric"));
  EXPECT_FALSE(e.checkName(nullptr));
  char buffer[16];
  int size = 9;
  // "Biometric" needs 10 bytes with its terminator, so size 9 is refused and corrected to 10.
  EXPECT_EQ(e.getName(buffer, &size), InsufficientBuffer);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(e.getName(buffer, &size), Success);
  EXPECT_EQ(std::string(buffer), "Biometric");
  FieldExtensionType type{};
  e.getExtensionType(&type);
  EXPECT_EQ(type, FieldExtensionType::Biometric);
}

// Value look-ups by the caller-buffer protocol; rejected ones leave size alone.
TEST(Extension, GetValue) {
  Extension e;
  fillBiometric(e);
  struct Case {
    const char* key;
    bool withBuffer;
    int givenSize;
    int result;
    int sizeAfter;
  };
  // For "Format", whose value is "JPEG": a null buffer with size 0 returns -1 and size 5. A buffer
  // with size 5 succeeds and leaves size 4. A null buffer with size 5 returns -8002 but still sets
  // size to 4. Unknown, wrong-case and null keys return -8002 and leave size at 7.
  const Case cases[] = {
      {"Format", false, 0, -1, 5},   {"Format", true, 5, 0, 4},      {"Format", false, 5, -8002, 4},
      {"Absent", true, 7, -8002, 7}, {"format", true, 7, -8002, 7}, {nullptr, true, 7, -8002, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key ? c.key : "null");
    char buffer[16] = "";
    int size = c.givenSize;
    EXPECT_EQ(e.get(c.key, c.withBuffer ? buffer : nullptr, &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    if (c.result == Success) EXPECT_EQ(std::string(buffer), "JPEG");
  }
  char buffer[8];
  EXPECT_EQ(e.get("Format", buffer, nullptr), InvalidParameter);
  EXPECT_STREQ(e.get("Format"), "JPEG");
  EXPECT_EQ(e.get("Absent"), nullptr);
  EXPECT_EQ(e.get(nullptr), nullptr);
}

TEST(Extension, AddSetRemove) {
  Extension e;
  fillBiometric(e);
  // add refuses a key already present and keeps the old value. set overwrites an existing value or
  // inserts a new key such as Quality.
  EXPECT_EQ(e.add("Format", "PNG"), InvalidParameter);
  EXPECT_STREQ(e.get("Format"), "JPEG");
  EXPECT_EQ(e.add(std::string("Format"), std::string("PNG")), InvalidParameter);
  EXPECT_EQ(e.add(nullptr, "x"), InvalidParameter);
  EXPECT_EQ(e.add("x", nullptr), InvalidParameter);
  EXPECT_EQ(e.set("Format", "PNG"), Success);
  EXPECT_STREQ(e.get("Format"), "PNG");
  EXPECT_EQ(e.set("Quality", "high"), Success);
  EXPECT_EQ(e.set(nullptr, "x"), InvalidParameter);
  // The three filled keys plus Quality make 4.
  EXPECT_EQ(e.getCount(), 4);

  for (const char* key : {"Absent", static_cast<const char*>(nullptr)}) EXPECT_EQ(e.remove(key), InvalidParameter);
  // Removing every key empties the pairs but keeps the name and the Biometric type.
  for (const char* key : {"Type", "Format", "BiometricType", "Quality"}) EXPECT_EQ(e.remove(key), Success);
  EXPECT_EQ(e.getCount(), 0);
  EXPECT_TRUE(e.checkName("Biometric"));
  FieldExtensionType type{};
  e.getExtensionType(&type);
  EXPECT_EQ(type, FieldExtensionType::Biometric);

  fillBiometric(e);
  // clear drops the pairs but keeps the name.
  e.clear();
  EXPECT_EQ(e.getCount(), 0);
  EXPECT_TRUE(e.checkName("Biometric"));
}

TEST(Extension, KeysInAscendingOrder) {
  Extension e;
  fillBiometric(e);
  // Keys are sorted ascending, not in the order fillBiometric added them.
  const std::vector<std::string> expected{"BiometricType", "Format", "Type"};
  EXPECT_EQ(e.getKeys(), expected);

  bool found = false;
  EXPECT_EQ(e.containsKey("Type", &found), Success);
  EXPECT_TRUE(found);
  EXPECT_EQ(e.containsKey("type", &found), Success);
  EXPECT_FALSE(found);
  EXPECT_EQ(e.containsKey(nullptr, &found), InvalidParameter);
  EXPECT_EQ(e.containsKey("Type", nullptr), InvalidParameter);
  // The single-argument form answers false for a null key instead of returning a status.
  EXPECT_FALSE(e.containsKey(nullptr));

  // Appended to what the caller's array holds already.
  korvTavroStringArray* keys = nullptr;
  StringArray::initialize(&keys);
  EXPECT_EQ(e.getKeys(nullptr), InvalidParameter);
  StringArray::checkHandle(keys);
  // The string already in the array stays at index 0. The three sorted keys follow, so index 1
  // holds "BiometricType".
  StringArray::getObject(keys)->add("earlier");
  ASSERT_EQ(e.getKeys(keys), Success);
  StringArray* array = StringArray::getObject(keys);
  ASSERT_EQ(array->getCount(), 4);
  char buffer[32];
  int size = sizeof buffer;
  ASSERT_EQ(array->get(1, buffer, &size), Success);
  EXPECT_EQ(std::string(buffer), "BiometricType");
  StringArray::dispose(&keys);
}
