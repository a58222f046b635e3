# The image window's catalogue markers against astropy's placement, on the
# chart test's fields and tables (the chart test's script in its viewer mode).
add_executable(viewer_markers ${CMAKE_CURRENT_LIST_DIR}/viewer_markers.cpp)
target_link_libraries(viewer_markers PRIVATE veskavue_ui veskavue_version Qt6::Test)
target_include_directories(viewer_markers PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_test(NAME viewer_catalogue_markers
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/integration/chart_catalogue_test.py
          --viewer $<TARGET_FILE:viewer_markers> ${CMAKE_CURRENT_BINARY_DIR}/viewer_markers_work
          ${PROJECT_SOURCE_DIR}/tests/data)
set_tests_properties(viewer_catalogue_markers PROPERTIES LABELS gui TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_PLATFORMTHEME=;DBUS_SESSION_BUS_ADDRESS=")
