/*
 * Maps each field element name of a manifest to the name of its constraints element and its
 * FieldType code. The sixteen names cover every code except FieldUnknown and FieldTime, and all
 * eight array names share one constraints element.
 */
#include "iso22376/FieldType.h"

namespace Iso22376 {

const std::map<std::string, FieldDef>& fieldDefTable() {
  // A function-local static, built on the first call and never changed afterwards.
  static const std::map<std::string, FieldDef> table = {
      {"Integer", {"IntegerConstraints", FieldInteger}},
      {"Boolean", {"BooleanConstraints", FieldBoolean}},
      {"Float", {"FloatConstraints", FieldFloat}},
      {"String", {"StringConstraints", FieldString}},
      {"Binary", {"BinaryConstraints", FieldBinary}},
      {"Date", {"DateConstraints", FieldDate}},
      {"Timestamp", {"TimestampConstraints", FieldTimestamp}},
      {"Object", {"ObjectConstraints", FieldObject}},
      {"IntegerArray", {"ArrayConstraints", FieldIntegerArray}},
      {"BooleanArray", {"ArrayConstraints", FieldBooleanArray}},
      {"FloatArray", {"ArrayConstraints", FieldFloatArray}},
      {"StringArray", {"ArrayConstraints", FieldStringArray}},
      {"BinaryArray", {"ArrayConstraints", FieldBinaryArray}},
      {"DateArray", {"ArrayConstraints", FieldDateArray}},
      {"TimestampArray", {"ArrayConstraints", FieldTimestampArray}},
      {"ObjectArray", {"ArrayConstraints", FieldObjectArray}},
  };
  return table;
}

namespace {
// Builds the table during static initialisation, before any thread of the program runs.
const bool tableBuilt = !fieldDefTable().empty();
}  // namespace

}  // namespace Iso22376
