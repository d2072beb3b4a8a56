# Bullet physics for the 3D kit: the target nivo_bullet carries Bullet's
# collision, dynamics and linear-math libraries.  Natively they come from the
# system (Debian's libbullet-dev); for Windows we build them as static
# libraries from Debian's Bullet source package, which scripts/fetch_bullet.sh
# unpacks once per version into the third-party cache outside the clone
# ($NIVO_CACHE, default ~/.cache/nivo-mascot); ccache keeps the compiled objects.
add_library(nivo_bullet INTERFACE)
if(CMAKE_CROSSCOMPILING OR WIN32)
  if(DEFINED ENV{NIVO_CACHE})
    set(nivo_cache $ENV{NIVO_CACHE})
  else()
    set(nivo_cache $ENV{HOME}/.cache/nivo-mascot)
  endif()
  set(NIVO_BULLET_FOLDER ${nivo_cache}/bullet-3.24+dfsg-2 CACHE PATH "Where Bullet's source package is unpacked")
  set(bullet_source ${NIVO_BULLET_FOLDER}/bullet-3.24+dfsg/src)
  if(NOT EXISTS ${bullet_source}/btBulletDynamicsAll.cpp)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch_bullet.sh ${NIVO_BULLET_FOLDER} RESULT_VARIABLE fetched)
  endif()
  if(NOT EXISTS ${bullet_source}/btBulletDynamicsAll.cpp)
    message(FATAL_ERROR "Bullet's source is missing in ${NIVO_BULLET_FOLDER}: run scripts/setup.sh")
  endif()
  # Bullet ships one amalgamated source per library.
  add_library(bullet_linear_math STATIC ${bullet_source}/btLinearMathAll.cpp)
  add_library(bullet_collision STATIC ${bullet_source}/btBulletCollisionAll.cpp)
  add_library(bullet_dynamics STATIC ${bullet_source}/btBulletDynamicsAll.cpp)
  foreach(library bullet_linear_math bullet_collision bullet_dynamics)
    target_include_directories(${library} SYSTEM PUBLIC ${bullet_source})
    target_compile_options(${library} PRIVATE -w)
    set_target_properties(${library} PROPERTIES CXX_STANDARD 11 CXX_EXTENSIONS ON)
  endforeach()
  target_link_libraries(bullet_collision PUBLIC bullet_linear_math)
  target_link_libraries(bullet_dynamics PUBLIC bullet_collision)
  target_link_libraries(nivo_bullet INTERFACE bullet_dynamics)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
  target_link_libraries(nivo_bullet INTERFACE PkgConfig::BULLET)
endif()
