/*
 * Instantiates the date list template here once, for the extern declaration.
 */
#include "core/DateTimeArray.h"

namespace korvTavroCpp {

template class ObjectList<DateTime>;

}  // namespace korvTavroCpp
