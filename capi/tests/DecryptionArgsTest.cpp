/*
 * Tests the C API's decryption argument object. An initialized handle holds nothing until
 * createObject fills it with an object bound to a caller's output vector. The tests cover how the
 * output, field name and input bytes are handed out, and the key and value parameter list. Most
 * tests share a fixture whose args_ writes straight into output_, so each setOutputData can be
 * checked on the vector itself. Every buffer getter follows one rule: a size too small answers
 * InsufficientBuffer and writes back the size needed, and a second call with that size succeeds.
 */
#include "capi/DecryptionArgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvTavroCpp::DecryptionArgs;
using korvTavroCpp::InsufficientBuffer;
using korvTavroCpp::InvalidHandle;
using korvTavroCpp::InvalidParameter;
using korvTavroCpp::StringArray;
using korvTavroCpp::Success;
using Bytes = std::vector<unsigned char>;

// initialize leaves the handle empty, and checking it twice shows the check never fills it.
// getObject gives null, yet dispose still succeeds and nulls the caller's pointer.
TEST(DecryptionArgsHandleTest, AnEmptyHandleStaysEmptyAndInvalid) {
  korvTavroCpp::korvTavroDecryptionArgs* handle = nullptr;
  ASSERT_EQ(Success, DecryptionArgs::initialize(&handle));
  EXPECT_EQ(InvalidHandle, DecryptionArgs::checkHandle(handle));
  EXPECT_EQ(InvalidHandle, DecryptionArgs::checkHandle(handle));
  EXPECT_EQ(nullptr, DecryptionArgs::getObject(handle));
  EXPECT_EQ(InvalidHandle, DecryptionArgs::checkHandle(nullptr));
  EXPECT_EQ(Success, DecryptionArgs::dispose(&handle));
  EXPECT_EQ(nullptr, handle);
}

// The first createObject binds the object to the vector it is given. A second call on a filled
// handle answers Success but keeps the first object, which is why the byte written through args
// lands in first while second stays empty.
TEST(DecryptionArgsHandleTest, CreateObjectFillsOnlyAnEmptyHandle) {
  Bytes first, second;
  korvTavroCpp::korvTavroDecryptionArgs* handle = nullptr;
  ASSERT_EQ(Success, DecryptionArgs::initialize(&handle));
  EXPECT_EQ(InvalidHandle, DecryptionArgs::createObject(nullptr, &first));
  ASSERT_EQ(Success, DecryptionArgs::createObject(handle, &first));
  DecryptionArgs* args = DecryptionArgs::getObject(handle);
  ASSERT_NE(nullptr, args);
  EXPECT_EQ(Success, DecryptionArgs::checkHandle(handle));
  EXPECT_EQ(Success, DecryptionArgs::createObject(handle, &second));
  EXPECT_EQ(args, DecryptionArgs::getObject(handle));
  const unsigned char byte = 7;
  EXPECT_EQ(Success, args->setOutputData(&byte, 1));
  EXPECT_EQ(Bytes{7}, first);
  EXPECT_TRUE(second.empty());
  // The object goes with its handle; the output vector stays its creator's.
  DecryptionArgs::dispose(&handle);
  EXPECT_EQ(Bytes{7}, first);
}

// output_ is declared before args_ so it is built first; args_ takes its address at construction,
// and reversing the two members would hand it an unconstructed vector.
class DecryptionArgsTest : public ::testing::Test {
 protected:
  Bytes output_;
  DecryptionArgs args_{&output_};
};

