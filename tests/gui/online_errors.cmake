# The viewer's words for the library's failures: the real extraction library
# against the stand-in survey service of the integration tests.
if(TARGET online_errors_test)
  target_compile_definitions(online_errors_test PRIVATE
    VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>"
    SURVEY_SERVER="${PROJECT_SOURCE_DIR}/tests/integration/survey_server.py")
  target_include_directories(online_errors_test PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/integration ${PROJECT_SOURCE_DIR}/getdss)
  add_dependencies(online_errors_test getdss)
endif()
