# Fuzz targets: each fuzz/<name>_fuzz.cpp is one program fuzz_<name> with
# libFuzzer's entry point. Built with clang's libFuzzer they are fuzzers
# (fuzz/run.sh runs them for longer); otherwise a small driver runs them over
# the files they are given. Either way ctest runs each once over its seeds
# (fuzz/corpus/<name> and the folders fuzz/targets.txt lists) and over every
# input in tests/data/crashes.
add_library(orvx_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/fuzz/fuzz_support.cpp)
target_include_directories(orvx_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/fuzz)
target_link_libraries(orvx_fuzz_support PUBLIC orvx)

file(GLOB ORVX_CRASH_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/data/crashes/*)
list(FILTER ORVX_CRASH_INPUTS EXCLUDE REGEX "/README\\.md$")

file(STRINGS ${CMAKE_SOURCE_DIR}/fuzz/targets.txt ORVX_FUZZ_TARGETS REGEX "^[a-z]")
foreach(line ${ORVX_FUZZ_TARGETS})
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(POP_FRONT fields name)
  set(target fuzz_${name})
  add_executable(${target} ${CMAKE_SOURCE_DIR}/fuzz/${name}_fuzz.cpp)
  target_link_libraries(${target} PRIVATE orvx_fuzz_support)
  if(ORVX_LIBFUZZER)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/standalone_main.cpp)
  endif()

  set(seeds "")
  foreach(folder fuzz/corpus/${name} ${fields})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*)
    list(FILTER files EXCLUDE REGEX "\\.md$")
    list(APPEND seeds ${files})
  endforeach()
  # Given single files, libFuzzer runs each once and writes nothing.
  add_test(NAME ${target}.regression COMMAND ${target} ${seeds} ${ORVX_CRASH_INPUTS})
  set_tests_properties(${target}.regression PROPERTIES TIMEOUT 300)
endforeach()
