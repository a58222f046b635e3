# The viewer that tells when its first picture is shown (viewer_start.sh, on
# an X screen); from bench/ it finds the extraction library in lib/veskavue as
# the viewer does.
if(TARGET veskavue_ui)
  add_executable(viewer_shown ${CMAKE_CURRENT_LIST_DIR}/viewer_shown.cpp)
  target_link_libraries(viewer_shown PRIVATE veskavue_ui)
  add_dependencies(viewer_shown getdss)
  set_target_properties(viewer_shown PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
