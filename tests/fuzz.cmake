# The committed fuzz corpora, replayed through the plain fuzz targets: seeds
# and every earlier finding stay regression cases.
if(NOT PROLLO_FUZZ)
  foreach(t map base64 game recording)
    add_test(NAME FuzzReplay.${t}
      COMMAND $<TARGET_FILE:fuzz_${t}_replay> ${CMAKE_SOURCE_DIR}/tools/fuzz/corpus/${t})
    set_tests_properties(FuzzReplay.${t} PROPERTIES TIMEOUT 120 ENVIRONMENT "${PROLLO_TEST_ENV}")
  endforeach()
endif()
