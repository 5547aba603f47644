# Option sets that cannot build what they ask for refuse to configure.
add_test(NAME BuildOptions.WithoutToolsRefuseWhatNeedsThem COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/build_options.sh)
set_tests_properties(BuildOptions.WithoutToolsRefuseWhatNeedsThem PROPERTIES TIMEOUT 120)
