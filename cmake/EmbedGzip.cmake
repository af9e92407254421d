# Compresses INPUT with gzip (GZIP: the program) and writes OUTPUT, a C++ source defining
# SYMBOL (and SYMBOL_size) in NAMESPACE: a 4-byte big-endian length n, then the n bytes of
# the gzip stream.
execute_process(COMMAND ${GZIP} -9nc ${INPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${INPUT}")
endif()
file(READ ${OUTPUT}.gz hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR length "${digits} / 2")
set(prefix "")
foreach(shift 24 16 8 0)
  math(EXPR byte "(${length} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND prefix "${byte},")
endforeach()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
math(EXPR total "${length} + 4")
file(WRITE ${OUTPUT}
"// Generated from ${INPUT} at build time; do not edit.
#include <cstddef>

namespace ${NAMESPACE} {

extern const unsigned char ${SYMBOL}[];
extern const size_t ${SYMBOL}_size;

const unsigned char ${SYMBOL}[] = {
    ${prefix}
    ${bytes}
};
const size_t ${SYMBOL}_size = ${total};

}  // namespace ${NAMESPACE}
")
