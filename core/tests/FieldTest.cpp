/*
 * Tests Field through its getters: which field types each getter accepts, how null outputs and
 * short buffers are reported, and how outputs held in handles are replaced. Array getters read
 * either stored values or child fields, and the date getters apply a time-zone offset set on the
 * parent. Later tests cover localized labels and values, and extension and biometric searches over
 * objects and object arrays. The last test covers reference counting that keeps a held child alive
 * after its parent is cleared or released.
 */
#include "core/Field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/tests/FieldHandles.h"

using namespace korvTavroCpp;
using IsoType = Iso22376::FieldType;

namespace {

// Builds a field of the given type that every getter can reach; an Object gets the key "k", so get
// and containsKey have a member to find.
OwnedField makeField(IsoType type) {
  auto* field = new Field("f", type);
  if (type == Iso22376::FieldObject) field->add("k", 1);
  // Every array gets one element, so that index 0 exists.
  if (type >= Iso22376::FieldIntegerArray) field->createAndAddField("f", Iso22376::FieldUnknown);
  return OwnedField(field);
}

// Reads a localized text through the given member getter into a zeroed 64-byte buffer and expects
// status 0; the zeroing keeps the returned string terminated.
std::string textOf(Field& field, int (Field::*getter)(const char*, char*, int*) const, const char* language) {
  char buffer[64] = {};
  int size = sizeof buffer;
  EXPECT_EQ((field.*getter)(language, buffer, &size), 0);
  return buffer;
}

}  // namespace

