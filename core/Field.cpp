/*
 * Gives the value-tree node its caller-facing behaviour. Children made here are reference-counted
 * Field objects that the parent releases instead of deleting, so callers' handles keep them alive.
 * Typed getters check the field type before copying out through the Utils helpers. The scalar,
 * string and date arrays read the field's plain list when it is filled and otherwise its element
 * children. Extension and biometric queries walk Object members and ObjectArray elements, testing
 * each leaf's own extension, null flag and properties. The find functions append the direct
 * members that pass.
 */
#include "core/Field.h"

#include <memory>
#include <string>

#include "core/TavroError.h"
#include "core/Utils.h"

namespace korvTavroCpp {

namespace {

// Children made by createField are always of the derived class; a plain base
// child adopted from elsewhere is owned outright and deleted.
Field* asField(Iso22376::Field* child) { return dynamic_cast<Field*>(child); }

// Only the parent's reference is dropped here; handles that callers hold may keep the child alive.
void releaseChild(Iso22376::Field* child) {
  if (Field* field = asField(child)) {
    field->decrementReferenceCount();
  } else {
    delete child;
  }
}

// The values of a scalar array: its plain list when it has one, else its decoded elements.
template <class T, class FromVariant, class FromElement>
int copyScalarArray(const Iso22376::Field& field, T* buffer, int* count, FromVariant fromVariant,
                    FromElement fromElement) {
  // A filled plain list wins over the children; with neither, n is zero and nothing is copied.
  const bool plain = !field.values.empty();
  const size_t n = plain ? field.values.size() : field.items.size();
  // One slot is allocated even for zero elements, while the count passed on stays n.
  auto data = std::make_unique<T[]>(n == 0 ? 1 : n);
  for (size_t i = 0; i < n; ++i) {
    data[i] = plain ? fromVariant(field.values[i]) : fromElement(*field.items[i]);
  }
  return getCodegenApiArray(data.get(), n, buffer, count);
}

Iso22376::DateTime datePart(const Iso22376::DateTime& value) {
  Iso22376::DateTime part;
  // Only the calendar date is copied, and the time keeps the default value's state; timePart below
  // does the reverse.
  part.setDate(value.year, value.month, value.day);
  return part;
}

Iso22376::DateTime timePart(const Iso22376::DateTime& value) {
  Iso22376::DateTime part;
  part.setTime(value.hour, value.minute, value.second);
  return part;
}

}  // namespace

Field::~Field() {
  // The base would delete the children outright; callers may still hold them.
  releaseChildren();
  // Drops the reference held since createExtension made the object.
  if (extension_ != nullptr) extension_->decrementReferenceCount();
}

void Field::releaseChildren() {
  std::map<std::string, Iso22376::Field*> named;
  std::vector<Iso22376::Field*> elementList;
  // Swapping into locals empties fields and items before any release, so the base clear or
  // destructor finds nothing left to delete a second time.
  named.swap(fields);
  elementList.swap(items);
  for (auto& entry : named) releaseChild(entry.second);
  for (Iso22376::Field* element : elementList) releaseChild(element);
}

Iso22376::Field* Field::createField(const std::string& childName, Iso22376::FieldType childType) {
  // Making every child of this class is what lets asField, members and the handle getters see it.
  return new Field(childName, childType);
}

void Field::clear() {
  // Order matters: the children are released first, so they are already gone from the containers
  // when the base clear runs.
  releaseChildren();
  Iso22376::Field::clear();
}

Extension* Field::createExtension() {
  // Repeated calls return the same object, and the field keeps one reference to it until
  // destruction.
  if (extension_ == nullptr) extension_ = new Extension();
  return extension_;
}

std::vector<Field*> Field::members() const {
  std::vector<Field*> out;
  // Only Objects and ObjectArrays have members; any other type yields an empty list, and children
  // not of this class are skipped.
  if (isObject()) {
    for (const auto& entry : fields) {
      if (Field* child = asField(entry.second)) out.push_back(child);
    }
  } else if (isObjectArray()) {
    out = elements();
  }
  return out;
}

std::vector<Field*> Field::elements() const {
  std::vector<Field*> out;
  for (Iso22376::Field* item : items) {
    if (Field* element = asField(item)) out.push_back(element);
  }
  return out;
}

// ---- Getters for callers

int Field::getFieldType(FieldType* fieldType) const {
  return getCodegenApiValue(fieldType, static_cast<FieldType>(type));
}

int Field::getName(char* buffer, int* size) const { return getCodegenApiString(name, buffer, size); }

int Field::getIsNull(bool* null) const { return getCodegenApiValue(null, isNull); }

int Field::getCount(int* count) const { return getCodegenApiValue(count, getCount()); }

int Field::getValueAsInteger(long long* out) const {
  // The type test comes first, so the integer getter on a Timestamp field fails.
  if (type != Iso22376::FieldInteger) return InvalidParameter;
  return getCodegenApiValue(out, static_cast<long long>(getValueAsInteger()));
}

int Field::getValueAsBoolean(bool* out) const {
  if (type != Iso22376::FieldBoolean) return InvalidParameter;
  return getCodegenApiValue(out, getValueAsBoolean());
}

int Field::getValueAsFloat(float* out) const {
  if (type != Iso22376::FieldFloat) return InvalidParameter;
  return getCodegenApiValue(out, getValueAsFloat());
}

int Field::getValueAsString(char* buffer, int* size) const {
  if (type != Iso22376::FieldString) return InvalidParameter;
  return getCodegenApiString(text, buffer, size);
}

int Field::getValueAsBinary(unsigned char* buffer, int* size) const {
  if (type != Iso22376::FieldBinary) return InvalidParameter;
  return getCodegenApiBinary(bytes, buffer, size);
}

// A Timestamp made from a calendar value keeps -1 as its seconds; its stored
// UTC date and time give the real count.
int64_t Field::timestampSeconds() const {
  // Example: a stored -1 with a valid date and time returns the converted count, and a stored -1
  // with an invalid date stays -1; any other value is returned as stored.
  const int64_t seconds = getValueAsInteger();
  if (seconds == -1 && date.isDateTimeValid()) return convertDate2SecondFromRef(date);
  return seconds;
}

int Field::getValueAsTimestamp(long long* out) const {
  if (type != Iso22376::FieldTimestamp) return InvalidParameter;
  return getCodegenApiValue(out, static_cast<long long>(timestampSeconds()));
}

int Field::getValueAsDate(korvTavroDateTime* out) {
  // Date and Timestamp fields qualify; a Time field is rejected before any object is made.
  if (out == nullptr || (type != Iso22376::FieldDate && type != Iso22376::FieldTimestamp)) return InvalidParameter;
  auto* result = new DateTime(datePart(getValueAsDateTime()));
  storeNewObject(out, result);
  return result->isDateValid() ? Success : ObjectDoesNotExist;
}

int Field::getValueAsTime(korvTavroDateTime* out) {
  // Timestamp and Time fields qualify; a Date field is rejected.
  if (out == nullptr || (type != Iso22376::FieldTimestamp && type != Iso22376::FieldTime)) return InvalidParameter;
  auto* result = new DateTime(timePart(getValueAsDateTime()));
  storeNewObject(out, result);
  return result->isTimeValid() ? Success : ObjectDoesNotExist;
}

// All three date types qualify; the whole stored value is copied, and the status follows its
// combined validity.
int Field::getValueAsDateTime(korvTavroDateTime* out) {
  if (out == nullptr ||
      (type != Iso22376::FieldDate && type != Iso22376::FieldTimestamp && type != Iso22376::FieldTime)) {
    return InvalidParameter;
  }
  auto* result = new DateTime(getValueAsDateTime());
  storeNewObject(out, result);
  return result->isDateTimeValid() ? Success : ObjectDoesNotExist;
}

int Field::getValueAsIntegerArray(long long* values, int* count) const {
  if (type != Iso22376::FieldIntegerArray) return InvalidParameter;
  return copyScalarArray(
      *this, values, count, [](const Variant& v) { return static_cast<long long>(v.asInteger()); },
      [](const Iso22376::Field& e) { return static_cast<long long>(e.getValueAsInteger()); });
}

int Field::getValueAsBooleanArray(bool* values, int* count) const {
  if (type != Iso22376::FieldBooleanArray) return InvalidParameter;
  return copyScalarArray(
      *this, values, count, [](const Variant& v) { return v.asBoolean(); },
      [](const Iso22376::Field& e) { return e.getValueAsBoolean(); });
}

int Field::getValueAsFloatArray(float* values, int* count) const {
  if (type != Iso22376::FieldFloatArray) return InvalidParameter;
  return copyScalarArray(
      *this, values, count, [](const Variant& v) { return v.asFloat(); },
      [](const Iso22376::Field& e) { return e.getValueAsFloat(); });
}

// The plain list is returned as stored, while element children go through timestampSeconds, so
// only elements get their -1 entries converted from the calendar value.
int Field::getValueAsTimestampArray(long long* values, int* count) const {
  if (type != Iso22376::FieldTimestampArray) return InvalidParameter;
  return copyScalarArray(
      *this, values, count, [](const Variant& v) { return static_cast<long long>(v.asInteger()); },
      [](const Iso22376::Field& e) {
        // A base-class element has no timestampSeconds and gives its raw integer.
        const Field* element = dynamic_cast<const Field*>(&e);
        return static_cast<long long>(element != nullptr ? element->timestampSeconds() : e.getValueAsInteger());
      });
}

int Field::getValueAsStringArray(korvTavroStringArray* out) const {
  if (out == nullptr || type != Iso22376::FieldStringArray) return InvalidParameter;
  // A bad handle status is returned before the caller's array is touched.
  const int status = StringArray::checkHandle(out);
  if (status != Success) return status;
  StringArray* array = StringArray::getObject(out);
  array->clear();
  // As with the scalar arrays, the plain texts win; otherwise each element's text is taken.
  if (!texts.empty()) {
    for (const std::string& entry : texts) array->add(entry);
  } else {
    for (const Iso22376::Field* element : items) array->add(element->text);
  }
  return Success;
}

int Field::getValueAsDateTimeArray(korvTavroDateTimeArray* out) {
  if (out == nullptr || type != Iso22376::FieldDateArray) return InvalidParameter;
  const int status = DateTimeArray::checkHandle(out);
  if (status != Success) return status;
  DateTimeArray* array = DateTimeArray::getObject(out);
  array->clear();
  // The plain dates win; otherwise each element's full date and time becomes a new object added to
  // the caller's list.
  if (!dates.empty()) {
    for (const Iso22376::DateTime& entry : dates) array->add(new DateTime(entry));
  } else {
    for (Iso22376::Field* element : items) array->add(new DateTime(element->getValueAsDateTime()));
  }
  return Success;
}

int Field::getKeys(korvTavroStringArray* out) const {
  // Only Objects have keys; every other type gives InvalidParameter.
  if (!isObject()) return InvalidParameter;
  return appendKeys(fields, out);
}

int Field::containsKey(const char* key, bool* found) const {
  if (key == nullptr || !isObject()) return InvalidParameter;
  return getCodegenApiValue(found, containsKey(key));
}

int Field::get(const char* key, korvTavroField* out) const {
  if (key == nullptr || out == nullptr || !isObject()) return InvalidParameter;
  // A missing child, or one not of this class, gives InvalidParameter and leaves out as it was.
  Field* child = asField(get(std::string(key)));
  if (child == nullptr) return InvalidParameter;
  return storeSharedObject(out, child);
}

// There is no type check: any field whose indexed child is of this class can hand it out, and a
// null lookup gives InvalidParameter.
int Field::getObjectAtIndex(int index, korvTavroField* out) const {
  if (out == nullptr) return InvalidParameter;
  Field* element = asField(get(index));
  if (element == nullptr) return InvalidParameter;
  return storeSharedObject(out, element);
}

int Field::getBinaryAtIndex(int index, unsigned char* buffer, int* size) const {
  if (type != Iso22376::FieldBinaryArray) return InvalidParameter;
  const Iso22376::Field* element = get(index);
  if (element == nullptr) return InvalidParameter;
  return getCodegenApiBinary(element->bytes, buffer, size);
}

int Field::getExtensionType(FieldExtensionType* extensionType) const {
  return getCodegenApiValue(extensionType, getExtensionType());
}

int Field::getFieldExtension(korvTavroExtension* out) const { return storeSharedObject(out, extension_); }

int Field::getVisibilityCondition(VisibilityCondition* condition) const {
  return getCodegenApiValue(condition, visibilityCondition_);
}

// Searches members at every depth for a non-null leaf with this extension type.
int Field::containsExtension(FieldExtensionType extensionType, bool* found) const {
  return getCodegenApiValue(found, containsExtensions(extensionType));
}

int Field::getContainsBiometrics(bool* found) const {
  return getCodegenApiValue(found, containsExtensions(FieldExtensionType::Biometric));
}

// For Objects and ObjectArrays, only the direct members' own extensions are compared, not deeper
// levels.
int Field::containsExtensionByName(const char* extensionName, bool* found) const {
  return getCodegenApiValue(found, containsExtensionsByName(extensionName));
}

int Field::containsBiometricData(BiometricDataType dataType, const char* format, bool* found) const {
  return getCodegenApiValue(found, checkBiometric(dataType, format));
}

int Field::getLocalizedLabel(const char* language, char* buffer, int* size) const {
  // The false flag makes the name the fallback when there are no labels, so the pointer measured
  // is never null.
  const char* label = getLocalizedLabel(language, false);
  return getCodegenApiText(label, std::char_traits<char>::length(label), buffer, size);
}

int Field::getLocalizedValue(const char* language, char* buffer, int* size) const {
  if (type != Iso22376::FieldString) return InvalidParameter;
  // The lookup falls back to the raw text, so the pointer measured is never null.
  const char* value = getLocalizedValue(language);
  return getCodegenApiText(value, std::char_traits<char>::length(value), buffer, size);
}

// ---- Queries

FieldExtensionType Field::getExtensionType() const {
  FieldExtensionType extensionType = FieldExtensionType::None;
  // The status is ignored; without an extension the type stays None.
  if (extension_ != nullptr) extension_->getExtensionType(&extensionType);
  return extensionType;
}

bool Field::checkExtension(const char* extensionName) const {
  return extension_ != nullptr && extension_->checkName(extensionName);
}

const unsigned char* Field::getValueAsBinary(int* count) const {
  if (type != Iso22376::FieldBinary) return nullptr;
  if (count != nullptr) *count = static_cast<int>(bytes.size());
  return bytes.data();
}

const char* Field::getLocalizedLabel(const char* language, bool nullWhenNone) const {
  if (localizedLabels_.empty()) return nullWhenNone ? nullptr : name.c_str();
  if (language != nullptr) {
    auto found = localizedLabels_.find(language);
    if (found != localizedLabels_.end()) return found->second.c_str();
  }
  // A null or unmatched language gets the first label in key order; for example, labels for de and
  // en asked for fr give the de label.
  return localizedLabels_.begin()->second.c_str();
}

const char* Field::getLocalizedValue(const char* language) const {
  // The text itself is the key into the dictionary; without a language, a dictionary, an entry or
  // any translation, the text is returned unchanged.
  if (language == nullptr || localizedDict_ == nullptr) return text.c_str();
  auto entry = localizedDict_->find(text);
  if (entry == localizedDict_->end() || entry->second.empty()) return text.c_str();
  auto translation = entry->second.find(language);
  if (translation != entry->second.end()) return translation->second.c_str();
  // Example: text M with translations for de and en, asked for fr, gives the de translation, the
  // first in key order.
  return entry->second.begin()->second.c_str();
}

// A null field never counts, even with an extension attached.
bool Field::hasOwnExtension() const { return getExtensionType() != FieldExtensionType::None && !isNull; }

bool Field::containsExtensions() const {
  // Containers look one level down at members' own extensions, unlike the typed form below, which
  // recurses.
  if (!isObject() && !isObjectArray()) return hasOwnExtension();
  for (const Field* member : members()) {
    if (member->hasOwnExtension()) return true;
  }
  return false;
}

bool Field::containsExtensions(FieldExtensionType extensionType) const {
  if (!isObject() && !isObjectArray()) return getExtensionType() == extensionType && !isNull;
  for (const Field* member : members()) {
    if (member->containsExtensions(extensionType)) return true;
  }
  return false;
}

bool Field::containsExtensionsByName(const char* extensionName) const {
  if (extensionName == nullptr) return false;
  if (!isObject() && !isObjectArray()) return checkExtension(extensionName);
  for (const Field* member : members()) {
    if (member->checkExtension(extensionName)) return true;
  }
  return false;
}

bool Field::passesBiometric(BiometricDataType dataType, const char* format) const {
  // An extension without properties, or a null field, never matches.
  if (extension_ == nullptr || extension_->getCount() == 0 || isNull) return false;
  const char* typeName = GetBiometricDataTypeString(static_cast<int>(dataType));
  // A data type with no name string cannot match.
  if (typeName == nullptr) return false;
  const char* declared = extension_->get("BiometricType");
  // Type is consulted only when BiometricType is absent, so a mismatch under BiometricType fails
  // even if Type would match.
  if (declared == nullptr) declared = extension_->get("Type");
  if (declared == nullptr || std::string(declared) != typeName) return false;
  // A null format matches any declared format, including none.
  if (format == nullptr) return true;
  const char* declaredFormat = extension_->get("Format");
  return declaredFormat != nullptr && std::string(declaredFormat) == format;
}

bool Field::checkBiometric(BiometricDataType dataType, const char* format) const {
  if (!isObject() && !isObjectArray()) return passesBiometric(dataType, format);
  for (const Field* member : members()) {
    if (member->checkBiometric(dataType, format)) return true;
  }
  return false;
}

void Field::findExtensions(FieldExtensionType extensionType, std::vector<Field*>& out) {
  // Only Objects are searched; an ObjectArray or a leaf adds nothing, unlike the two finders
  // below.
  if (!isObject()) return;
  for (Field* member : members()) {
    // The member itself is appended when a match lies anywhere inside it, not the leaf that
    // matched.
    if (member->containsExtensions(extensionType)) out.push_back(member);
  }
}

void Field::findExtensions(const char* extensionName, std::vector<Field*>& out) {
  if (extensionName == nullptr) return;
  // A leaf appends itself when its own extension has the name; containers test their direct
  // members only.
  if (!isObject() && !isObjectArray()) {
    if (checkExtension(extensionName)) out.push_back(this);
    return;
  }
  for (Field* member : members()) {
    if (member->checkExtension(extensionName)) out.push_back(member);
  }
}

void Field::findBiometrics(BiometricDataType dataType, const char* format, std::vector<Field*>& out) {
  if (!isObject() && !isObjectArray()) {
    if (passesBiometric(dataType, format)) out.push_back(this);
    return;
  }
  for (Field* member : members()) {
    // As in the type finder, the direct member is appended when any field inside it passes.
    if (member->checkBiometric(dataType, format)) out.push_back(member);
  }
}

}  // namespace korvTavroCpp
