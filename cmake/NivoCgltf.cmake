# The glTF reader of the 3D kit: the target nivo_cgltf carries cgltf (one C
# header, from Debian's meshoptimizer source package, which
# scripts/fetch_cgltf.sh keeps in a cache outside the clone) and nlohmann/json
# (Debian's nlohmann-json3-dev), which reads the VRM extensions that cgltf
# hands over as JSON text.  Both are copied or linked into the build tree so
# that a cross build puts no other Linux header on its path.
if(TARGET nivo_cgltf)
  return()
endif()
add_library(nivo_cgltf INTERFACE)
set(include ${CMAKE_BINARY_DIR}/gltf_include)
file(MAKE_DIRECTORY ${include})
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch_cgltf.sh
  OUTPUT_VARIABLE cgltf_header OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0 OR NOT EXISTS "${cgltf_header}")
  message(FATAL_ERROR "cgltf is missing: run scripts/setup.sh (scripts/fetch_cgltf.sh fetches it)")
endif()
configure_file(${cgltf_header} ${include}/cgltf.h COPYONLY)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 QUIET)
endif()
if(nlohmann_json_FOUND)
  target_link_libraries(nivo_cgltf INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(NIVO_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(CREATE_LINK ${NIVO_NLOHMANN_INCLUDE}/nlohmann ${include}/nlohmann SYMBOLIC)
endif()
target_include_directories(nivo_cgltf SYSTEM INTERFACE ${include})