// Each getter against every field type: the accepted types get past the type
// check; every other type gives -8002 and leaves the output as it was.
TEST(FieldTest, GetterAcceptsOnlyItsTypes) {
  using F = Iso22376::FieldType;
  // Runs the getter on the field; reports its status and whether the output changed.
  using Probe = std::function<int(Field&, bool& touched)>;
  // scalar starts the output at a sentinel and marks it touched when the getter changed it; each
  // case picks a sentinel that differs from zero and false.
  auto scalar = [](auto call, auto sentinel) {
    return Probe([call, sentinel](Field& f, bool& touched) {
      auto out = sentinel;
      int status = call(f, &out);
      touched = !(out == sentinel);
      return status;
    });
  };
  // sized fills a 32-byte buffer with a pattern and marks it touched if the size or the first byte
  // changed; the array getters pass their own typed array instead, so for them only the size is
  // watched.
  auto sized = [](auto call) {
    return Probe([call](Field& f, bool& touched) {
      unsigned char buffer[32];
      std::memset(buffer, 0x5A, sizeof buffer);
      int size = sizeof buffer;
      int status = call(f, buffer, &size);
      touched = size != static_cast<int>(sizeof buffer) || buffer[0] != 0x5A;
      return status;
    });
  };
  // The tag pointer only carries the wrapper type T. checkHandle first gives the handle an object,
  // so a getter that stores a new one shows up as a changed pointer.
  auto handle = [](auto call, auto* tag) {
    return Probe([call, tag](Field& f, bool& touched) {
      using T = std::remove_pointer_t<decltype(tag)>;
      Held<T> out;
      T::checkHandle(out);
      T* before = out.get();
      int status = call(f, out.h);
      touched = out.get() != before;
      return status;
    });
  };
  // accepted holds the Iso22376 types for which the getter must get past its type check; for all
  // others the status must be InvalidParameter with the output untouched.
  struct Case {
    const char* getter;
    std::set<IsoType> accepted;
    Probe probe;
  };
  // The three date getters accept overlapping sets: Date and Timestamp for a date, Timestamp and
  // Time for a time, and all three for the combined value.
  const std::vector<Case> cases = {
      {"getValueAsInteger", {F::FieldInteger},
       scalar([](Field& f, long long* o) { return f.getValueAsInteger(o); }, 0x5A5ALL)},
      {"getValueAsBoolean", {F::FieldBoolean}, scalar([](Field& f, bool* o) { return f.getValueAsBoolean(o); }, true)},
      {"getValueAsFloat", {F::FieldFloat}, scalar([](Field& f, float* o) { return f.getValueAsFloat(o); }, 2.5f)},
      {"getValueAsTimestamp", {F::FieldTimestamp},
       scalar([](Field& f, long long* o) { return f.getValueAsTimestamp(o); }, 0x5A5ALL)},
      {"getValueAsString", {F::FieldString}, sized([](Field& f, unsigned char* b, int* s) {
         return f.getValueAsString(reinterpret_cast<char*>(b), s);
       })},
      {"getLocalizedValue", {F::FieldString}, sized([](Field& f, unsigned char* b, int* s) {
         // getLocalizedValue follows the same type rule as getValueAsString: only String passes.
         return f.getLocalizedValue("fr", reinterpret_cast<char*>(b), s);
       })},
      {"getValueAsBinary", {F::FieldBinary}, sized([](Field& f, unsigned char* b, int* s) {
         return f.getValueAsBinary(b, s);
       })},
      {"getBinaryAtIndex", {F::FieldBinaryArray}, sized([](Field& f, unsigned char* b, int* s) {
         // makeField gives every array an element at index 0, so an accepted call also gets past
         // the index check, which would otherwise return InvalidParameter too.
         return f.getBinaryAtIndex(0, b, s);
       })},
      {"getValueAsIntegerArray", {F::FieldIntegerArray}, sized([](Field& f, unsigned char*, int* s) {
         // The typed array matches the 32 that the size reports, so the getter has room for as
         // many elements as it is told.
         long long values[32];
         return f.getValueAsIntegerArray(values, s);
       })},
      {"getValueAsBooleanArray", {F::FieldBooleanArray}, sized([](Field& f, unsigned char*, int* s) {
         bool values[32];
         return f.getValueAsBooleanArray(values, s);
       })},
      {"getValueAsFloatArray", {F::FieldFloatArray}, sized([](Field& f, unsigned char*, int* s) {
         float values[32];
         return f.getValueAsFloatArray(values, s);
       })},
      {"getValueAsTimestampArray", {F::FieldTimestampArray}, sized([](Field& f, unsigned char*, int* s) {
         long long values[32];
         return f.getValueAsTimestampArray(values, s);
       })},
      {"getValueAsDate", {F::FieldDate, F::FieldTimestamp},
       handle([](Field& f, korvTavroDateTime* o) { return f.getValueAsDate(o); }, (DateTime*)nullptr)},
      {"getValueAsTime", {F::FieldTimestamp, F::FieldTime},
       handle([](Field& f, korvTavroDateTime* o) { return f.getValueAsTime(o); }, (DateTime*)nullptr)},
      {"getValueAsDateTime", {F::FieldDate, F::FieldTimestamp, F::FieldTime},
       handle([](Field& f, korvTavroDateTime* o) { return f.getValueAsDateTime(o); }, (DateTime*)nullptr)},
      {"getValueAsStringArray", {F::FieldStringArray},
       handle([](Field& f, korvTavroStringArray* o) { return f.getValueAsStringArray(o); }, (StringArray*)nullptr)},
      {"getValueAsDateTimeArray", {F::FieldDateArray},
       handle([](Field& f, korvTavroDateTimeArray* o) { return f.getValueAsDateTimeArray(o); },
              (DateTimeArray*)nullptr)},
      {"getKeys", {F::FieldObject},
       handle([](Field& f, korvTavroStringArray* o) { return f.getKeys(o); }, (StringArray*)nullptr)},
      {"get", {F::FieldObject}, handle([](Field& f, korvTavroField* o) { return f.get("k", o); }, (Field*)nullptr)},
      {"getObjectAtIndex",
       {F::FieldIntegerArray, F::FieldBooleanArray, F::FieldFloatArray, F::FieldStringArray, F::FieldBinaryArray,
        F::FieldDateArray, F::FieldTimestampArray, F::FieldObjectArray},
       handle([](Field& f, korvTavroField* o) { return f.getObjectAtIndex(0, o); }, (Field*)nullptr)},
      {"containsKey", {F::FieldObject}, Probe([](Field& f, bool& touched) {
         // containsKey has no output to compare, so the found flag itself counts as touched, and a
         // rejected call must leave it false.
         bool found = false;
         int status = f.containsKey("k", &found);
         touched = found;
         return status;
       })},
  };
  for (const Case& c : cases) {
    // Each getter meets every type from FieldUnknown to FieldObjectArray, with a fresh field for
    // each pair, so no earlier call can affect the next.
    for (int t = Iso22376::FieldUnknown; t <= Iso22376::FieldObjectArray; ++t) {
      SCOPED_TRACE(std::string(c.getter) + " on type " + std::to_string(t));
      OwnedField field = makeField(static_cast<IsoType>(t));
      bool touched = false;
      const int status = c.probe(*field.f, touched);
      if (c.accepted.count(static_cast<IsoType>(t)) != 0) {
        // An accepted type may still fail later, for example with ObjectDoesNotExist on a Date
        // that has no value, so only InvalidParameter is ruled out.
        EXPECT_NE(status, InvalidParameter);
      } else {
        EXPECT_EQ(status, InvalidParameter);
        EXPECT_FALSE(touched);
      }
    }
  }
}