// A null source only resizes the output. Growing pads with zeros and shrinking keeps the front:
// {1..6} cut to 3 gives {1,2,3}, then grown to 5 gives {1,2,3,0,0}. A negative size is refused and
// leaves the bytes as they were.
TEST_F(DecryptionArgsTest, OutputDataIsResizedAndCopied) {
  EXPECT_EQ(Success, args_.setOutputData(nullptr, 4));
  EXPECT_EQ(Bytes(4, 0), output_);
  int size = 2;
  unsigned char buffer[8] = {};
  // A buffer of 2 cannot take the 4 bytes held, so nothing is copied and size is set to the 4
  // needed.
  EXPECT_EQ(InsufficientBuffer, args_.getOutputData(buffer, &size));
  EXPECT_EQ(4, size);

  const Bytes data = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Success, args_.setOutputData(data.data(), 6));
  EXPECT_EQ(Success, args_.setOutputData(nullptr, 3));  // cut, keeping what it had
  EXPECT_EQ((Bytes{1, 2, 3}), output_);
  EXPECT_EQ(Success, args_.setOutputData(nullptr, 5));  // padded with zeros
  EXPECT_EQ((Bytes{1, 2, 3, 0, 0}), output_);
  EXPECT_EQ(InvalidParameter, args_.setOutputData(data.data(), -1));
  EXPECT_EQ((Bytes{1, 2, 3, 0, 0}), output_);

  // Bytes taken from the output itself.
  int count = 0;
  // own points into output_ itself. Setting from own + 1 with length 2 therefore copies from bytes
  // the call replaces, and the result must still be {2,3}.
  const unsigned char* own = args_.getOutputData(&count);
  EXPECT_EQ(5, count);
  EXPECT_EQ(Success, args_.setOutputData(own + 1, 2));
  EXPECT_EQ((Bytes{2, 3}), output_);

  size = 8;
  EXPECT_EQ(Success, args_.getOutputData(buffer, &size));
  EXPECT_EQ(2, size);
  EXPECT_EQ((Bytes{2, 3}), Bytes(buffer, buffer + 2));
  size = 8;
  // A null buffer or null size is refused when there is something to copy. With an empty output
  // and size 0, a null buffer succeeds and size stays 0.
  EXPECT_EQ(InvalidParameter, args_.getOutputData(nullptr, &size));
  EXPECT_EQ(InvalidParameter, args_.getOutputData(buffer, nullptr));
  EXPECT_EQ(Success, args_.setOutputData(nullptr, 0));
  size = 0;
  EXPECT_EQ(Success, args_.getOutputData(nullptr, &size));
  EXPECT_EQ(0, size);
}

// Without an output vector the reads report zero bytes, even with size preset to 5 or -1. Every
// write is refused, even one of zero length.
TEST(DecryptionArgsWithoutOutputTest, ANullOutputReadsAsEmptyAndRefusesWrites) {
  DecryptionArgs args(nullptr);
  int size = 5;
  EXPECT_EQ(Success, args.getOutputData(nullptr, &size));
  EXPECT_EQ(0, size);
  size = -1;
  args.getOutputData(&size);
  EXPECT_EQ(0, size);
  const unsigned char byte = 1;
  EXPECT_EQ(InvalidParameter, args.setOutputData(&byte, 1));
  EXPECT_EQ(InvalidParameter, args.setOutputData(nullptr, 0));
}

