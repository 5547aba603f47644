# Every level of the shipped pack comes with its proof beside it
# (res/NAME.replay for res/NAME.tmj, written by script/proofs). Two entries
# per level, made from the pack itself:
#   Content.Proof.<level>.Current  the checker exports the same bytes today,
#                                  with the margin the level is checked with
#   Content.Proof.<level>.Wins     the game plays the proof, headless and
#                                  unpaced, as recorded and out through the top
# The checker is PROLLO_ROUTE_CHECKER, as for Content.Campaign.*
# (tests/campaign_levels.cmake, which also holds the levels' margins). Four
# worker processes each: the entries run side by side with the rest.
if(NOT DEFINED PROLLO_ROUTE_CHECKER)
  set(PROLLO_ROUTE_CHECKER $<TARGET_FILE:levelcheck>)
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/pack.json)
file(READ ${CMAKE_SOURCE_DIR}/res/pack.json proof_pack)
string(JSON proof_levels ERROR_VARIABLE proof_fault LENGTH "${proof_pack}" levels)
if(proof_fault)
  message(FATAL_ERROR "res/pack.json: ${proof_fault}")
endif()
math(EXPR proof_last "${proof_levels} - 1")
foreach(i RANGE ${proof_last})
  string(JSON proof_map GET "${proof_pack}" levels ${i} map)
  get_filename_component(proof_id ${proof_map} NAME_WE)
  string(REGEX REPLACE "\\.tmj$" ".replay" proof_file ${proof_map})
  set(proof_margin)
  if(DEFINED PROLLO_LEVEL_MARGIN_${proof_id})
    set(proof_margin --margin ${PROLLO_LEVEL_MARGIN_${proof_id}})
  endif()
  add_test(NAME Content.Proof.${proof_id}.Current
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/proofs/run.sh current ${PROLLO_ROUTE_CHECKER}
                   ${CMAKE_SOURCE_DIR}/res/${proof_map} ${CMAKE_SOURCE_DIR}/res/${proof_file}
                   ${CMAKE_CURRENT_BINARY_DIR}/proofs/${proof_id}.replay --threads 4 ${proof_margin})
  add_test(NAME Content.Proof.${proof_id}.Wins
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/proofs/run.sh wins $<TARGET_FILE:prollo>
                   ${CMAKE_SOURCE_DIR}/res/${proof_map} ${CMAKE_SOURCE_DIR}/res/${proof_file})
  set_tests_properties(Content.Proof.${proof_id}.Current Content.Proof.${proof_id}.Wins PROPERTIES
    TIMEOUT 600 ENVIRONMENT "${PROLLO_TEST_ENV}")
endforeach()
