// The caller-visible node of a decoded seal: the value tree's field with
// reference-counted children, the manifest's extension, labels and value
// dictionary, and typed getters that report misuse with status codes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/DateTimeArray.h"
#include "core/Extension.h"
#include "core/ManifestField.h"
#include "core/Shareable.h"
#include "core/StringArray.h"
#include "iso22376/Field.h"
#include "iso22376/ManifestField.h"

namespace korvTavroCpp {

class Field;
using korvTavroField = HandleRecord<Field>;

class Field : public Iso22376::Field, public Shareable, public HandleOperations<Field> {
 public:
  using LocalizedDictionary = Iso22376::LocalizedDictionary;

  Field() = default;
  explicit Field(Iso22376::FieldType type) : Iso22376::Field(type) {}
  explicit Field(FieldType type) : Iso22376::Field(static_cast<Iso22376::FieldType>(type)) {}
  Field(const std::string& name, Iso22376::FieldType type) : Iso22376::Field(name, type) {}
  Field(const std::string& name, FieldType type)
      : Iso22376::Field(name, static_cast<Iso22376::FieldType>(type)) {}
  ~Field() override;

  // Every child is of this class; the parent that adds it owns the first reference.
  Iso22376::Field* createField(const std::string& name, Iso22376::FieldType type) override;
  // Releases the children (callers' references keep them alive, detached), then
  // resets the value. Extension, labels, dictionary and condition stay.
  void clear() override;

  // The field's extension, created empty when there is none.
  Extension* createExtension();
  // Shared with the manifest, so the table outlives a reload or an emptied manifest.
  void setLocalizedDict(std::shared_ptr<const LocalizedDictionary> dictionary) {
    localizedDict_ = std::move(dictionary);
  }
  void setLocalizedLabels(const std::map<std::string, std::string>& labels) { localizedLabels_ = labels; }

  using Iso22376::Field::clear;
  using Iso22376::Field::containsKey;
  using Iso22376::Field::get;
  using Iso22376::Field::getCount;
  using Iso22376::Field::getKeys;
  using Iso22376::Field::getValueAsBoolean;
  using Iso22376::Field::getValueAsDateTime;
  using Iso22376::Field::getValueAsFloat;
  using Iso22376::Field::getValueAsInteger;
  using Iso22376::Field::getValueAsStringArray;

  // ---- Getters for callers: a field of another type, or a null output, gives
  // InvalidParameter and nothing is written.
  int getFieldType(FieldType* fieldType) const;
  int getName(char* buffer, int* size) const;
  int getIsNull(bool* null) const;
  int getCount(int* count) const;

  int getValueAsInteger(long long* out) const;
  int getValueAsBoolean(bool* out) const;
  int getValueAsFloat(float* out) const;
  int getValueAsString(char* buffer, int* size) const;
  int getValueAsBinary(unsigned char* buffer, int* size) const;
  int getValueAsTimestamp(long long* out) const;

  // Each stores a new date object, even when the part asked for is absent (then ObjectDoesNotExist).
  int getValueAsDate(korvTavroDateTime* out);
  int getValueAsTime(korvTavroDateTime* out);
  int getValueAsDateTime(korvTavroDateTime* out);

  // The list given with the field, else the decoded elements, by the count protocol.
  int getValueAsIntegerArray(long long* values, int* count) const;
  int getValueAsBooleanArray(bool* values, int* count) const;
  int getValueAsFloatArray(float* values, int* count) const;
  int getValueAsTimestampArray(long long* values, int* count) const;
  // The caller's list is emptied first.
  int getValueAsStringArray(korvTavroStringArray* out) const;
  int getValueAsDateTimeArray(korvTavroDateTimeArray* out);

  // Appends the child names without emptying the caller's list.
  int getKeys(korvTavroStringArray* out) const;
  int containsKey(const char* key, bool* found) const;
  int get(const char* key, korvTavroField* out) const;
  int getObjectAtIndex(int index, korvTavroField* out) const;
  int getBinaryAtIndex(int index, unsigned char* buffer, int* size) const;

  int getExtensionType(FieldExtensionType* extensionType) const;
  int getFieldExtension(korvTavroExtension* out) const;
  int getVisibilityCondition(VisibilityCondition* condition) const;
  int containsExtension(FieldExtensionType extensionType, bool* found) const;
  int getContainsBiometrics(bool* found) const;
  int containsExtensionByName(const char* extensionName, bool* found) const;
  int containsBiometricData(BiometricDataType dataType, const char* format, bool* found) const;
  int getLocalizedLabel(const char* language, char* buffer, int* size) const;
  int getLocalizedValue(const char* language, char* buffer, int* size) const;

  // ---- Queries for the seal object and the renderings

  FieldExtensionType getExtensionType() const;
  bool checkExtension(const char* extensionName) const;
  // The bytes of a Binary field (count written when given); null for other types.
  const unsigned char* getValueAsBinary(int* count) const;
  // Null only when the field has no labels and nullWhenNone is set.
  const char* getLocalizedLabel(const char* language, bool nullWhenNone) const;
  const char* getLocalizedValue(const char* language) const;

  bool containsExtensions() const;
  bool containsExtensions(FieldExtensionType extensionType) const;
  bool containsExtensionsByName(const char* extensionName) const;
  bool checkBiometric(BiometricDataType dataType, const char* format) const;

  // Append matching fields in walk order, without taking references.
  void findExtensions(FieldExtensionType extensionType, std::vector<Field*>& out);
  void findExtensions(const char* extensionName, std::vector<Field*>& out);
  void findBiometrics(BiometricDataType dataType, const char* format, std::vector<Field*>& out);

 private:
  bool isObject() const { return type == Iso22376::FieldObject; }
  bool isObjectArray() const { return type == Iso22376::FieldObjectArray; }
  // The named children of an Object or the elements of an ObjectArray, in order.
  std::vector<Field*> members() const;
  std::vector<Field*> elements() const;
  bool hasOwnExtension() const;
  bool passesBiometric(BiometricDataType dataType, const char* format) const;
  int64_t timestampSeconds() const;
  void releaseChildren();

  Extension* extension_ = nullptr;
  std::map<std::string, std::string> localizedLabels_;
  std::shared_ptr<const LocalizedDictionary> localizedDict_;
  VisibilityCondition visibilityCondition_ = VisibilityCondition::Always;
};

}  // namespace korvTavroCpp
