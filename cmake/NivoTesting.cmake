# GoogleTest for both builds.  Debian ships the sources in /usr/src/googletest,
# which we compile with whatever compiler this build uses (the cross compiler
# included); elsewhere an installed GoogleTest package is used.
if(NOT NIVO_BUILD_TESTS)
  return()
endif()

set(NIVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(EXISTS ${NIVO_GTEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${NIVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()

# nivo_add_test(NAME name SOURCES ... LIBRARIES ... [LABELS ...] [GUI])
# One executable is one ctest entry: under Wine each process start costs about
# a second, so the cases of a whole area live in one program.
function(nivo_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBRARIES;LABELS;ARGS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} GTest::gtest)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  set(labels ${T_LABELS})
  if(T_GUI)
    list(APPEND labels gui)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 600)
  if(T_ENVIRONMENT)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
endfunction()
