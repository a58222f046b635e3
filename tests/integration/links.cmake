# The links beyond DDE: their wire formats as unit tests, the links against
# the real partners (astropy's SAMP hub and client, Stellarium) and a
# stand-in for KStars on a private session bus.
set(links_tests ${PROJECT_SOURCE_DIR}/tests/links)
foreach(name stellarium_message_test link_settings_test samp_lockfile_test link_echoes_test
    file_url_test cache_folder_test)
  veskavue_unit_test(${name} SOURCES ${links_tests}/${name}.cpp LIBS veskavue_links_core)
endforeach()

veskavue_gui_test(xmlrpc_test SOURCES ${links_tests}/xmlrpc_test.cpp LIBS veskavue_links)

veskavue_gui_test(samp_client_test SOURCES ${links_tests}/samp_client_test.cpp LIBS veskavue_links)
target_compile_definitions(samp_client_test PRIVATE SAMP_PEER="${links_tests}/samp_peer.py")

# Against jsamp's hub and message sender (Java).
veskavue_gui_test(jsamp_client_test SOURCES ${links_tests}/jsamp_client_test.cpp LIBS veskavue_links)
set_tests_properties(jsamp_client_test PROPERTIES LABELS integration TIMEOUT 300)

veskavue_gui_test(stellarium_server_test SOURCES ${links_tests}/stellarium_server_test.cpp LIBS veskavue_links)

veskavue_dbus_test(links_main_window_test SOURCES ${links_tests}/links_main_window_test.cpp LIBS veskavue_ui)
target_include_directories(links_main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui)

# Against Stellarium itself: one session (started by the script) for all checks.
add_executable(stellarium_link_test ${links_tests}/stellarium_link_test.cpp)
target_link_libraries(stellarium_link_test PRIVATE veskavue_ui Qt6::Test)
target_include_directories(stellarium_link_test PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tests/gui)
add_test(NAME stellarium_link_test
  COMMAND ${links_tests}/stellarium_session.sh $<TARGET_FILE:stellarium_link_test>)
set_tests_properties(stellarium_link_test PROPERTIES LABELS integration TIMEOUT 600
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=240000;QT_QPA_PLATFORMTHEME=;DBUS_SESSION_BUS_ADDRESS=")

veskavue_dbus_test(samp_main_window_test SOURCES ${links_tests}/samp_main_window_test.cpp LIBS veskavue_ui)
target_include_directories(samp_main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui)
target_compile_definitions(samp_main_window_test PRIVATE SAMP_PEER="${links_tests}/samp_peer.py")

# The viewer's end with every link on (DDE with the planetarium's stand-in
# too): ten starts ended by closing the last window under openbox (wmctrl
# asks the window manager), ten by SIGTERM and SIGINT.
if(TARGET veskavue AND TARGET veska)
  if(VESKAVUE_SANITIZE OR VESKAVUE_TSAN)
    set(exit_bound 3.0)  # the sanitizers' own work at exit
  else()
    set(exit_bound 0.3)
  endif()
  add_test(NAME exit_timing_test
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/gui/window_manager/under_openbox.sh
            dbus-run-session -- /usr/bin/python3 ${links_tests}/exit_timing_test.py
            $<TARGET_FILE:veskavue> $<TARGET_FILE:veska> ${VESKAVUE_APP_ID} ${exit_bound})
  set_tests_properties(exit_timing_test PROPERTIES LABELS integration TIMEOUT 300 RUN_SERIAL TRUE)
endif()

# Against Aladin and TOPCAT, each with its internal hub (Java,
# AladinPartner.java and TopcatPartner.java) on a private X display under
# openbox, the viewer on a private session bus.
add_executable(aladin_topcat_main_window_test ${links_tests}/aladin_topcat_main_window_test.cpp)
target_link_libraries(aladin_topcat_main_window_test PRIVATE veskavue_ui Qt6::Test)
target_include_directories(aladin_topcat_main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/tests
  ${PROJECT_SOURCE_DIR}/tests/gui)
target_compile_definitions(aladin_topcat_main_window_test PRIVATE
  ALADIN_PARTNER="${links_tests}/AladinPartner.java"
  TOPCAT_PARTNER="${links_tests}/TopcatPartner.java")
add_test(NAME aladin_topcat_main_window_test
  COMMAND sh ${PROJECT_SOURCE_DIR}/tests/gui/window_manager/under_openbox.sh
          dbus-run-session -- $<TARGET_FILE:aladin_topcat_main_window_test>)
set_tests_properties(aladin_topcat_main_window_test PROPERTIES LABELS integration TIMEOUT 300
  ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=240000;LOCPATH=${VESKAVUE_TEST_LOCPATH}")
veskavue_test_properties(aladin_topcat_main_window_test qtest)

# Fields asked for by SAMP, a Stellarium Goto and Find object, cut from the
# demo survey by the real extraction library: centred on the position asked.
veskavue_dbus_test(exact_centre_test SOURCES ${links_tests}/exact_centre_test.cpp LIBS veskavue_ui)
target_include_directories(exact_centre_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/gui)
target_compile_definitions(exact_centre_test PRIVATE SAMP_PEER="${links_tests}/samp_peer.py"
  VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>" VV_DEMO_SURVEY="${VESKAVUE_DEMO_SURVEY}/")
add_dependencies(exact_centre_test getdss)
if(TARGET demo_survey)
  add_dependencies(exact_centre_test demo_survey)
endif()
