# One helper per kind of test.
#
# veskavue_unit_test(NAME SOURCES... LIBS...)  GoogleTest on the core; links what LIBS names only.
# veskavue_gui_test(NAME SOURCES... LIBS...)   Qt Test, offscreen, no session bus.
# veskavue_dbus_test(NAME SOURCES... LIBS...)  Qt Test, offscreen, on a private session bus
#                                              of its own (dbus-run-session).
include_guard(GLOBAL)

function(veskavue_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS unit
    ENVIRONMENT "VESKAVUE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

function(veskavue_gui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000;QT_QPA_PLATFORMTHEME=;DBUS_SESSION_BUS_ADDRESS=")
endfunction()

function(veskavue_dbus_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  add_test(NAME ${name} COMMAND dbus-run-session -- $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS integration
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=120000;QT_QPA_PLATFORMTHEME=")
endfunction()
