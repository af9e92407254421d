# The Java binding: korvTavro.jar (package eu.korv.tavro) and the natives inside libkorvTavro.
# javac -h writes the natives' prototypes, which the C++ sources include: a native whose
# parameters differ from its Java declaration does not compile.
include(UseJava)
set(KORV_JNI_DIR ${PROJECT_SOURCE_DIR}/jni)
file(GLOB KORV_JAVA_SOURCES CONFIGURE_DEPENDS ${KORV_JNI_DIR}/java/eu/korv/tavro/*.java)
set(KORV_JNI_HEADERS_DIR ${CMAKE_CURRENT_BINARY_DIR}/jni-headers)
add_jar(korvTavroJar SOURCES ${KORV_JAVA_SOURCES} OUTPUT_NAME korvTavro
  GENERATE_NATIVE_HEADERS korvTavroJniHeaders DESTINATION ${KORV_JNI_HEADERS_DIR})

file(GLOB KORV_JNI_SOURCES CONFIGURE_DEPENDS ${KORV_JNI_DIR}/*.cpp)
target_sources(korvTavro PRIVATE ${KORV_JNI_NATIVES} ${KORV_JNI_SOURCES})
target_include_directories(korvTavro PRIVATE ${JNI_INCLUDE_DIRS})
target_link_libraries(korvTavro PRIVATE korvTavroJniHeaders)
add_dependencies(korvTavro korvTavroJar)
install_jar(korvTavroJar DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT korvTavro)

if(KORV_BUILD_TESTS)
  include(${KORV_JNI_DIR}/tests/JniTests.cmake)
endif()
