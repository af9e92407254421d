/*
 * Holds the one explicit instantiation of the field list template.
 */
#include "core/FieldList.h"

namespace korvTavroCpp {

template class ObjectList<Field>;

}  // namespace korvTavroCpp