// Every output passed as null here, and the null key given to containsKey, yields InvalidParameter
// on the field type that the getter accepts.
TEST(FieldTest, NullOutputsAreInvalidParameters) {
  OwnedField integer(new Field("n", Iso22376::FieldInteger));
  EXPECT_EQ(integer->getValueAsInteger(static_cast<long long*>(nullptr)), InvalidParameter);
  EXPECT_EQ(integer->getFieldType(nullptr), InvalidParameter);
  EXPECT_EQ(integer->getIsNull(nullptr), InvalidParameter);
  EXPECT_EQ(integer->getCount(static_cast<int*>(nullptr)), InvalidParameter);
  EXPECT_EQ(integer->getExtensionType(static_cast<FieldExtensionType*>(nullptr)), InvalidParameter);
  EXPECT_EQ(integer->getFieldExtension(nullptr), InvalidParameter);
  EXPECT_EQ(integer->containsBiometricData(BiometricDataType::Iris, nullptr, nullptr), InvalidParameter);
  OwnedField date(new Field("d", Iso22376::FieldDate));
  EXPECT_EQ(date->getValueAsDate(nullptr), InvalidParameter);
  OwnedField object(new Field("o", Iso22376::FieldObject));
  bool found = true;
  EXPECT_EQ(object->containsKey(nullptr, &found), InvalidParameter);
  EXPECT_EQ(object->get("k", nullptr), InvalidParameter);
  EXPECT_EQ(object->getKeys(nullptr), InvalidParameter);

  // getFieldType maps the Iso22376 Date type onto the public FieldType::Date.
  korvTavroCpp::FieldType visible = korvTavroCpp::FieldType::Unknown;
  EXPECT_EQ(date->getFieldType(&visible), 0);
  EXPECT_EQ(visible, korvTavroCpp::FieldType::Date);
}

