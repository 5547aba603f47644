# Every level of the shipped pack (res/pack.json) has a route out through the
# top: one entry per level, Content.Campaign.<map>, made from the pack itself
# so that a level added to tools/resgen/pack.txt is checked without more.
# res/map.tmj is left to Content.RouteReplaysInGame (tests/content.cmake).
#
# PROLLO_ROUTE_CHECKER is the checker these entries run: the Release build of
# levelcheck made inside this build (tests/CMakeLists.txt), which searches
# three to four times faster than the sanitized one.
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
# Each entry also keeps the route it printed in PROLLO_ROUTE_DIR, for the
# whole pack's climb through the campaign (tests/campaign.cmake).
set(PROLLO_ROUTE_DIR ${CMAKE_BINARY_DIR}/routes)
file(MAKE_DIRECTORY ${PROLLO_ROUTE_DIR})
foreach(i RANGE ${pack_last})
  string(JSON level_map GET "${pack_text}" levels ${i} map)
  if(level_map STREQUAL "map.tmj")
    continue()
  endif()
  get_filename_component(level_id ${level_map} NAME_WE)
  set(level_margin)
  if(DEFINED PROLLO_LEVEL_MARGIN_${level_id})
    set(level_margin --margin ${PROLLO_LEVEL_MARGIN_${level_id}})
  endif()
  add_test(NAME Content.Campaign.${level_id}
           COMMAND bash -c "set -o pipefail; \"\$@\" | tee ${PROLLO_ROUTE_DIR}/${level_id}.txt" bash
                   ${PROLLO_ROUTE_CHECKER} ${level_margin} ${CMAKE_SOURCE_DIR}/res/${level_map})
  # The longest, The Tower, takes about 10 s in Release and 40 s sanitized.
  set_tests_properties(Content.Campaign.${level_id} PROPERTIES TIMEOUT 600 ENVIRONMENT "${PROLLO_TEST_ENV}"
                       FIXTURES_SETUP shipped_routes)
endforeach()
