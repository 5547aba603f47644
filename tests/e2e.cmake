# End-to-end runs of the built game in a real X server (tests/e2e/run.sh).
# Each entry starts its own Xvfb, so they run side by side; a missing tool
# (Xvfb, xdotool, ImageMagick, openbox for fullscreen) makes an entry skip.
#
# The software renderer with SDL's window-surface acceleration off keeps
# Mesa out of the process, so LeakSanitizer stays on and only the dbus
# buffer that SDL's X11 video leaves behind needs a suppression. ASan is told
# to hand out null for impossible sizes as the C library does, so that a
# failed allocation takes the game's own failure path.
set(PROLLO_E2E_ENV
  "SDL_AUDIODRIVER=dummy"
  "SDL_RENDER_DRIVER=software"
  "SDL_FRAMEBUFFER_ACCELERATION=0"
  "ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

set(PROLLO_E2E_CASES
  window fullscreen fullscreen_option launch bind bind_focus sound install options no_audio restart scale_fit replay
  fault.no_map fault.empty_map fault.map_is_dir fault.bad_json
  fault.no_shot fault.no_charge fault.no_bounce
  image.no_tset image.no_player)

foreach(case ${PROLLO_E2E_CASES})
  add_test(NAME e2e.${case}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh ${case} $<TARGET_FILE:prollo>
            ${CMAKE_SOURCE_DIR}/res/map.tmj ${CMAKE_BINARY_DIR})
  set_tests_properties(e2e.${case} PROPERTIES
    TIMEOUT 60 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_E2E_ENV}")
endforeach()

# The window case once more the way a player's machine draws: SDL's first
# accelerated renderer, which under Xvfb is OpenGL on Mesa's software
# rasteriser. Mesa's driver leaves allocations behind and is unloaded before
# LeakSanitizer looks, so no suppression can name it: leak checks are off
# for this entry alone.
add_test(NAME e2e.window_gl
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh window $<TARGET_FILE:prollo>
          ${CMAKE_SOURCE_DIR}/res/map.tmj)
set_tests_properties(e2e.window_gl PROPERTIES
  TIMEOUT 60 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_E2E_ENV}"
  ENVIRONMENT_MODIFICATION
    "SDL_RENDER_DRIVER=unset:;SDL_FRAMEBUFFER_ACCELERATION=unset:;ASAN_OPTIONS=string_append::detect_leaks=0")

# The window's minimum size under the renderers a player's desktop gets:
# OpenGL, and the software renderer with SDL's window-surface acceleration,
# which brings OpenGL in as well. Mesa's leftovers cannot be suppressed by
# name (see window_gl).
add_test(NAME e2e.min_size
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh min_size $<TARGET_FILE:prollo>
          ${CMAKE_SOURCE_DIR}/res/map.tmj)
set_tests_properties(e2e.min_size PROPERTIES
  TIMEOUT 60 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_E2E_ENV}"
  ENVIRONMENT_MODIFICATION "SDL_FRAMEBUFFER_ACCELERATION=unset:;ASAN_OPTIONS=string_append::detect_leaks=0")

# The package is built from a Release tree of the game alone inside this
# build (build-test/package/), then unpacked and started. Without a display
# SDL probes X11, Wayland and Mesa's EGL, whose leftovers no suppression can
# name, so the no-display entry runs without leak checks.
add_test(NAME e2e.deb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh deb $<TARGET_FILE:prollo>
          ${CMAKE_SOURCE_DIR}/res/map.tmj ${CMAKE_BINARY_DIR})
set_tests_properties(e2e.deb PROPERTIES
  TIMEOUT 600 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_E2E_ENV}")
add_test(NAME e2e.no_display
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/run.sh no_display $<TARGET_FILE:prollo>
          ${CMAKE_SOURCE_DIR}/res/map.tmj)
set_tests_properties(e2e.no_display PROPERTIES
  TIMEOUT 60 SKIP_RETURN_CODE 77 ENVIRONMENT "${PROLLO_E2E_ENV}"
  ENVIRONMENT_MODIFICATION "SDL_RENDER_DRIVER=unset:;ASAN_OPTIONS=string_append::detect_leaks=0")
