// One node of a decoded seal's value tree: a typed scalar, an Object with named children or an
// array with ordered elements. Children are always made through the parent's createField, so a
// tree started with a derived class consists of that class throughout.
#pragma once

#include "iso22376/DateTime.h"
#include "iso22376/FieldType.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Iso22376 {

class Field {
 public:
  // 8 bytes read as a signed 64-bit integer, a boolean (lowest byte) or a 32-bit float (lowest
  // four bytes), by the type of the field that holds it.
  class Variant {
   public:
    Variant() = default;
    static Variant fromInteger(int64_t v);
    static Variant fromBoolean(bool v);
    static Variant fromFloat(float v);

    int64_t asInteger() const { return raw; }
    bool asBoolean() const { return (raw & 0xFF) != 0; }
    float asFloat() const;

    int64_t raw = 0;
  };

  Field();
  explicit Field(FieldType type);
  Field(const std::string& name, FieldType type);
  // A field owns its children, so it is never copied.
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  virtual ~Field();

  // A new field, not attached to anything; the caller owns it.
  virtual Field* createField(const std::string& name, FieldType type);
  // Deletes every child and resets the value; reference date, date list and null flag stay.
  virtual void clear();
  void clear(FieldType newType);

  int64_t getValueAsInteger() const { return value.asInteger(); }
  bool getValueAsBoolean() const { return value.asBoolean(); }
  float getValueAsFloat() const { return value.asFloat(); }
  // A Timestamp not made from a calendar value is first recomputed from its seconds plus the
  // time-zone offset; a sum outside the calendar leaves the date unset.
  DateTime& getValueAsDateTime();
  std::vector<Variant>& getValueAsVariantArray() { return values; }
  std::vector<std::string>& getValueAsStringArray() { return texts; }

  Field* get(const std::string& childName) const;
  // Elements of arrays only; Object children are reached by name.
  Field* get(int n) const;
  int getCount() const;
  std::vector<std::string> getKeys() const;
  bool containsKey(const char* childName) const;
  // This field and every descendant.
  int setTimeZoneOffset(int seconds);

  // Each adder creates the child with createField and places it: an Object keeps one child per
  // name, an array appends, any other type takes no child. Null when nothing was added.
  Field* add(const std::string& childName);
  Field* add(const std::string& childName, bool v);
  Field* add(const std::string& childName, int v);
  Field* add(const std::string& childName, long v);
  Field* add(const std::string& childName, float v);
  Field* add_timestamp(const std::string& childName, long seconds);
  Field* add(const std::string& childName, const std::string& str);
  Field* add(const std::string& childName, const char* str);
  Field* add(const std::string& childName, const char* str, int len);
  Field* add(const std::string& childName, const unsigned char* data, int len);
  Field* add(const std::string& childName, const std::vector<unsigned char>& data);
  Field* add(const std::string& childName, const std::vector<std::string>& list);
  // Date, or Timestamp (seconds -1) when the value has both a date and a time. Null value: nothing.
  Field* add(const std::string& childName, const DateTime* dateValue, const DateTime* reference);
  Field* add(const std::string& childName, const int* list, int n);
  Field* add(const std::string& childName, const std::vector<long>& list);
  Field* add(const std::string& childName, const bool* list, int n);
  Field* add(const std::string& childName, const std::vector<bool>& list);
  Field* add(const std::string& childName, const float* list, int n);
  Field* add(const std::string& childName, const std::vector<float>& list);
  Field* add(const std::string& childName, const DateTime* list, int n);
  Field* createAndAddField(const std::string& childName, FieldType childType);
  // Adopts child by the same rule; on null the caller still owns it.
  Field* add(Field* child);

  FieldType type = FieldUnknown;
  std::string name;  // an array's elements carry the array's name
  bool isNull = false;
  std::map<std::string, Field*> fields;
  Variant value;
  std::string text;
  DateTime date;
  DateTime referenceDate;  // origin of a Date decoded as a count of days
  std::vector<unsigned char> bytes;
  std::vector<Variant> values;
  std::vector<DateTime> dates;
  std::vector<std::string> texts;
  std::vector<Field*> items;
  int timeZoneOffset = 0;  // seconds, applied when a Timestamp is shown as a calendar date

 protected:
  // Deletes every named child and element and empties both.
  void deleteChildren();

 private:
  Field* place(Field* child);
  Field* addNew(const std::string& childName, FieldType childType);
};

}  // namespace Iso22376
