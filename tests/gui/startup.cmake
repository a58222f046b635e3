# The settings file and the command line are plain C++: their tests link them
# with the core alone, no windows.
veskavue_unit_test(settings_file_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup/settings_file_test.cpp
          ${PROJECT_SOURCE_DIR}/src/ui/settings_file.cpp
  LIBS veskavue_fits)
target_include_directories(settings_file_test PRIVATE ${PROJECT_SOURCE_DIR}/src)

veskavue_unit_test(command_line_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup/command_line_test.cpp
          ${PROJECT_SOURCE_DIR}/src/ui/command_line.cpp
  LIBS veskavue_sky)
target_include_directories(command_line_test PRIVATE ${PROJECT_SOURCE_DIR}/src)

# The start-up test runs the real libgetdss.so and writes its own plates.
if(TARGET startup_test)
  target_link_libraries(startup_test PRIVATE survey_plates)
  target_compile_definitions(startup_test PRIVATE VESKAVUE_TEST_GETDSS="$<TARGET_FILE:getdss>")
  add_dependencies(startup_test getdss)
endif()
