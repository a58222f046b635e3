# veskavue-cli render (BMP) and to8bit replacing files: permission bits,
# read-only and special targets, symbolic links, a killed conversion's
# temporary file.
if(TARGET veskavue-cli)
  add_executable(cli_writes_test ${CMAKE_CURRENT_LIST_DIR}/cli_writes_test.cpp)
  target_link_libraries(cli_writes_test PRIVATE GTest::gtest_main)
  target_compile_definitions(cli_writes_test PRIVATE VESKAVUE_CLI="$<TARGET_FILE:veskavue-cli>"
    STAR_FIELD="$<TARGET_FILE:cli_render_star_field>")
  add_dependencies(cli_writes_test veskavue-cli cli_render_star_field)
  add_test(NAME cli_writes_test COMMAND cli_writes_test)
  set_tests_properties(cli_writes_test PROPERTIES LABELS integration)
endif()
