/*
 * Lets callers read each calendar part and validity flag of a date through status-returning
 * out-parameter methods, each passing the base value to the shared Utils helpers.
 */
#include "core/DateTime.h"

#include "core/Utils.h"

namespace korvTavroCpp {

int DateTime::getYear(int* value) const { return getCodegenApiValue(value, year); }
int DateTime::getMonth(int* value) const { return getCodegenApiValue(value, month); }
int DateTime::getDay(int* value) const { return getCodegenApiValue(value, day); }
int DateTime::getHour(int* value) const { return getCodegenApiValue(value, hour); }
int DateTime::getMinute(int* value) const { return getCodegenApiValue(value, minute); }
int DateTime::getSecond(int* value) const { return getCodegenApiValue(value, second); }

// The no-argument call resolves to the base query through the class's using-declarations, so these
// wrappers do not call themselves.
int DateTime::isValid(bool* value) const { return getCodegenApiValue(value, isValid()); }
int DateTime::isDateValid(bool* value) const { return getCodegenApiValue(value, isDateValid()); }
int DateTime::isTimeValid(bool* value) const { return getCodegenApiValue(value, isTimeValid()); }
int DateTime::isDateTimeValid(bool* value) const { return getCodegenApiValue(value, isDateTimeValid()); }

// Likewise, toString() here is the base text form.
int DateTime::toString(char* buffer, int* size) const { return getCodegenApiString(toString(), buffer, size); }

}  // namespace korvTavroCpp
