# veskavue-cli chart end to end, read back by poppler-utils (pdftotext,
# pdftoppm, pdfimages) and Qt, with the demo survey and the stand-in survey
# service (survey_server.py) for the lists of targets.
if(TARGET veskavue-cli AND TARGET demo_survey)
  add_executable(cli_chart_test ${CMAKE_CURRENT_LIST_DIR}/cli_chart_test.cpp)
  target_link_libraries(cli_chart_test PRIVATE survey_plates veskavue_fits veskavue_sky Qt6::Gui
    GTest::gtest_main)
  target_include_directories(cli_chart_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(cli_chart_test PRIVATE VESKAVUE_CLI="$<TARGET_FILE:veskavue-cli>"
    DEMO_SURVEY_DIR="${VESKAVUE_DEMO_SURVEY}" SURVEY_SERVER="${CMAKE_CURRENT_LIST_DIR}/survey_server.py")
  add_dependencies(cli_chart_test veskavue-cli getdss demo_survey)
  add_test(NAME cli_chart_test COMMAND cli_chart_test)
  set_tests_properties(cli_chart_test PROPERTIES LABELS integration)
endif()

# Instrument fields and proper motions against astropy (python3-astropy).
if(TARGET veskavue-cli)
  add_test(NAME cli_chart_fields
    COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/cli_chart_fields_test.py
            $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/cli_chart_fields_work)
  set_tests_properties(cli_chart_fields PROPERTIES LABELS integration TIMEOUT 120)
endif()

# Catalogue markers and regions on charts against astropy's placement.
if(TARGET veskavue-cli)
  add_test(NAME chart_catalogue
    COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/chart_catalogue_test.py
            $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/chart_catalogue_work
            ${PROJECT_SOURCE_DIR}/tests/data)
  set_tests_properties(chart_catalogue PROPERTIES LABELS integration TIMEOUT 300)
endif()
