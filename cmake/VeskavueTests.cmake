# One helper per kind of test.
#
# veskavue_unit_test(NAME SOURCES... LIBS...)  GoogleTest on the core; links what LIBS names only.
# veskavue_gui_test(NAME SOURCES... LIBS...)   Qt Test, offscreen, no session bus.
# veskavue_dbus_test(NAME SOURCES... LIBS...)  Qt Test, offscreen, on a private session bus
#                                              of its own (dbus-run-session).
# Each finds the shared test pieces as "support/...h" (tests/support).
include_guard(GLOBAL)

# A locale with a decimal comma, for the tests that prove number texts ignore the
# C library's locale. Debian ships none compiled, so one is made into the build
# tree once, and every test finds it through LOCPATH.
set(VESKAVUE_TEST_LOCPATH ${PROJECT_BINARY_DIR}/locale)
if(NOT EXISTS ${VESKAVUE_TEST_LOCPATH}/de_DE.UTF-8)
  find_program(VESKAVUE_LOCALEDEF localedef)
  if(VESKAVUE_LOCALEDEF)
    file(MAKE_DIRECTORY ${VESKAVUE_TEST_LOCPATH})
    execute_process(COMMAND ${VESKAVUE_LOCALEDEF} -i de_DE -f UTF-8
                            ${VESKAVUE_TEST_LOCPATH}/de_DE.UTF-8
                    RESULT_VARIABLE localedef_status OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT EXISTS ${VESKAVUE_TEST_LOCPATH}/de_DE.UTF-8)
    message(WARNING "No de_DE.UTF-8 locale could be made (localedef and the locales "
                    "package are needed): the decimal-comma tests will be skipped")
  endif()
endif()

# Tests that measure time (hint delays, answer deadlines, exit times): each
# runs alone under ctest -j, never beside the software-rendered Stellarium
# sessions or a heavy test, so that a loaded machine does not fail them.
set(VESKAVUE_TIMED_TESTS hint_timing_test online_request_test dde_main_window_test
  dde_slow_partner_test samp_main_window_test exit_timing_test)

# A skipped check shows in ctest as a skipped test (not as passed), from the
# line its framework prints: GoogleTest's "[  SKIPPED ]", Qt Test's "SKIP   :".
function(veskavue_test_properties name framework)
  if(framework STREQUAL "gtest")
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  else()
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP   : ")
  endif()
  if(name IN_LIST VESKAVUE_TIMED_TESTS)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

function(veskavue_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit
    ENVIRONMENT "VESKAVUE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;LOCPATH=${VESKAVUE_TEST_LOCPATH}")
  veskavue_test_properties(${name} gtest)
endfunction()

function(veskavue_gui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000;QT_QPA_PLATFORMTHEME=;DBUS_SESSION_BUS_ADDRESS=;LOCPATH=${VESKAVUE_TEST_LOCPATH}")
  veskavue_test_properties(${name} qtest)
endfunction()

function(veskavue_dbus_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND dbus-run-session -- $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS integration
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=120000;QT_QPA_PLATFORMTHEME=;LOCPATH=${VESKAVUE_TEST_LOCPATH}")
  veskavue_test_properties(${name} qtest)
endfunction()
