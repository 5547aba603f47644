# test_campaign climbs its small pack by the routes levelcheck finds for it,
# with the levelcheck program of this build.
add_dependencies(test_campaign levelcheck)
target_compile_definitions(test_campaign PRIVATE LEVELCHECK_DIR="$<TARGET_FILE_DIR:levelcheck>/")
