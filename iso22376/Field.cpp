/*
 * Builds and owns a tree of typed values. A scalar keeps its value in a Variant's 64 raw bits or
 * in text, bytes or date, an Object keeps named children in a map, and an array keeps child fields
 * in items and plain elements in values, texts or dates. Every typed adder goes through addNew,
 * which refuses before anything is created, then createField and place, which attaches by the
 * parent's type. Children are held by raw pointer and deleted by deleteChildren, both from the
 * destructor and from clear. A Timestamp keeps its seconds in value and turns them into date only
 * when getValueAsDateTime is called.
 */
#include "iso22376/Field.h"

#include <cstring>

namespace Iso22376 {

Field::Variant Field::Variant::fromInteger(int64_t v) {
  Variant out;
  out.raw = v;
  return out;
}

Field::Variant Field::Variant::fromBoolean(bool v) { return fromInteger(v ? 1 : 0); }

Field::Variant Field::Variant::fromFloat(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  // The bit pattern is zero-extended, so raw is never negative for a float; asFloat reads back
  // only the low 32 bits.
  return fromInteger(static_cast<int64_t>(bits));
}

float Field::Variant::asFloat() const {
  const uint32_t bits = static_cast<uint32_t>(static_cast<uint64_t>(raw));
  float out = 0;
  std::memcpy(&out, &bits, sizeof out);
  return out;
}

Field::Field() = default;

Field::Field(FieldType type) : type(type) {}

Field::Field(const std::string& name, FieldType type) : type(type), name(name) {}

Field::~Field() { deleteChildren(); }

Field* Field::createField(const std::string& childName, FieldType childType) {
  return new Field(childName, childType);
}

void Field::deleteChildren() {
  // Both containers are emptied after deletion, so a later clear or the destructor never deletes
  // the same child twice.
  for (auto& entry : fields) delete entry.second;
  fields.clear();
  for (Field* item : items) delete item;
  items.clear();
}

void Field::clear() {
  deleteChildren();
  type = FieldUnknown;
  value = Variant();
  date.clear();
  name.clear();
  text.clear();
  bytes.clear();
  values.clear();
  texts.clear();
  timeZoneOffset = 0;
}

void Field::clear(FieldType newType) {
  clear();
  type = newType;
}

DateTime& Field::getValueAsDateTime() {
  // A value of -1 marks a Timestamp made from a calendar value, whose date is kept as it was set.
  // For example, seconds 3600 with offset 7200 give 1970-01-01 03:00:00.
  if (type == FieldTimestamp && value.asInteger() != -1) {
    int64_t seconds = 0;
    if (__builtin_add_overflow(value.asInteger(), static_cast<int64_t>(timeZoneOffset), &seconds)) {
      date.clear();
    } else {
      convertSecondsFromRef2Date(seconds, date);
    }
  }
  return date;
}

Field* Field::get(const std::string& childName) const {
  auto it = fields.find(childName);
  return it == fields.end() ? nullptr : it->second;
}

Field* Field::get(int n) const {
  // Object children are not reached by index; any type code from FieldIntegerArray up reads items.
  if (type < FieldIntegerArray || n < 0 || static_cast<size_t>(n) >= items.size()) return nullptr;
  return items[static_cast<size_t>(n)];
}

int Field::getCount() const {
  if (type == FieldObject) return static_cast<int>(fields.size());
  if (type >= FieldIntegerArray) return static_cast<int>(items.size());
  return 0;
}

std::vector<std::string> Field::getKeys() const {
  std::vector<std::string> keys;
  keys.reserve(fields.size());
  for (const auto& entry : fields) keys.push_back(entry.first);
  return keys;
}

bool Field::containsKey(const char* childName) const {
  return childName != nullptr && fields.count(childName) != 0;
}

int Field::setTimeZoneOffset(int seconds) {
  // Walked with an explicit stack, so the depth of a tree never reaches the call stack.
  std::vector<Field*> pending{this};
  while (!pending.empty()) {
    Field* field = pending.back();
    pending.pop_back();
    field->timeZoneOffset = seconds;
    // Children are pushed in reverse, so they are popped in their own order, elements before named
    // children.
    for (auto it = field->items.rbegin(); it != field->items.rend(); ++it) pending.push_back(*it);
    for (auto it = field->fields.rbegin(); it != field->fields.rend(); ++it) pending.push_back(it->second);
  }
  // Always 0.
  return 0;
}

Field* Field::place(Field* child) {
  if (child == nullptr) return nullptr;
  if (type == FieldObject) {
    // On a duplicate name, emplace keeps the existing child and reports false, so the new child is
    // not attached and still belongs to the caller.
    return fields.emplace(child->name, child).second ? child : nullptr;
  }
  if (type >= FieldIntegerArray) {
    items.push_back(child);
    return child;
  }
  return nullptr;
}

Field* Field::add(Field* child) { return place(child); }

Field* Field::addNew(const std::string& childName, FieldType childType) {
  // Refused before anything is created, so a refusal never makes a field.
  if (type == FieldObject ? fields.count(childName) != 0 : type < FieldIntegerArray) return nullptr;
  return place(createField(childName, childType));
}

Field* Field::createAndAddField(const std::string& childName, FieldType childType) {
  return addNew(childName, childType);
}

Field* Field::add(const std::string& childName) { return addNew(childName, FieldUnknown); }

Field* Field::add(const std::string& childName, bool v) {
  Field* child = addNew(childName, FieldBoolean);
  if (child) child->value = Variant::fromBoolean(v);
  return child;
}

// Widened to long so int and long take the same path.
Field* Field::add(const std::string& childName, int v) { return add(childName, static_cast<long>(v)); }

Field* Field::add(const std::string& childName, long v) {
  Field* child = addNew(childName, FieldInteger);
  if (child) child->value = Variant::fromInteger(v);
  return child;
}

Field* Field::add(const std::string& childName, float v) {
  Field* child = addNew(childName, FieldFloat);
  if (child) child->value = Variant::fromFloat(v);
  return child;
}

Field* Field::add_timestamp(const std::string& childName, long seconds) {
  Field* child = addNew(childName, FieldTimestamp);
  if (child) child->value = Variant::fromInteger(seconds);
  return child;
}

Field* Field::add(const std::string& childName, const std::string& str) {
  Field* child = addNew(childName, FieldString);
  if (child) child->text = str;
  return child;
}

Field* Field::add(const std::string& childName, const char* str) {
  return add(childName, std::string(str ? str : ""));
}

Field* Field::add(const std::string& childName, const char* str, int len) {
  // A null pointer or a length of zero or less gives an empty string child, not a refusal.
  return add(childName, str && len > 0 ? std::string(str, static_cast<size_t>(len)) : std::string());
}

Field* Field::add(const std::string& childName, const unsigned char* data, int len) {
  Field* child = addNew(childName, FieldBinary);
  // The child is still added, empty, when data is null or len is not positive.
  if (child && data && len > 0) child->bytes.assign(data, data + len);
  return child;
}

Field* Field::add(const std::string& childName, const std::vector<unsigned char>& data) {
  Field* child = addNew(childName, FieldBinary);
  if (child) child->bytes = data;
  return child;
}

Field* Field::add(const std::string& childName, const std::vector<std::string>& list) {
  Field* child = addNew(childName, FieldStringArray);
  if (child) child->texts = list;
  return child;
}

Field* Field::add(const std::string& childName, const DateTime* dateValue, const DateTime* reference) {
  if (dateValue == nullptr) return nullptr;
  const bool timestamp = dateValue->isDateTimeValid();
  Field* child = addNew(childName, timestamp ? FieldTimestamp : FieldDate);
  if (child == nullptr) return nullptr;
  child->date.set(*dateValue);
  if (reference) child->referenceDate.set(*reference);
  // Seconds of -1 keep getValueAsDateTime from recomputing date out of value.
  if (timestamp) child->value = Variant::fromInteger(-1);
  return child;
}

namespace {

template <typename T, typename Make>
std::vector<Field::Variant> variantsOf(const T* list, int n, Make make) {
  std::vector<Field::Variant> out;
  // A null list or an n of zero or less gives an empty vector; the child is still added.
  if (list == nullptr || n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(make(list[i]));
  return out;
}

}  // namespace

Field* Field::add(const std::string& childName, const int* list, int n) {
  Field* child = addNew(childName, FieldIntegerArray);
  if (child) child->values = variantsOf(list, n, [](int v) { return Variant::fromInteger(v); });
  return child;
}

Field* Field::add(const std::string& childName, const std::vector<long>& list) {
  Field* child = addNew(childName, FieldIntegerArray);
  if (child) {
    child->values = variantsOf(list.data(), static_cast<int>(list.size()),
                               [](long v) { return Variant::fromInteger(v); });
  }
  return child;
}

Field* Field::add(const std::string& childName, const bool* list, int n) {
  Field* child = addNew(childName, FieldBooleanArray);
  if (child) child->values = variantsOf(list, n, [](bool v) { return Variant::fromBoolean(v); });
  return child;
}

Field* Field::add(const std::string& childName, const std::vector<bool>& list) {
  Field* child = addNew(childName, FieldBooleanArray);
  if (child) {
    // std::vector<bool> has no data() pointer to bools, so this overload copies element by
    // element.
    for (bool v : list) child->values.push_back(Variant::fromBoolean(v));
  }
  return child;
}

Field* Field::add(const std::string& childName, const float* list, int n) {
  Field* child = addNew(childName, FieldFloatArray);
  if (child) child->values = variantsOf(list, n, [](float v) { return Variant::fromFloat(v); });
  return child;
}

Field* Field::add(const std::string& childName, const std::vector<float>& list) {
  // An empty vector may give a null data pointer, which variantsOf turns into an empty list.
  return add(childName, list.data(), static_cast<int>(list.size()));
}

Field* Field::add(const std::string& childName, const DateTime* list, int n) {
  Field* child = addNew(childName, FieldDateArray);
  if (child && list && n > 0) child->dates.assign(list, list + n);
  return child;
}

}  // namespace Iso22376
