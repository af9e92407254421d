# One GoogleTest executable per subsystem, from the files in its tests/ folder.
find_package(GTest REQUIRED)
include(GoogleTest)

# The offline test PKI and signed documents, made before the trust tests run: in the build tree
# unless KORV_TESTKIT_DIR names a kit folder that several build trees share (scripts/test.sh).
# make-kit.sh leaves an up-to-date kit as it is.
set(KORV_TESTKIT_DIR ${CMAKE_BINARY_DIR}/testkit CACHE PATH "Folder of the test kit (named testkit)")
add_test(NAME testkit_setup
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/testkit/make-kit.sh ${KORV_TESTKIT_DIR})
set_tests_properties(testkit_setup PROPERTIES FIXTURES_SETUP testkit)
# The kit script refuses output folders that are not a kit's.
add_test(NAME testkit_output_guard
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/testkit/tests/make-kit-test.sh)
# The kit's own certificate and CRL maker writes what openssl ca writes from the same sections.
add_test(NAME testkit_pki_alike
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/testkit/tests/kit-pki-test.sh)

# One variable only: test discovery splits a list of them into separate arguments.
# AddressSanitizer's defaults (leak detection on) already apply.
set(KORV_TEST_ENV "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# Adds the GoogleTest executable name of the subsystem folder dir, linked to library and to the
# decoding code that draws and checks test pictures. The programs sit in build/tests, one level
# below the build root like the other programs, so that they find the picture reader as
# installed programs do.
function(korv_add_test_executable name dir library)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${library} korvTavroImage GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KORV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tests/data"
    KORV_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KORV_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KORV_TESTKIT_DIR="${KORV_TESTKIT_DIR}")
endfunction()

# The ThreadSanitizer build has one executable, the tests of seals on several threads, labelled
# "threads". Reports inside the uninstrumented third-party libraries are suppressed (see the file).
if(KORV_SANITIZE STREQUAL "thread")
  korv_add_test_executable(core_threads_tests core korvTavroStatic
    ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/TavroThreadsTest.cpp)
  gtest_discover_tests(core_threads_tests
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES FIXTURES_REQUIRED testkit LABELS threads
      ENVIRONMENT "TSAN_OPTIONS=second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_SOURCE_DIR}/scripts/tsan.supp")
  return()
endif()

foreach(dir IN LISTS KORV_SUBSYSTEMS ITEMS capi)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tests/*.cpp)
  if(NOT test_sources)
    continue()
  endif()
  string(REPLACE "/" "_" name "${dir}")
  set(tested_library korvTavroStatic)
  if(dir STREQUAL "capi")
    set(tested_library korvTavroCapiObjects)
  endif()
  korv_add_test_executable(${name}_tests ${dir} ${tested_library} ${test_sources})
  set(fixture_properties "")
  if(dir MATCHES "^(trust|core|capi)")
    set(fixture_properties FIXTURES_REQUIRED testkit)
  endif()
  gtest_discover_tests(${name}_tests
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${fixture_properties} ENVIRONMENT "${KORV_TEST_ENV}")
endforeach()

# The sandbox tests run the probe built beside the reader (image/reader), also under stand-in
# kernels (image/tests/kernel).
if(TARGET image_tests AND TARGET korvTavroSandboxProbe)
  add_subdirectory(image/tests/kernel)
  add_dependencies(image_tests korvTavroSandboxProbe korvTavroStandInKernel)
  target_compile_definitions(image_tests PRIVATE KORV_READER_PATH="$<TARGET_FILE:${KORV_READER_NAME}>")
endif()

# The host of picture readers the image tests run as a process of their own: as the tests are
# built, and plain with the reader stand-ins (image/tests/host).
if(TARGET image_tests)
  add_executable(korvReaderHost ${CMAKE_CURRENT_SOURCE_DIR}/image/tests/host/ReaderHost.cpp)
  target_link_libraries(korvReaderHost PRIVATE korvTavroImage)
  set_target_properties(korvReaderHost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The same through the C API's barcode reader.
  add_executable(korvCapiReaderHost ${CMAKE_CURRENT_SOURCE_DIR}/image/tests/host/CapiReaderHost.cpp)
  target_link_libraries(korvCapiReaderHost PRIVATE korvTavroCapiObjects)
  set_target_properties(korvCapiReaderHost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_subdirectory(image/tests/host)
  # The stand-in readers are its dependencies too (image/tests/host).
  add_dependencies(image_tests korvReaderHost korvCapiReaderHost korvReaderHostPlain korvReaderNeedingLibrary)
endif()

# The tests that bound what a refused picture may allocate measure the heap as the benchmark does.
foreach(name IN ITEMS image_tests capi_tests)
  if(TARGET ${name})
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/bench/HeapPeak.cpp)
  endif()
endforeach()
