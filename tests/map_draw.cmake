# The map always draws "res/tset.bmp" from beside the executable. This test
# writes a sheet of its own there, so it lives in a folder of its own, away
# from the game's res/.
if(TARGET test_map_draw)
  set_target_properties(test_map_draw PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/mapdraw)
endif()
