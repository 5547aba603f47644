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
