# The game and entity tests write their own small images and sounds beside
# the executable (where the framework looks), so each gets a directory of
# its own instead of sharing bin/ with the repository's resources.
foreach(t test_game test_entity test_player test_trail test_spawn)
  if(TARGET ${t})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/${t})
  endif()
endforeach()

# Without a map the program ends at once with exit code 1 and opens no window.
if(TARGET prollo)
  add_test(NAME Main.ExitsWithOneWithoutMap
    COMMAND sh -c "cd \"$1\" || exit 2; \"$2\"; test $? -eq 1" sh ${CMAKE_CURRENT_BINARY_DIR} $<TARGET_FILE:prollo>)
  set_tests_properties(Main.ExitsWithOneWithoutMap PROPERTIES TIMEOUT 60 ENVIRONMENT "${PROLLO_TEST_ENV}")
endif()