// Text sizes count the terminating NUL: an empty name needs 1 and "portrait" needs 9. Given 8, the
// call answers InsufficientBuffer with 9. On success size is set to 8, the length without the NUL.
TEST_F(DecryptionArgsTest, FieldNameAndInputDataAreHandedOut) {
  char text[16] = {};
  int size = 0;
  EXPECT_EQ(InsufficientBuffer, args_.getFieldName(text, &size));
  EXPECT_EQ(1, size);
  args_.setFieldName("portrait");
  size = 8;
  EXPECT_EQ(InsufficientBuffer, args_.getFieldName(text, &size));
  EXPECT_EQ(9, size);
  EXPECT_EQ(Success, args_.getFieldName(text, &size));
  EXPECT_EQ(8, size);
  EXPECT_STREQ("portrait", text);
  EXPECT_EQ("portrait", args_.getFieldName());

  // Input bytes are kept apart from the output. A negative length is refused, the size rule
  // matches the output's, and setting input leaves output_ empty.
  const Bytes encrypted = {0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(InvalidParameter, args_.setInputData(encrypted.data(), -4));
  EXPECT_EQ(Success, args_.setInputData(encrypted.data(), 4));
  unsigned char buffer[4] = {};
  size = 3;
  EXPECT_EQ(InsufficientBuffer, args_.getInputData(buffer, &size));
  EXPECT_EQ(4, size);
  EXPECT_EQ(Success, args_.getInputData(buffer, &size));
  EXPECT_EQ(encrypted, Bytes(buffer, buffer + 4));
  int count = 0;
  const unsigned char* data = args_.getInputData(&count);
  EXPECT_EQ(encrypted, Bytes(data, data + count));
  EXPECT_TRUE(output_.empty());
}

// add refuses a key already present, while set inserts or overwrites. Null keys or values are
// refused, and get answers an empty string for a null or absent key. remove refuses an absent key.
// setValues replaces the whole list, so only k remains.
TEST_F(DecryptionArgsTest, ParametersAreAddedSetAndRemoved) {
  EXPECT_EQ(Success, args_.add("b", "2"));
  EXPECT_EQ(Success, args_.add("a", "1"));
  EXPECT_EQ(InvalidParameter, args_.add("b", "other"));
  EXPECT_EQ("2", args_.get("b"));
  EXPECT_EQ(Success, args_.set("b", "3"));
  EXPECT_EQ("3", args_.get("b"));
  EXPECT_EQ(Success, args_.set("c", "4"));
  const char* const none = nullptr;
  EXPECT_EQ(InvalidParameter, args_.add(none, "x"));
  EXPECT_EQ(InvalidParameter, args_.add("x", none));
  EXPECT_EQ(InvalidParameter, args_.set(none, "x"));
  EXPECT_EQ(InvalidParameter, args_.set("x", none));
  EXPECT_EQ(InvalidParameter, args_.remove(none));
  EXPECT_FALSE(args_.containsKey(none));
  EXPECT_EQ("", args_.get(none));
  EXPECT_EQ("", args_.get("absent"));
  int count = 0;
  EXPECT_EQ(Success, args_.getCount(&count));
  EXPECT_EQ(3, count);
  EXPECT_EQ(InvalidParameter, args_.getCount(nullptr));

  bool found = false;
  EXPECT_EQ(Success, args_.containsKey("a", &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(Success, args_.containsKey("z", &found));
  EXPECT_FALSE(found);
  EXPECT_EQ(InvalidParameter, args_.containsKey(nullptr, &found));
  EXPECT_EQ(InvalidParameter, args_.containsKey("a", nullptr));

  EXPECT_EQ(Success, args_.remove("a"));
  EXPECT_EQ(InvalidParameter, args_.remove("a"));
  EXPECT_EQ((std::vector<std::string>{"b", "c"}), args_.getKeys());
  EXPECT_EQ(Success, args_.setValues({{"k", "v"}}));
  EXPECT_EQ(std::vector<std::string>{"k"}, args_.getKeys());
  EXPECT_EQ(Success, args_.clear());
  EXPECT_TRUE(args_.getKeys().empty());
}

// An absent key, a null key and a null size all answer InvalidParameter rather than
// InsufficientBuffer. "value" needs 6 with its NUL, so size 5 gets InsufficientBuffer and 6; the
// retry succeeds and sets size to 5.
TEST_F(DecryptionArgsTest, ValuesAreHandedOutByTheTextRule) {
  ASSERT_EQ(Success, args_.add("key", "value"));
  char text[8] = {};
  int size = 0;
  struct Case {
    const char* name;
    const char* key;
    int* size;
  };
  const Case rejected[] = {
      {"absent key", "nope", &size},
      {"null key", nullptr, &size},
      {"null size", "key", nullptr},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.name);
    size = 8;
    EXPECT_EQ(InvalidParameter, args_.get(c.key, text, c.size));
  }
  size = 5;
  EXPECT_EQ(InsufficientBuffer, args_.get("key", text, &size));
  EXPECT_EQ(6, size);
  EXPECT_EQ(Success, args_.get("key", text, &size));
  EXPECT_EQ(5, size);
  EXPECT_STREQ("value", text);
  size = 8;
  EXPECT_EQ(InvalidParameter, args_.get("key", nullptr, &size));
}

// getKeys fills an empty handle with a new array, and appends to one already filled, after its
// entries. Keys come in byte order: 'Z' sorts before lowercase, and the 0xC3 lead byte of the last
// key sorts after every ASCII byte.
TEST_F(DecryptionArgsTest, KeysAreAppendedInAscendingByteOrder) {
  ASSERT_EQ(Success, args_.add("beta", "1"));
  ASSERT_EQ(Success, args_.add("Zeta", "2"));
  ASSERT_EQ(Success, args_.add("\xC3\xA9t\xC3\xA9", "3"));  // above every ASCII byte
  ASSERT_EQ(Success, args_.add("alpha", "4"));

  korvTavroCpp::korvTavroStringArray* list = nullptr;
  ASSERT_EQ(Success, StringArray::initialize(&list));
  EXPECT_EQ(InvalidParameter, args_.getKeys(nullptr));
  ASSERT_EQ(Success, args_.getKeys(list));  // created in the empty handle
  ASSERT_EQ(4, StringArray::getObject(list)->getCount());
  ASSERT_EQ(Success, StringArray::getObject(list)->resize(0));
  StringArray::getObject(list)->add("first");
  StringArray::getObject(list)->add("second");
  ASSERT_EQ(Success, args_.getKeys(list));

  const std::vector<std::string> expected = {"first", "second", "Zeta", "alpha", "beta", "\xC3\xA9t\xC3\xA9"};
  StringArray* array = StringArray::getObject(list);
  ASSERT_EQ(static_cast<int>(expected.size()), array->getCount());
  for (int i = 0; i < array->getCount(); ++i) {
    char text[16] = {};
    int size = sizeof text;
    ASSERT_EQ(Success, array->get(i, text, &size));
    EXPECT_EQ(expected[i], text) << i;
  }
  StringArray::dispose(&list);
}

}  // namespace
