# Shortened long play through the real frame loop, so the suite keeps the
# soak honest under the sanitizers; the full hour is run by hand (see
# tools/soak/README.md). OpenTop ends and restarts the game again and
# again, so every start and teardown of the framework runs under
# LeakSanitizer. LateFall starts the open-bottom fall where about
# 57 minutes of falling would have left it, so its 2,000 updates carry the
# player across y = 2^31 pixels at over 20,000 pixels per update.
add_test(NAME Soak.ShippedLevel COMMAND $<TARGET_FILE:soak> --level shipped --updates 20000)
add_test(NAME Soak.OpenBottom COMMAND $<TARGET_FILE:soak> --level open --updates 20000)
add_test(NAME Soak.OpenTop COMMAND $<TARGET_FILE:soak> --level top --updates 20000)
add_test(NAME Soak.LateFall COMMAND $<TARGET_FILE:soak> --level open --skip-fall 206500 --updates 2000)
set_tests_properties(Soak.ShippedLevel Soak.OpenBottom Soak.OpenTop Soak.LateFall
  PROPERTIES TIMEOUT 300 ENVIRONMENT "${PROLLO_TEST_ENV}")
