# The start-up test runs the real libgetdss.so and writes its own plates.
if(TARGET startup_test)
  target_link_libraries(startup_test PRIVATE survey_plates)
  target_compile_definitions(startup_test PRIVATE VESKAVUE_TEST_GETDSS="$<TARGET_FILE:getdss>")
  add_dependencies(startup_test getdss)
endif()
