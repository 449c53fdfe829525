# Benchmarks: each bench/*.cpp is one Google Benchmark program, built with the
# rest but never run by the tests.
file(GLOB ORVX_BENCH_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(f ${ORVX_BENCH_FILES})
  get_filename_component(name "${f}" NAME_WE)
  add_executable(bench_${name} ${f})
  target_link_libraries(bench_${name} PRIVATE orvx orvx_test_doubles benchmark::benchmark)
  target_compile_definitions(bench_${name} PRIVATE ORVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endforeach()
