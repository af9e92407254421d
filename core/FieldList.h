// The fields handed to a caller at once, such as the results of a field search.
#pragma once

#include "core/Field.h"
#include "core/ObjectList.h"

namespace korvTavroCpp {

extern template class ObjectList<Field>;

class FieldList;
using korvTavroFieldList = HandleRecord<FieldList>;

class FieldList : public ObjectList<Field>, public HandleOperations<FieldList> {
 public:
  // Searches append fields that stay in their tree, so the list takes a reference of its own.
  using ObjectList<Field>::addAndIncrementReference;
};

}  // namespace korvTavroCpp
