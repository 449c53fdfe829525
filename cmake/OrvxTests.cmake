# Tests: every folder under tests/ that holds *_test.cpp files becomes one
# GoogleTest program (tests/core -> test_core, tests/platform/db ->
# test_platform_db). Folders named ui/ link the Qt layer and run offscreen.
# tests/support/ holds fixtures shared by the programs (servers, temporary
# folders, files); tests/data/ holds the real mails and the inputs that once
# broke the program (ORVX_TESTDATA_DIR).
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE ORVX_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
list(REMOVE_ITEM ORVX_TEST_SUPPORT ${CMAKE_SOURCE_DIR}/tests/support/doubles.cpp)
add_library(orvx_testsupport STATIC ${ORVX_TEST_SUPPORT} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(orvx_testsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(orvx_testsupport PUBLIC orvx orvx_test_doubles GTest::gtest)
target_link_libraries(orvx_testsupport PRIVATE OpenSSL::Crypto)
target_compile_definitions(orvx_testsupport PUBLIC
  ORVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ORVX_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
  ORVX_BINARY_DIR="${CMAKE_BINARY_DIR}")

file(GLOB_RECURSE ORVX_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
set(ORVX_TEST_DIRS "")
foreach(f ${ORVX_TEST_FILES})
  get_filename_component(d "${f}" DIRECTORY)
  list(APPEND ORVX_TEST_DIRS "${d}")
endforeach()
list(REMOVE_DUPLICATES ORVX_TEST_DIRS)

foreach(d ${ORVX_TEST_DIRS})
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${d}")
  string(REPLACE "/" "_" name "test_${rel}")
  file(GLOB files CONFIGURE_DEPENDS ${d}/*.cpp)
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE orvx_testsupport GTest::gtest_main GTest::gmock)
  set(props "")
  if(rel MATCHES "(^|/)ui$")
    target_link_libraries(${name} PRIVATE orvx_ui Qt6::Test)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ${props})
endforeach()

# What every file of src/ opened when it was compiled (the Ninja build's
# dependency log), against the layer table of the orvx_layer() calls: nothing
# of a layer above or beside, and a window reaches a higher layer's windows
# only through the registry. It reads the finished build, so it runs after it.
add_test(NAME LayerIncludes
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/cmake/check_includes.py ${CMAKE_SOURCE_DIR}
          ${CMAKE_BINARY_DIR} ${CMAKE_MAKE_PROGRAM})
