# Writes the build's identification for the version resources, run at every
# build (cmake -P):
#   -DSOURCE=<repository>  -DOUTPUT=<header to write>
# The build number is the number of commits up to the one built, the commit is
# its short hash (with "+" when the sources differ from it).  Without git (a
# source archive) the number is 0 and the commit "unknown".  The header is
# rewritten only when its text changes, so an unchanged build recompiles
# nothing.
find_package(Git QUIET)
set(number 0)
set(commit unknown)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-list --count HEAD
    OUTPUT_VARIABLE counted OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE counted_result ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} rev-parse --short=9 HEAD
    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE hash_result ERROR_QUIET)
  if(counted_result EQUAL 0 AND hash_result EQUAL 0 AND counted MATCHES "^[0-9]+$")
    set(number ${counted})
    set(commit ${hash})
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE} diff --quiet HEAD --
      RESULT_VARIABLE dirty ERROR_QUIET)
    if(NOT dirty EQUAL 0)
      set(commit "${commit}+")
    endif()
  endif()
endif()
# The version resource keeps each part of a version in 16 bits.
if(number GREATER 65535)
  set(number 65535)
endif()
set(text "// Made at build time by cmake/NivoBuildId.cmake; not kept in the repository.
#define NIVO_BUILD_NUMBER ${number}
#define NIVO_BUILD_COMMIT \"${commit}\"
#define NIVO_BUILD_INTERNAL_NAME \"mascot ${commit}\"
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
