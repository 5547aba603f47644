# test_campaign climbs its small pack by the routes levelcheck finds for it,
# with the levelcheck program of this build.
add_dependencies(test_campaign levelcheck)
target_compile_definitions(test_campaign PRIVATE LEVELCHECK_DIR="$<TARGET_FILE_DIR:levelcheck>/")

# The player's home, fresh for each run: the bare game and --map leave it
# empty, the campaign writes only into its data folder, a refused pack
# makes nothing.
add_test(NAME Main.HomeWrittenOnlyByTheCampaign
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/campaign_home.sh $<TARGET_FILE:prollo> ${CMAKE_SOURCE_DIR}/res/map.tmj)
set_tests_properties(Main.HomeWrittenOnlyByTheCampaign PROPERTIES TIMEOUT 120 ENVIRONMENT "${PROLLO_TEST_ENV}")
