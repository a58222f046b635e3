# veskavue-cli header and xy2sky on the XE198 cut-out header, end to end.
if(TARGET veskavue-cli)
  add_executable(cli_header_test ${CMAKE_CURRENT_LIST_DIR}/cli_header_test.cpp)
  target_link_libraries(cli_header_test PRIVATE GTest::gtest_main)
  target_include_directories(cli_header_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(cli_header_test PRIVATE VESKAVUE_CLI="$<TARGET_FILE:veskavue-cli>")
  add_dependencies(cli_header_test veskavue-cli)
  add_test(NAME cli_header_test COMMAND cli_header_test)
  set_tests_properties(cli_header_test PROPERTIES LABELS integration
    ENVIRONMENT "VESKAVUE_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endif()
