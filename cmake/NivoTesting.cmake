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

# nivo_add_test(NAME name SOURCES ... LIBRARIES ... [LABELS ...] [GUI] [MASCOT_WINDOW])
# One executable is one ctest entry: under Wine each process start costs about
# a second, so the cases of a whole area live in one program.
# MASCOT_WINDOW: the program makes the host's mascot window or starts
# mascot.exe.  One such window may exist per Wine server (a second start ends
# as a second instance), so these programs take one lock and parallel ctest
# never runs two of them at once.
function(nivo_add_test)
  cmake_parse_arguments(T "GUI;MASCOT_WINDOW" "NAME" "SOURCES;LIBRARIES;LABELS;ARGS;ENVIRONMENT" ${ARGN})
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
  if(T_MASCOT_WINDOW)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK mascot_window)
  endif()
endfunction()
