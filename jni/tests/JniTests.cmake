# The Java tests (not in the ThreadSanitizer build, whose runtime a JVM cannot load late): a plain Java program over the jar and the library, with JNI checks on. The
# converters, which no native of the library calls, are reached through a test-only library.
if(KORV_SANITIZE STREQUAL "thread")
  return()
endif()
add_library(korvTavroJniProbe SHARED ${KORV_JNI_DIR}/tests/JniProbe.cpp ${KORV_JNI_DIR}/JniConverters.cpp)
target_include_directories(korvTavroJniProbe PRIVATE ${JNI_INCLUDE_DIRS} ${PROJECT_SOURCE_DIR} ${KORV_CAPI_GENERATED})
add_dependencies(korvTavroJniProbe korvTavroCapiGenerated)
set_target_properties(korvTavroJniProbe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

add_jar(korvTavroJniTests SOURCES ${KORV_JNI_DIR}/tests/JniTest.java INCLUDE_JARS korvTavroJar)
add_custom_target(korvTavroJniTestsAll ALL DEPENDS korvTavro korvTavroJniProbe korvTavroJniTests)

# The sanitizer build of the library needs its runtime loaded before the JVM starts; the JVM
# uses SIGSEGV itself and keeps memory to the end, hence the options.
set(KORV_JNI_TEST_ENV "${KORV_TEST_ENV}")
if(KORV_SANITIZE AND NOT KORV_SANITIZE STREQUAL "thread")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE KORV_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND KORV_JNI_TEST_ENV "LD_PRELOAD=${KORV_ASAN_RUNTIME}"
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
endif()
get_target_property(KORV_JAR_FILE korvTavroJar JAR_FILE)
get_target_property(KORV_JNI_TESTS_JAR korvTavroJniTests JAR_FILE)
add_test(NAME jni_java_tests
  COMMAND ${Java_JAVA_EXECUTABLE} -Xcheck:jni
          -Djava.library.path=$<TARGET_FILE_DIR:korvTavro>:${CMAKE_CURRENT_BINARY_DIR}
          -cp ${KORV_JAR_FILE}:${KORV_JNI_TESTS_JAR} JniTest ${KORV_TESTKIT_DIR}
          ${CMAKE_CURRENT_BINARY_DIR}/ctests/iso-KT01.png)
set_tests_properties(jni_java_tests PROPERTIES FIXTURES_REQUIRED "testkit;capi_picture" ENVIRONMENT "${KORV_JNI_TEST_ENV}"
  FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method")

# The README's install, C (pkg-config), CMake and Java lines, run as written against a scratch
# prefix (they need the Java binding, hence here).
add_test(NAME readme_lines
  COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/readme-test.sh ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}
          ${KORV_TESTKIT_DIR} ${CMAKE_BINARY_DIR}/readme-test)
set_tests_properties(readme_lines PROPERTIES FIXTURES_REQUIRED testkit
  ENVIRONMENT "${KORV_JNI_TEST_ENV};ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:verify_asan_link_order=0")
