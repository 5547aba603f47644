# The web page in headless chromium (tests/web/webtest.py), against the
# desktop's frames from this tree's webref. Only when script/web had built
# the page into build-web/ by the time this tree was configured (run cmake
# again after the first script/web) and chromium is installed; CI runs
# tests/web/run.sh as its own step instead.
find_program(PROLLO_CHROMIUM chromium)
if(PROLLO_TOOLS AND PROLLO_CHROMIUM AND EXISTS ${CMAKE_SOURCE_DIR}/build-web/index.html)
  add_test(NAME web.page
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/web/webtest.py --page ${CMAKE_SOURCE_DIR}/build-web
            --webref $<TARGET_FILE:webref> --prollo $<TARGET_FILE:prollo> --chromium ${PROLLO_CHROMIUM})
  set_tests_properties(web.page PROPERTIES TIMEOUT 240 ENVIRONMENT "${PROLLO_TEST_ENV}"
                       WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endif()
