# The resident size of the windows after pictures opened one after the other
# (viewer_start.sh): the File menu's open, offscreen.
if(TARGET veskavue_ui)
  add_executable(picture_memory ${CMAKE_CURRENT_LIST_DIR}/picture_memory.cpp)
  target_link_libraries(picture_memory PRIVATE veskavue_driven_viewer)
  target_include_directories(picture_memory PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(picture_memory PRIVATE VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>")
  add_dependencies(picture_memory getdss)
  set_target_properties(picture_memory PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
