# The DDE link over D-Bus. Each test program runs under dbus-run-session, on a
# private session bus of its own, so no two tests fight over a bus name.

veskavue_dbus_test(dde_server_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dde_server_test.cpp LIBS veskavue_dde)

veskavue_dbus_test(dde_veska_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dde_veska_test.cpp LIBS veskavue_dde)
target_compile_definitions(dde_veska_test PRIVATE VESKA_BIN_DIR="$<TARGET_FILE_DIR:veska>")
add_dependencies(dde_veska_test veska)

if(TARGET veskavue_ui)
  veskavue_dbus_test(dde_main_window_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dde_main_window_test.cpp
    LIBS veskavue_ui)
  target_include_directories(dde_main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui)
  target_compile_definitions(dde_main_window_test PRIVATE VESKA_BIN_DIR="$<TARGET_FILE_DIR:veska>"
    GETDSS_LIBRARY_PATH="$<TARGET_FILE:getdss>" DEMO_SURVEY_DIR="${VESKAVUE_DEMO_SURVEY}")
  add_dependencies(dde_main_window_test veska getdss demo_survey)
endif()

if(TARGET veskavue_ui)
  veskavue_dbus_test(dde_slow_partner_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dde_slow_partner_test.cpp LIBS veskavue_ui)
  target_include_directories(dde_slow_partner_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui)
endif()
