# DISPLAY set and no session bus: a game test case and the whole-game
# fuzzer's corpus replay, each once, under the suite's own environment.
if(NOT PROLLO_FUZZ) # the replay, not the libFuzzer program
  add_test(NAME Headless.DisplayWithoutSessionBus
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/display_no_bus.sh
            $<TARGET_FILE:test_game> --gtest_filter=GameObject.DrawsMapThenLayersInSlotOrder
            -- $<TARGET_FILE:fuzz_game_replay> ${CMAKE_SOURCE_DIR}/tools/fuzz/corpus/game
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(Headless.DisplayWithoutSessionBus PROPERTIES
    TIMEOUT 120 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_TEST_ENV}")
endif()
