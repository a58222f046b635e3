# The scroll benchmark drives the windows, offscreen.
if(TARGET scroll_benchmark)
  target_link_libraries(scroll_benchmark PRIVATE veskavue_ui)
  target_compile_definitions(scroll_benchmark PRIVATE VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>")
  add_dependencies(scroll_benchmark getdss)
endif()
