# ORVX_SANITIZE=ON builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer (undefined behaviour stops the program).
# scripts/test.sh builds such a second tree (build-asan) and runs the whole
# suite in it. With clang the code also carries libFuzzer's coverage
# instrumentation, so the fuzz targets of that tree are real fuzzers.
#
# Every program of such a build gets cmake/sanitizer_defaults.cpp: the
# sanitizers' default options and the one leak suppression (libraries of the
# desktop stack that keep their caches until exit), so a test run straight
# from ctest or the shell behaves like the test command's.
option(ORVX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(ORVX_LIBFUZZER OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer")
  check_cxx_source_compiles(
    "#include <cstdint>
     #include <cstddef>
     extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
    ORVX_HAVE_LIBFUZZER)
  unset(CMAKE_REQUIRED_FLAGS)
  if(ORVX_HAVE_LIBFUZZER)
    set(ORVX_LIBFUZZER ON)
  endif()
endif()

if(ORVX_SANITIZE)
  set(ORVX_SANITIZERS address,undefined)
  add_compile_options(-fsanitize=${ORVX_SANITIZERS} -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  if(ORVX_LIBFUZZER)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  add_link_options(-fsanitize=${ORVX_SANITIZERS})

  # Added to every program once all targets are known.
  function(orvx_sanitizer_defaults)
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/sanitizer_defaults.cpp)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvx_sanitizer_defaults)
endif()
