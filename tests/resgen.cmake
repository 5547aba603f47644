# resgen.py --import: refuses what would lose the level, reads what the game
# reads.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  add_test(NAME Content.ImportKeepsTheLevel
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/resgen_import.py
                   ${CMAKE_SOURCE_DIR}/tools/resgen/resgen.py $<TARGET_FILE:levelcheck>)
  set_tests_properties(Content.ImportKeepsTheLevel PROPERTIES TIMEOUT 120 ENVIRONMENT "${PROLLO_TEST_ENV}")
endif()
