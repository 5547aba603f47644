# Reduced failure sweeps through the whole game (tools/faults): a spread of
# allocation points across start-up, play and teardown, and the first call of
# every place where the framework calls SDL or SDL_mixer. script/faults runs
# every allocation and more calls per place.
add_test(NAME Faults.Allocations COMMAND $<TARGET_FILE:faults> sweep alloc --sample 48 --jobs 2)
add_test(NAME Faults.SdlCalls COMMAND $<TARGET_FILE:faults> sweep sdl --jobs 2)
set_tests_properties(Faults.Allocations Faults.SdlCalls PROPERTIES TIMEOUT 300 ENVIRONMENT "${PROLLO_TEST_ENV}")
