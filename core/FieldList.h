// The fields handed to a caller at once, such as the results of a field search.
#pragma once

#include "core/ObjectList.h"

namespace korvTavroCpp {

// Declared in core/Field.h; operations that touch an element need that header.
class Field;

class FieldList;
using korvTavroFieldList = HandleRecord<FieldList>;

class FieldList : public ObjectList<Field>, public HandleOperations<FieldList> {
 public:
  // Searches append fields that stay in their tree, so the list takes a reference of its own.
  using ObjectList<Field>::addAndIncrementReference;
};

}  // namespace korvTavroCpp
