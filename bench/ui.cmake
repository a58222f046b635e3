# The scroll benchmark drives the windows, offscreen.
if(TARGET scroll_benchmark)
  target_link_libraries(scroll_benchmark PRIVATE veskavue_driven_viewer)
  target_compile_definitions(scroll_benchmark PRIVATE VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>")
  add_dependencies(scroll_benchmark getdss)
endif()

# A Goto through the telescope server to the painted field, offscreen.
if(TARGET links_benchmark)
  target_link_libraries(links_benchmark PRIVATE veskavue_driven_viewer)
  target_compile_definitions(links_benchmark PRIVATE VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>")
  add_dependencies(links_benchmark getdss)
endif()

# Catalogue markers over a large picture, offscreen.
if(TARGET catalogue_markers_benchmark)
  target_link_libraries(catalogue_markers_benchmark PRIVATE veskavue_ui)
endif()

# Pointer moves with the pixel table and magnifier open, offscreen.
if(TARGET pointer_tools_benchmark)
  target_link_libraries(pointer_tools_benchmark PRIVATE veskavue_driven_viewer)
endif()
