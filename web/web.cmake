# The web build: the same game linked with emscripten against static web
# builds of its libraries (script/web makes them and passes PROLLO_WEB_LIBS,
# their prefix). The page is index.html beside prollo.js, prollo.wasm and
# prollo.data (res/ packed); `cmake --install` puts the four in one folder.
set(PROLLO_WEB_LIBS "" CACHE PATH "prefix of the web builds of SDL2, SDL2_mixer, cJSON, zlib and zstd")
if(NOT PROLLO_WEB_LIBS)
  message(FATAL_ERROR "PROLLO_WEB_LIBS is not set: build the web version with script/web")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH ${PROLLO_WEB_LIBS})

# The same target names as the desktop's packages give.
find_package(SDL2 REQUIRED CONFIG PATHS ${PROLLO_WEB_LIBS} NO_DEFAULT_PATH)
find_package(SDL2_mixer REQUIRED CONFIG PATHS ${PROLLO_WEB_LIBS} NO_DEFAULT_PATH)
find_package(cJSON REQUIRED CONFIG PATHS ${PROLLO_WEB_LIBS} NO_DEFAULT_PATH)
find_package(zstd REQUIRED CONFIG PATHS ${PROLLO_WEB_LIBS} NO_DEFAULT_PATH)
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 INTERFACE IMPORTED)
  target_link_libraries(SDL2::SDL2 INTERFACE SDL2::SDL2-static)
endif()
if(NOT TARGET SDL2_mixer::SDL2_mixer)
  add_library(SDL2_mixer::SDL2_mixer INTERFACE IMPORTED)
  target_link_libraries(SDL2_mixer::SDL2_mixer INTERFACE SDL2_mixer::SDL2_mixer-static)
endif()
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${PROLLO_WEB_LIBS}/lib/libz.a
                      INTERFACE_INCLUDE_DIRECTORIES ${PROLLO_WEB_LIBS}/include)
add_library(PkgConfig::ZSTD INTERFACE IMPORTED)
target_link_libraries(PkgConfig::ZSTD INTERFACE zstd::libzstd_static)

# In a file, as the names start with a dollar sign that a link command line
# would have to escape once per tool it passes.
file(WRITE ${CMAKE_BINARY_DIR}/web_library_funcs.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

function(prollo_web_page target)
  # Asyncify, not a main-loop callback: the game's loop, its frame pacing
  # and the binding menu's modal loop all block, and with Asyncify each
  # SDL_Delay becomes a sleep that hands the browser its turn, so the web
  # runs the very loop the desktop does. A callback would have to turn each
  # of those loops inside out, in code the desktop does not run.
  # SDL's own presents sleep too (for no time, to let the page show the
  # frame) through a call by pointer, so calls through pointers stay
  # instrumented: ASYNCIFY_IGNORE_INDIRECT would save a fifth of the
  # download and break at the first frame.
  target_link_options(${target} PRIVATE
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=web
    # SDL's audio asks for these from JavaScript without declaring them.
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web_library_funcs.json
    # The player's folder over the browser's storage (the page mounts it).
    -lidbfs.js
    "SHELL:-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/res@/res")
  file(GLOB_RECURSE res_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/*)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS "${res_files}")
  install(FILES ${CMAKE_SOURCE_DIR}/web/index.html
                $<TARGET_FILE_DIR:${target}>/${target}.js
                $<TARGET_FILE_DIR:${target}>/${target}.wasm
                $<TARGET_FILE_DIR:${target}>/${target}.data
          DESTINATION .)
endfunction()
