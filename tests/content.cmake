# The shipped level and its resources: rebuilt byte for byte from their
# sources, winnable, winnable through the real frame loop, and unchanged by a
# round trip through the map editor.

find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  add_test(NAME Content.ResourcesMatchSources
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/resgen/resgen.py --check)
  set_tests_properties(Content.ResourcesMatchSources PROPERTIES TIMEOUT 120)
else()
  message(STATUS "python3 not found: Content.ResourcesMatchSources is left out")
endif()

# The search is the slow part, so it runs once, on the Release levelcheck
# (tests/CMakeLists.txt): --replay lints the shipped level, searches its
# route (exit 2 when there is none) and then plays that route through the
# whole game loop (exit 4 when the game goes elsewhere).
# Its route is kept for the whole pack's climb (tests/campaign.cmake).
add_test(NAME Content.RouteReplaysInGame
         COMMAND bash -c "set -o pipefail; \"\$@\" | tee ${CMAKE_BINARY_DIR}/routes/map.txt" bash
                 ${PROLLO_ROUTE_CHECKER} --threads 4 --replay
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(Content.RouteReplaysInGame PROPERTIES
  TIMEOUT 600 ENVIRONMENT "${PROLLO_TEST_ENV}")
set_tests_properties(Content.RouteReplaysInGame PROPERTIES FIXTURES_SETUP shipped_routes)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/routes)

# Exit status 77: the editor is not installed.
add_test(NAME Content.EditorKeepsCells
         COMMAND bash ${CMAKE_SOURCE_DIR}/tools/levelcheck/editor_roundtrip.sh
                 $<TARGET_FILE:levelcheck> ${CMAKE_SOURCE_DIR}/res)
set_tests_properties(Content.EditorKeepsCells PROPERTIES
  TIMEOUT 120 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_TEST_ENV}")

# Every example map that comes with the installed Tiled, exported by Tiled as
# JSON: loaded exactly as saved, or refused with the setting to change.
# Exit status 77: Tiled or its examples are not installed.
if(Python3_FOUND)
  add_test(NAME Content.TiledExamplesLoadOrNameTheFix
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/levelcheck/tiled_examples.py
                   $<TARGET_FILE:levelcheck>)
  set_tests_properties(Content.TiledExamplesLoadOrNameTheFix PROPERTIES
    TIMEOUT 120 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_TEST_ENV}")
endif()

# The Tiled project: what Tiled 1.8 reads of prollo.tiled-project (the
# repository's and the one beside the built game), and its command lines run
# as Tiled runs them. The check command searches the shipped level, so this
# takes as long as Content.LevelHasRoute.
if(Python3_FOUND)
  add_test(NAME Content.TiledProjectCommandsRun
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tiled_project.py project
                   ${CMAKE_SOURCE_DIR} $<TARGET_FILE_DIR:prollo>)
  set_tests_properties(Content.TiledProjectCommandsRun PROPERTIES
    TIMEOUT 600 ENVIRONMENT "${PROLLO_TEST_ENV}")
  # Tiled reads res/tset.tsx tile by tile and exports the starter map through
  # it into maps the game loads. Exit status 77: Tiled is not installed.
  add_test(NAME Content.TiledReadsTileSet
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tiled_project.py tiled
                   ${CMAKE_SOURCE_DIR} $<TARGET_FILE:levelcheck>)
  set_tests_properties(Content.TiledReadsTileSet PROPERTIES
    TIMEOUT 120 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_TEST_ENV}")
  add_test(NAME Content.ToolsHelpOnStdout
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tiled_project.py help
                   ${CMAKE_SOURCE_DIR} $<TARGET_FILE:levelcheck>)
  set_tests_properties(Content.ToolsHelpOnStdout PROPERTIES TIMEOUT 60 ENVIRONMENT "${PROLLO_TEST_ENV}")
endif()
