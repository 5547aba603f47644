# test_levelcheck runs the levelcheck program built beside it, as a level
# designer would.
add_dependencies(test_levelcheck levelcheck)
