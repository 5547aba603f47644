# The committed fuzz corpora, replayed through the plain fuzz targets: seeds
# and every earlier finding stay regression cases.
if(NOT PROLLO_FUZZ)
  foreach(t map base64 game recording)
    add_test(NAME FuzzReplay.${t}
      COMMAND $<TARGET_FILE:fuzz_${t}_replay> ${CMAKE_SOURCE_DIR}/tools/fuzz/corpus/${t})
    set_tests_properties(FuzzReplay.${t} PROPERTIES TIMEOUT 120 ENVIRONMENT "${PROLLO_TEST_ENV}")
  endforeach()
endif()

# script/fuzz's verdict, on stand-in fuzzers: a finding of an earlier run is
# not counted, one of this run is, and a fuzzer that never ran fails.
add_test(NAME FuzzScript.JudgesThisRunOnly COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_run.sh)
set_tests_properties(FuzzScript.JudgesThisRunOnly PROPERTIES TIMEOUT 60)
