# A Release build of levelcheck alone, inside this build (levelcheck-release/),
# for the checks whose figures are routes rather than memory: the route
# search is the longest entry of the suite, and several times slower under
# the sanitizers. The sanitized levelcheck is still the one test_levelcheck
# mostly runs. Built with the same compiler, rebuilt whenever this build is.
include(ExternalProject)
set(LEVELCHECK_RELEASE_DIR ${CMAKE_BINARY_DIR}/levelcheck-release)
if(CMAKE_GENERATOR MATCHES "Make")
  set(levelcheck_release_build "$(MAKE)" levelcheck) # shares the outer make's jobs
else()
  set(levelcheck_release_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target levelcheck)
endif()
ExternalProject_Add(levelcheck_release
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${LEVELCHECK_RELEASE_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             -DPROLLO_SANITIZE=OFF -DPROLLO_TESTS=OFF -DPROLLO_TOOLS=ON -DPROLLO_FUZZ=OFF
  BUILD_COMMAND ${levelcheck_release_build}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
set(LEVELCHECK_RELEASE ${LEVELCHECK_RELEASE_DIR}/bin/levelcheck)

# test_levelcheck runs the levelcheck programs of this build (bin/levelcheck,
# and the Release one for the report that two searches must share), as a
# level designer would.
add_dependencies(test_levelcheck levelcheck levelcheck_release)
target_compile_definitions(test_levelcheck PRIVATE LEVELCHECK_DIR="$<TARGET_FILE_DIR:levelcheck>/"
                                                   LEVELCHECK_RELEASE_DIR="${LEVELCHECK_RELEASE_DIR}/bin/")

# script/levelcheck gives a failed build an exit status of its own.
add_test(NAME LevelCheckScript.FailedBuildHasItsOwnStatus
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/levelcheck_script.sh)
set_tests_properties(LevelCheckScript.FailedBuildHasItsOwnStatus PROPERTIES TIMEOUT 60)
