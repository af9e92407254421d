// Field type codes, constraint keys and the table that links a manifest's field element
// names to them.
#pragma once

#include <map>
#include <string>

namespace Iso22376 {

// Codes above FieldTime are containers, from FieldIntegerArray up arrays.
enum FieldType : int {
  FieldUnknown = 0,
  FieldInteger = 1,
  FieldBoolean = 2,
  FieldFloat = 3,
  FieldString = 4,
  FieldBinary = 5,
  FieldDate = 6,
  FieldTimestamp = 7,
  FieldTime = 8,
  FieldObject = 9,
  FieldIntegerArray = 10,
  FieldBooleanArray = 11,
  FieldFloatArray = 12,
  FieldStringArray = 13,
  FieldBinaryArray = 14,
  FieldDateArray = 15,
  FieldTimestampArray = 16,
  FieldObjectArray = 17,
};

// Keys of a field's constraint texts, each named by the element that carries it.
enum ManifestConstraint : int {
  ConstraintMin = 1,
  ConstraintMax = 2,
  ConstraintMinSize = 3,
  ConstraintMaxSize = 4,
  ConstraintMinLength = 5,
  ConstraintMaxLength = 6,
  ConstraintPattern = 7,
  ConstraintEncoding = 8,
  ConstraintFrom = 9,
  ConstraintNotBefore = 10,
  ConstraintNotAfter = 11,
};

struct FieldDef {
  const char* constraintsName;  // null for FieldUnknown
  FieldType type;
};

// Field element name -> row. Built once before main runs and only read afterwards, so
// manifests may be loaded on several threads at once.
const std::map<std::string, FieldDef>& fieldDefTable();

}  // namespace Iso22376
