# test_levelcheck runs the levelcheck program of this build (bin/levelcheck),
# as a level designer would.
add_dependencies(test_levelcheck levelcheck)
target_compile_definitions(test_levelcheck PRIVATE LEVELCHECK_DIR="$<TARGET_FILE_DIR:levelcheck>/")
