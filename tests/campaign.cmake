# test_campaign climbs its small pack by the routes levelcheck finds for it,
# with the levelcheck program of this build.
add_dependencies(test_campaign levelcheck)
target_compile_definitions(test_campaign PRIVATE LEVELCHECK_DIR="$<TARGET_FILE_DIR:levelcheck>/"
                           PROLLO_SOURCE_DIR="${CMAKE_SOURCE_DIR}/")

# The shipped pack climbed whole through the campaign, by the routes the
# content checks found and kept (so no level is searched twice); on its own
# its case skips.
add_test(NAME Campaign.ShippedPackClimbedThrough
  COMMAND test_campaign --gtest_filter=ShippedPack.*)
set_tests_properties(Campaign.ShippedPackClimbedThrough PROPERTIES
  TIMEOUT 600 FIXTURES_REQUIRED shipped_routes
  ENVIRONMENT "${PROLLO_TEST_ENV};PROLLO_ROUTES=${CMAKE_BINARY_DIR}/routes")

# The player's home, fresh for each run: the bare game and --map leave it
# empty, the campaign writes only into its data folder, a refused pack
# makes nothing.
add_test(NAME Main.HomeWrittenOnlyByTheCampaign
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/campaign_home.sh $<TARGET_FILE:prollo> ${CMAKE_SOURCE_DIR}/res/map.tmj)
set_tests_properties(Main.HomeWrittenOnlyByTheCampaign PROPERTIES TIMEOUT 120 ENVIRONMENT "${PROLLO_TEST_ENV}")
