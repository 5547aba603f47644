# Every level of the shipped pack (res/pack.json) has a route out through the
# top, and its proof beside it (res/NAME.replay for res/NAME.tmj, written by
# script/proofs). Made from the pack itself, so that a level added to
# tools/resgen/pack.txt is checked without more. Two entries per level:
#   Content.Proof.<level>.Current  the checker searches the level's route
#                                  (with the margin it is checked with) and
#                                  exports the same bytes as the proof
#   Content.Proof.<level>.Wins     the game plays the proof, headless and
#                                  unpaced, as recorded and out through the top
# The search is the slow part, so each level is searched once: the route
# .Current prints is also kept in PROLLO_ROUTE_DIR, for the whole pack's
# climb through the campaign (tests/campaign.cmake). res/map.tmj's route
# comes from Content.RouteReplaysInGame (tests/content.cmake).
#
# PROLLO_ROUTE_CHECKER is the checker: the Release build of levelcheck made
# inside this build (tests/CMakeLists.txt), which searches three to four
# times faster than the sanitized one. Four worker processes each: the
# entries run side by side with the rest.
if(NOT DEFINED PROLLO_ROUTE_CHECKER)
  set(PROLLO_ROUTE_CHECKER $<TARGET_FILE:levelcheck>)
endif()

# A level may demand more forgiving shots than levelcheck's default of one
# charge update and one aim step either way: the first level is the one a
# newcomer meets, and every shot of its route forgives two of each.
set(PROLLO_LEVEL_MARGIN_01-first-steps 2)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/pack.json)
file(READ ${CMAKE_SOURCE_DIR}/res/pack.json pack_text)
string(JSON pack_levels ERROR_VARIABLE pack_fault LENGTH "${pack_text}" levels)
if(pack_fault)
  message(FATAL_ERROR "res/pack.json: ${pack_fault}")
endif()
math(EXPR pack_last "${pack_levels} - 1")
set(PROLLO_ROUTE_DIR ${CMAKE_BINARY_DIR}/routes)
file(MAKE_DIRECTORY ${PROLLO_ROUTE_DIR})
foreach(i RANGE ${pack_last})
  string(JSON level_map GET "${pack_text}" levels ${i} map)
  get_filename_component(level_id ${level_map} NAME_WE)
  string(REGEX REPLACE "\\.tmj$" ".replay" level_proof ${level_map})
  set(level_margin)
  if(DEFINED PROLLO_LEVEL_MARGIN_${level_id})
    set(level_margin --margin ${PROLLO_LEVEL_MARGIN_${level_id}})
  endif()
  add_test(NAME Content.Proof.${level_id}.Current
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/proofs/run.sh current ${PROLLO_ROUTE_CHECKER}
                   ${CMAKE_SOURCE_DIR}/res/${level_map} ${CMAKE_SOURCE_DIR}/res/${level_proof}
                   ${CMAKE_CURRENT_BINARY_DIR}/proofs/${level_id}.replay --threads 4 ${level_margin})
  add_test(NAME Content.Proof.${level_id}.Wins
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/proofs/run.sh wins $<TARGET_FILE:prollo>
                   ${CMAKE_SOURCE_DIR}/res/${level_map} ${CMAKE_SOURCE_DIR}/res/${level_proof})
  set_tests_properties(Content.Proof.${level_id}.Current Content.Proof.${level_id}.Wins PROPERTIES
    TIMEOUT 600 ENVIRONMENT "${PROLLO_TEST_ENV}")
  if(NOT level_map STREQUAL "map.tmj")
    # The longest, The Tower, takes about 10 s in Release and 40 s sanitized.
    set_tests_properties(Content.Proof.${level_id}.Current PROPERTIES
      ENVIRONMENT "${PROLLO_TEST_ENV};PROLLO_ROUTE_FILE=${PROLLO_ROUTE_DIR}/${level_id}.txt"
      FIXTURES_SETUP shipped_routes)
  endif()
endforeach()