TEST(FieldTest, ScalarArrayCountProtocol) {
  OwnedField plain(new Field("a", Iso22376::FieldIntegerArray));
  plain->values = {Field::Variant::fromInteger(1), Field::Variant::fromInteger(-2), Field::Variant::fromInteger(3)};
  long long values[3] = {};
  // Three values are stored and a count of 2 is too small, so the call returns InsufficientBuffer
  // and writes the needed 3 into count.
  int count = 2;
  EXPECT_EQ(plain->getValueAsIntegerArray(values, &count), InsufficientBuffer);
  EXPECT_EQ(count, 3);
  // A null array with a count of 3 is rejected, and count stays 3.
  EXPECT_EQ(plain->getValueAsIntegerArray(nullptr, &count), InvalidParameter);
  EXPECT_EQ(count, 3);
  // With count now 3, the same call succeeds and copies all three values.
  EXPECT_EQ(plain->getValueAsIntegerArray(values, &count), 0);
  EXPECT_EQ(values[1], -2);

  OwnedField empty(new Field("a", Iso22376::FieldIntegerArray));
  count = 5;
  // An empty array accepts a null buffer and reports 0 elements.
  EXPECT_EQ(empty->getValueAsIntegerArray(nullptr, &count), 0);
  EXPECT_EQ(count, 0);

  // A decoded array keeps its elements as children; the getters read those.
  OwnedField decoded(new Field("a", Iso22376::FieldFloatArray));
  // Values added as children, not stored in values, are still read by the array getter in the
  // order they were added.
  decoded->add("a", 1.5f);
  decoded->add("a", -0.25f);
  float floats[2] = {};
  count = 2;
  EXPECT_EQ(decoded->getValueAsFloatArray(floats, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(floats[0], 1.5f);
  EXPECT_EQ(floats[1], -0.25f);

  OwnedField stamps(new Field("t", Iso22376::FieldTimestampArray));
  // add_timestamp keeps 86400 seconds as given; the calendar value lies two days after the epoch
  // start and reads back as 2 * 86400 = 172800.
  stamps->add_timestamp("t", 86400);
  Iso22376::DateTime calendar(1970, 1, 3, 0, 0, 0);
  stamps->add("t", &calendar, nullptr);
  long long seconds[2] = {};
  count = 2;
  EXPECT_EQ(stamps->getValueAsTimestampArray(seconds, &count), 0);
  EXPECT_EQ(seconds[0], 86400);
  EXPECT_EQ(seconds[1], 2 * 86400);
}

TEST(FieldTest, TextAndDateListsReplaceTheCallersList) {
  Held<StringArray> texts;
  // checkHandle gives the handle a StringArray to hold the stale entry; the count of 2 below shows
  // that the getter replaces the list rather than appending to it.
  StringArray::checkHandle(texts);
  texts.get()->add("stale");
  OwnedField decoded(new Field("s", Iso22376::FieldStringArray));
  decoded->add("s", "one");
  decoded->add("s", "two");
  ASSERT_EQ(decoded->getValueAsStringArray(texts), 0);
  ASSERT_EQ(texts.get()->getCount(), 2);
  char buffer[8];
  int size = sizeof buffer;
  texts.get()->get(1, buffer, &size);
  EXPECT_STREQ(buffer, "two");

  OwnedField listed(new Field("s", Iso22376::FieldStringArray));
  // texts is the stored-list path as opposed to children; it also replaces the two entries left by
  // the earlier call, leaving 1.
  listed->texts = {"a"};
  ASSERT_EQ(listed->getValueAsStringArray(texts), 0);
  EXPECT_EQ(texts.get()->getCount(), 1);

  // No checkHandle call here: the getter creates the DateTimeArray itself.
  Held<DateTimeArray> dates;
  OwnedField dateList(new Field("d", Iso22376::FieldDateArray));
  Iso22376::DateTime day(2024, 1, 1);
  dateList->add("d", &day, nullptr);
  ASSERT_EQ(dateList->getValueAsDateTimeArray(dates), 0);
  ASSERT_EQ(dates.get()->getCount(), 1);
  EXPECT_EQ(dates.get()->get(0)->year, 2024);
  // A second call on the same handle still gives one date, not two.
  ASSERT_EQ(dateList->getValueAsDateTimeArray(dates), 0);
  EXPECT_EQ(dates.get()->getCount(), 1);
}

TEST(FieldTest, DateGettersAlwaysStoreANewDate) {
  Held<DateTime> out;
  OwnedField unset(new Field("d", Iso22376::FieldDate));
  // A Date without a value reports ObjectDoesNotExist but still stores a new DateTime, whose date
  // is marked invalid.
  EXPECT_EQ(unset->getValueAsDate(out), ObjectDoesNotExist);
  ASSERT_NE(out.get(), nullptr);
  bool valid = true;
  out.get()->isDateValid(&valid);
  EXPECT_FALSE(valid);
  // getValueAsTime does not accept Date, so this is the type rejection.
  EXPECT_EQ(unset->getValueAsTime(out), InvalidParameter);

  OwnedField parent(new Field("root", Iso22376::FieldObject));
  Field* stamp = static_cast<Field*>(parent->add_timestamp("t", 0));
  // The offset is set on the parent after the child exists and the child's date getters still
  // apply it: 0 seconds plus 3600 gives 01:00:00 on the epoch day.
  parent->setTimeZoneOffset(3600);
  EXPECT_EQ(stamp->getValueAsDate(out), 0);
  EXPECT_EQ(out.get()->toString(), "1970-01-01");
  EXPECT_EQ(stamp->getValueAsTime(out), 0);
  EXPECT_EQ(out.get()->toString(), "01:00:00");
  EXPECT_EQ(stamp->getValueAsDateTime(out), 0);
  EXPECT_EQ(out.get()->toString(), "1970-01-01T01:00:00");
  long long seconds = 1;
  // The raw timestamp ignores the offset and stays 0.
  EXPECT_EQ(stamp->getValueAsTimestamp(&seconds), 0);
  EXPECT_EQ(seconds, 0);

  // A Timestamp made from a calendar value counts its seconds from that value.
  Iso22376::DateTime calendar(2024, 1, 1, 12, 0, 0);
  // A calendar value that carries a time becomes a Timestamp, and its seconds are counted from
  // that value as UTC.
  Field* fromCalendar = static_cast<Field*>(parent->add("c", &calendar, nullptr));
  ASSERT_EQ(fromCalendar->type, Iso22376::FieldTimestamp);
  EXPECT_EQ(fromCalendar->getValueAsTimestamp(&seconds), 0);
  EXPECT_EQ(seconds, 1704110400);

  Iso22376::DateTime day(2024, 5, 1);
  Field* date = static_cast<Field*>(parent->add("day", &day, nullptr));
  // For a date without a time, the combined getter returns ObjectDoesNotExist yet still stores the
  // date part in out.
  EXPECT_EQ(date->getValueAsDateTime(out), ObjectDoesNotExist);
  EXPECT_EQ(out.get()->toString(), "2024-05-01");
}

TEST(FieldTest, ObjectChildrenByNameAndElementsByIndex) {
  OwnedField object(new Field("root", Iso22376::FieldObject));
  object->add("b", 2);
  object->add("a", 1);
  object->add("c", 3);

  Held<Field> child;
  Field::checkHandle(child);
  Field* before = child.get();
  // An unknown key returns InvalidParameter and leaves the caller's handle on its old object.
  EXPECT_EQ(object->get("missing", child), InvalidParameter);
  EXPECT_EQ(child.get(), before);
  // Access by index is only for arrays, so an Object rejects it the same way and the handle is
  // kept.
  EXPECT_EQ(object->getObjectAtIndex(0, child), InvalidParameter);
  EXPECT_EQ(child.get(), before);

  Held<StringArray> keys;
  ASSERT_EQ(object->getKeys(keys), 0);
  // getKeys appends: two calls over three members give 6 entries. Entry 3, the first of the second
  // batch, is "a" although "b" was added first, so keys come out in name order.
  ASSERT_EQ(object->getKeys(keys), 0);
  ASSERT_EQ(keys.get()->getCount(), 6);
  char name[4];
  int size = sizeof name;
  keys.get()->get(3, name, &size);
  EXPECT_STREQ(name, "a");

  bool found = false;
  EXPECT_EQ(object->containsKey("c", &found), 0);
  EXPECT_TRUE(found);

  // One handle as both the object asked and the output.
  OwnedField outer(new Field("outer", Iso22376::FieldObject));
  outer->createAndAddField("inner", Iso22376::FieldObject)->add("leaf", 7);
  Held<Field> walk;
  // The handle releases a reference of its own, so one is added before outer is stored in it,
  // leaving OwnedField's reference intact.
  outer->incrementReferenceCount();
  Field::setObject(walk, outer.f);
  // The same handle is both the object asked and the output, so each call moves the walk down one
  // level: outer, then inner, then leaf.
  ASSERT_EQ(walk.get()->get("inner", walk), 0);
  ASSERT_EQ(walk.get()->get("leaf", walk), 0);
  long long value = 0;
  EXPECT_EQ(walk.get()->getValueAsInteger(&value), 0);
  EXPECT_EQ(value, 7);

  OwnedField binaries(new Field("b", Iso22376::FieldBinaryArray));
  const unsigned char bytes[] = {1, 2, 3};
  binaries->add("b", bytes, 3);
  unsigned char copy[3] = {};
  size = sizeof copy;
  // With one element, index 1 and index -1 are both out of range and rejected.
  EXPECT_EQ(binaries->getBinaryAtIndex(1, copy, &size), InvalidParameter);
  EXPECT_EQ(binaries->getBinaryAtIndex(-1, copy, &size), InvalidParameter);
  // The buffer of 3 holds the element's three bytes exactly.
  EXPECT_EQ(binaries->getBinaryAtIndex(0, copy, &size), 0);
  EXPECT_EQ(copy[2], 3);
}

// Labels: the exact language, else the first in language order, else the
// name. Values: the exact translation, else the entry's first, else the text.
TEST(FieldTest, LabelAndValueFallbackOrder) {
  OwnedField labelled(new Field("country", Iso22376::FieldString));
  labelled->text = "FR";
  // Labels are given fr first, but for a missing language the fallback picks en, the first in
  // language order, not the first given.
  labelled->setLocalizedLabels({{"fr", "Pays"}, {"en", "Country"}});
  auto dictionary = std::make_shared<Iso22376::LocalizedDictionary>();
  (*dictionary)["FR"] = {{"fr", "France (fr)"}, {"de", "Frankreich"}};
  labelled->setLocalizedDict(dictionary);
  OwnedField unknownValue(new Field("country", Iso22376::FieldString));
  unknownValue->text = "XX";
  // This field has no labels and a value that is not in the dictionary, so it falls back to its
  // name and its text.
  unknownValue->setLocalizedDict(dictionary);
  dictionary.reset();  // the fields keep the table alive

  OwnedField bare(new Field("plain", Iso22376::FieldString));
  bare->text = "FR";

  struct Case {
    const char* what;
    Field* field;
    const char* language;
    const char* label;
    const char* value;
  };
  const Case cases[] = {
      {"exact language", labelled.f, "fr", "Pays", "France (fr)"},
      {"absent language", labelled.f, "it", "Country", "Frankreich"},
      {"null language", labelled.f, nullptr, "Country", "FR"},
      {"no labels, no dictionary", bare.f, "fr", "plain", "FR"},
      {"value not in dictionary", unknownValue.f, "fr", "country", "XX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(textOf(*c.field, &Field::getLocalizedLabel, c.language), c.label);
    EXPECT_EQ(textOf(*c.field, &Field::getLocalizedValue, c.language), c.value);
  }
  // With the second argument true, a field with no labels returns nullptr instead of its name.
  EXPECT_EQ(bare->getLocalizedLabel("fr", true), nullptr);
}

TEST(FieldTest, ExtensionQueriesAndSearches) {
  OwnedField root(new Field("root", Iso22376::FieldObject));
  using Properties = std::vector<std::pair<const char*, const char*>>;
  // Adds a String member "x" to root, gives it an extension with the given name, type and
  // properties, and returns the member.
  auto withExtension = [&](const char* name, FieldExtensionType type, const Properties& props) {
    auto* field = static_cast<Field*>(root->add(name, std::string("x")));
    Extension* extension = field->createExtension();
    extension->setName(name);
    extension->setType(type);
    for (auto& p : props) extension->add(p.first, p.second);
    return field;
  };
  Field* portrait = withExtension("Portrait", FieldExtensionType::Portrait, {{"Format", "JPEG"}});
  Field* finger = withExtension("Biometric", FieldExtensionType::Biometric,
                                {{"BiometricType", "Fingerprint"}, {"Format", "ISO"}});
  // The iris extension puts its kind under Type rather than BiometricType, and the Iris searches
  // below still find it.
  Field* iris = withExtension("Iris", FieldExtensionType::Biometric, {{"Type", "Iris"}});
  Field* nulled = withExtension("Image", FieldExtensionType::Image, {{"Format", "PNG"}});
  nulled->isNull = true;
  Field* plain = static_cast<Field*>(root->add("plain", 1));

  EXPECT_TRUE(root->containsExtensions());
  EXPECT_TRUE(root->containsExtensions(FieldExtensionType::Portrait));
  EXPECT_FALSE(root->containsExtensions(FieldExtensionType::Image));  // only on a null field
  // A field without any extension matches the type None.
  EXPECT_TRUE(plain->containsExtensions(FieldExtensionType::None));
  EXPECT_TRUE(root->containsExtensionsByName("Biometric"));
  // A null name matches nothing.
  EXPECT_FALSE(root->containsExtensionsByName(nullptr));

  std::vector<Field*> found;
  root->findExtensions(FieldExtensionType::Biometric, found);
  EXPECT_EQ(found, (std::vector<Field*>{finger, iris}));
  found.clear();
  root->findExtensions("Portrait", found);
  EXPECT_EQ(found, (std::vector<Field*>{portrait}));
  found.clear();
  // findBiometrics appends to found: ISO matches the fingerprint's Format, WSQ matches nothing,
  // and a null format matches any, which adds the iris.
  root->findBiometrics(BiometricDataType::Fingerprint, "ISO", found);
  root->findBiometrics(BiometricDataType::Fingerprint, "WSQ", found);
  root->findBiometrics(BiometricDataType::Iris, nullptr, found);
  EXPECT_EQ(found, (std::vector<Field*>{finger, iris}));

  bool flag = false;
  EXPECT_EQ(root->containsBiometricData(BiometricDataType::Iris, nullptr, &flag), 0);
  EXPECT_TRUE(flag);
  // A field without extensions reports false, and the call still succeeds.
  EXPECT_EQ(plain->containsBiometricData(BiometricDataType::Iris, nullptr, &flag), 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(root->getContainsBiometrics(&flag), 0);
  EXPECT_TRUE(flag);

  FieldExtensionType type = FieldExtensionType::Image;
  // A field without an extension reports None, and its visibility condition is Always.
  EXPECT_EQ(plain->getExtensionType(&type), 0);
  EXPECT_EQ(type, FieldExtensionType::None);
  VisibilityCondition condition = VisibilityCondition::Never;
  EXPECT_EQ(plain->getVisibilityCondition(&condition), 0);
  EXPECT_EQ(condition, VisibilityCondition::Always);

  Held<Extension> extension;
  ASSERT_EQ(portrait->getFieldExtension(extension), 0);
  EXPECT_STREQ(extension.get()->get("Format"), "JPEG");
  // On a field without an extension the call returns ObjectDoesNotExist and empties the handle.
  EXPECT_EQ(plain->getFieldExtension(extension), ObjectDoesNotExist);
  EXPECT_EQ(extension.get(), nullptr);
}

// An ObjectArray answers over its elements: their own extensions one level down, their members
// where the query recurses; the search by type looks into Object fields only.
TEST(FieldTest, ExtensionQueriesOverAnObjectArray) {
  OwnedField list(new Field("list", Iso22376::FieldObjectArray));
  // Each element is an Object appended to the array.
  auto element = [&]() { return static_cast<Field*>(list->createAndAddField("list", Iso22376::FieldObject)); };
  auto extend = [](Field* field, const char* name, FieldExtensionType type, const char* key, const char* value) {
    Extension* extension = field->createExtension();
    extension->setName(name);
    extension->setType(type);
    extension->add(key, value);
  };
  Field* first = element();
  Field* second = element();
  Field* third = element();
  // The extensions go on members of the first two elements, one level below them; the third
  // element has none yet.
  extend(static_cast<Field*>(first->add("photo", std::string("x"))), "Portrait", FieldExtensionType::Portrait,
         "Format", "JPEG");
  extend(static_cast<Field*>(second->add("finger", std::string("x"))), "Biometric", FieldExtensionType::Biometric,
         "BiometricType", "Fingerprint");
  third->add("n", 1);

  EXPECT_FALSE(list->containsExtensions());  // the extensions sit one level below the elements
  EXPECT_TRUE(list->containsExtensions(FieldExtensionType::Portrait));
  EXPECT_TRUE(list->containsExtensions(FieldExtensionType::Biometric));
  EXPECT_FALSE(list->containsExtensions(FieldExtensionType::Image));
  EXPECT_FALSE(list->containsExtensionsByName("Portrait"));
  // checkBiometric looks through the elements' members, finding the fingerprint but no iris.
  EXPECT_TRUE(list->checkBiometric(BiometricDataType::Fingerprint, nullptr));
  EXPECT_FALSE(list->checkBiometric(BiometricDataType::Iris, nullptr));
  bool flag = false;
  EXPECT_EQ(list->containsBiometricData(BiometricDataType::Fingerprint, nullptr, &flag), 0);
  EXPECT_TRUE(flag);

  std::vector<Field*> found;
  // The result is the element whose member carries the biometric, not the member itself.
  list->findBiometrics(BiometricDataType::Fingerprint, nullptr, found);
  EXPECT_EQ(found, (std::vector<Field*>{second}));
  found.clear();
  list->findExtensions(FieldExtensionType::Portrait, found);
  EXPECT_TRUE(found.empty());

  // An element with an extension of its own.
  extend(third, "Group", FieldExtensionType::Unknown, "Kind", "set");
  // Once an element has an extension of its own, both the untyped query and the name query see it.
  EXPECT_TRUE(list->containsExtensions());
  EXPECT_TRUE(list->containsExtensionsByName("Group"));
  list->findExtensions("Group", found);
  EXPECT_EQ(found, (std::vector<Field*>{third}));
  found.clear();
  // The name search still does not reach the Portrait on the first element's member.
  list->findExtensions("Portrait", found);
  EXPECT_TRUE(found.empty());
}

// A child that a caller holds lives on after its parent is cleared or destroyed.
TEST(FieldTest, HeldChildOutlivesItsParent) {
  Held<Field> member;
  Held<Field> element;
  Held<Extension> extension;
  auto* root = new Field("root", Iso22376::FieldObject);
  root->add("name", std::string("kept"));
  Iso22376::Field* list = root->createAndAddField("list", Iso22376::FieldIntegerArray);
  list->add("list", 5);
  // The list gets one element and an extension; both are fetched through handles below.
  static_cast<Field*>(list)->createExtension()->setName("Image");

  ASSERT_EQ(root->get("name", member), 0);
  Held<Field> listHandle;
  ASSERT_EQ(root->get("list", listHandle), 0);
  ASSERT_EQ(listHandle.get()->getObjectAtIndex(0, element), 0);
  ASSERT_EQ(listHandle.get()->getFieldExtension(extension), 0);

  // Clearing root drops its children, yet the handle to "name" still reads its text.
  root->clear();
  EXPECT_EQ(root->getCount(), 0);
  char text[8];
  int size = sizeof text;
  EXPECT_EQ(member.get()->getValueAsString(text, &size), 0);
  EXPECT_STREQ(text, "kept");

  listHandle.get()->clear();
  // The list is cleared and root loses its last reference; the element and the extension remain
  // readable through their own handles.
  root->decrementReferenceCount();
  long long value = 0;
  EXPECT_EQ(element.get()->getValueAsInteger(&value), 0);
  EXPECT_EQ(value, 5);
  EXPECT_STREQ(extension.get()->getName(), "Image");
}
