# The release of the program folder: a zip and a per-user installer, both
# named by the project's version.
#   cmake -DPROGRAM_DIR=<folder> -DRELEASE_DIR=<out> -DVERSION=x.y.z -DMAKENSIS=<makensis> -P release.cmake
# The program folder of a build may hold what runs left behind (settings,
# logs): only what the program ships is staged.
foreach(required PROGRAM_DIR RELEASE_DIR VERSION MAKENSIS)
  if(NOT ${required})
    message(FATAL_ERROR "release.cmake: ${required} is not set")
  endif()
endforeach()
set(name "NivoMascot-${VERSION}")
set(stage "${RELEASE_DIR}/stage/${name}")
file(REMOVE_RECURSE "${RELEASE_DIR}/stage")
file(MAKE_DIRECTORY "${stage}")
file(COPY "${PROGRAM_DIR}/" DESTINATION "${stage}"
     PATTERN "config.ini.bak" EXCLUDE PATTERN "*.log" EXCLUDE PATTERN "frame_trace.txt" EXCLUDE
     PATTERN "*.tmp" EXCLUDE)
# The program's own settings start from its defaults; a character's
# config.ini is part of the character and stays.
file(REMOVE "${stage}/config.ini")
if(NOT EXISTS "${stage}/mascot.exe")
  message(FATAL_ERROR "release.cmake: ${PROGRAM_DIR} holds no mascot.exe")
endif()

set(zip "${RELEASE_DIR}/${name}.zip")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${name}"
                WORKING_DIRECTORY "${RELEASE_DIR}/stage" RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  message(FATAL_ERROR "release.cmake: the zip could not be made")
endif()

set(list "${RELEASE_DIR}/stage/uninstall_list.nsh")
execute_process(COMMAND "${CMAKE_COMMAND}" -DPROGRAM_DIR=${stage} -DOUTPUT=${list}
                -P "${CMAKE_CURRENT_LIST_DIR}/uninstall_list.cmake" RESULT_VARIABLE listed)
set(setup "${RELEASE_DIR}/${name}-setup.exe")
file(REMOVE "${setup}")
execute_process(COMMAND "${MAKENSIS}" -V2 -INPUTCHARSET UTF8 "-DVERSION=${VERSION}" "-DPROGRAM_DIR=${stage}"
                        "-DUNINSTALL_LIST=${list}" "-DOUTPUT=${setup}" "${CMAKE_CURRENT_LIST_DIR}/mascot.nsi"
                RESULT_VARIABLE made)
if(NOT listed EQUAL 0 OR NOT made EQUAL 0)
  message(FATAL_ERROR "release.cmake: makensis failed")
endif()
message(STATUS "release: ${zip}")
message(STATUS "release: ${setup}")
