# Fuzz targets, one shape for all of them:
#   nivo_add_fuzz_target(NAME name SOURCES ... [LIBRARIES ...] [DEFINITIONS ...]
#                        [INCLUDES ...])
# builds fuzz_<name> from sources that define LLVMFuzzerTestOneInput.  Its
# committed inputs live beside the calling CMakeLists.txt: corpus/<name> (grown
# by the fuzzer, minimized) and regression/<name> (reproducers of faults found,
# each named after what it shows).
#   - With NIVO_FUZZ=ON (clang): a libFuzzer program under ASan/UBSan; the build
#     lists it in fuzz_targets.txt (name, program, corpus, regression folder)
#     for scripts/fuzz.sh.
#   - Otherwise (natively): the same sources with a replay driver, and a ctest
#     entry (labels fuzz, native) that runs every committed input once under
#     the sanitizers, so a fixed fault stays fixed.
option(NIVO_FUZZ "Build libFuzzer targets (clang only)" OFF)
if(NIVO_FUZZ)
  # The portable modules under test carry the fuzzer's coverage too, not only
  # the target's own file: without it libFuzzer sees no new paths inside them
  # and grows no corpus that reaches deeper.
  target_compile_options(nivo_native_checks INTERFACE -fsanitize=fuzzer-no-link)
endif()
set(NIVO_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz_targets.txt)
file(WRITE ${NIVO_FUZZ_LIST} "")

function(nivo_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBRARIES;DEFINITIONS;INCLUDES" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${F_NAME})
  set(regression ${CMAKE_CURRENT_SOURCE_DIR}/regression/${F_NAME})
  set(target fuzz_${F_NAME})
  if(NIVO_FUZZ)
    add_executable(${target} ${F_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    file(APPEND ${NIVO_FUZZ_LIST} "${F_NAME} ${CMAKE_CURRENT_BINARY_DIR}/${target} ${corpus} ${regression}\n")
  else()
    add_executable(${target} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tools/fuzz/replay_main.cpp)
    target_link_libraries(${target} PRIVATE nivo_native_checks)
    set(inputs ${corpus})
    if(EXISTS ${regression})
      list(APPEND inputs ${regression})
    endif()
    add_test(NAME fuzz_corpus_${F_NAME} COMMAND ${target} ${inputs})
    # The readers report every broken input; the replay shows only faults.
    set_tests_properties(fuzz_corpus_${F_NAME} PROPERTIES LABELS "fuzz;native" ENVIRONMENT NIVO_QUIET_ERROR_LOG=1)
  endif()
  target_compile_definitions(${target} PRIVATE ${F_DEFINITIONS})
  target_include_directories(${target} PRIVATE ${F_INCLUDES} ${CMAKE_SOURCE_DIR}/tools/fuzz)
  target_link_libraries(${target} PRIVATE ${F_LIBRARIES})
endfunction()
