# libFuzzer targets for the decisions that take outside input. Built only with
# -DBRENVALE_FUZZ=ON and clang; tests/fuzz/run configures, builds and runs them.
option(BRENVALE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(NOT BRENVALE_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(WARNING "BRENVALE_FUZZ needs clang (CXX=clang++); no fuzz targets are built")
  return()
endif()

# The core is what is fuzzed: give it the coverage instrumentation that libFuzzer steers by,
# without libFuzzer's main(), which only the fuzz targets link.
target_compile_options(brenvale_core PRIVATE -fsanitize=fuzzer-no-link)

set(BRENVALE_FUZZ_TARGETS
  fuzz_bridge_request
  fuzz_asset_path
  fuzz_origin
  fuzz_window_state_file
  fuzz_handover)

foreach(fuzz_target ${BRENVALE_FUZZ_TARGETS})
  add_executable(${fuzz_target} ${CMAKE_SOURCE_DIR}/tests/fuzz/${fuzz_target}.cpp)
  target_compile_options(${fuzz_target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${fuzz_target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${fuzz_target} PRIVATE brenvale_core)
  target_include_directories(${fuzz_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${fuzz_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()

# One target that builds them all.
add_custom_target(fuzz_targets DEPENDS ${BRENVALE_FUZZ_TARGETS})
