# Without a map the program ends at once with exit code 1 and opens no window.
if(TARGET prollo)
  add_test(NAME Main.ExitsWithOneWithoutMap
    COMMAND sh -c "cd \"$1\" || exit 2; \"$2\"; test $? -eq 1" sh ${CMAKE_CURRENT_BINARY_DIR} $<TARGET_FILE:prollo>)
  set_tests_properties(Main.ExitsWithOneWithoutMap PROPERTIES TIMEOUT 60 ENVIRONMENT "${PROLLO_TEST_ENV}")
endif()
