// The dates handed to a caller at once, such as the values of a date-array field.
#pragma once

#include "core/DateTime.h"
#include "core/ObjectList.h"

namespace korvTavroCpp {

extern template class ObjectList<DateTime>;

class DateTimeArray;
using korvTavroDateTimeArray = HandleRecord<DateTimeArray>;

// New elements are unset dates.
class DateTimeArray : public ObjectList<DateTime>, public HandleOperations<DateTimeArray> {};

}  // namespace korvTavroCpp
