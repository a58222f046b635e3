# The viewer's words for the library's failures, and "Compare epochs…": the
# real extraction library against the stand-in survey service of the
# integration tests.
foreach(t IN ITEMS online_errors_test compare_epochs_test)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE
      VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>"
      SURVEY_SERVER="${PROJECT_SOURCE_DIR}/tests/integration/survey_server.py"
      VV_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    target_include_directories(${t} PRIVATE
      ${PROJECT_SOURCE_DIR}/tests/integration ${PROJECT_SOURCE_DIR}/getdss)
    add_dependencies(${t} getdss)
  endif()
endforeach()
