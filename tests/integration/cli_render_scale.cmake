# veskavue-cli render with display scales, end to end on the badly shown images.
if(TARGET veskavue-cli)
  add_executable(cli_render_scale_test ${CMAKE_CURRENT_LIST_DIR}/cli_render_scale_test.cpp)
  target_link_libraries(cli_render_scale_test PRIVATE veskavue_fits GTest::gtest_main)
  target_compile_definitions(cli_render_scale_test PRIVATE VESKAVUE_CLI="$<TARGET_FILE:veskavue-cli>")
  add_dependencies(cli_render_scale_test veskavue-cli)
  add_test(NAME cli_render_scale_test COMMAND cli_render_scale_test)
  set_tests_properties(cli_render_scale_test PROPERTIES LABELS integration)
endif()
