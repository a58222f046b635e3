# The window tests reach the real extraction library and the demo survey of
# the build tree.
foreach(t IN ITEMS image_window_test image_request_test)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE
      VV_GETDSS_LIBRARY="$<TARGET_FILE:getdss>"
      VV_DEMO_SURVEY="${VESKAVUE_DEMO_SURVEY}/")
    add_dependencies(${t} getdss)
    if(TARGET demo_survey)
      add_dependencies(${t} demo_survey)
    endif()
  endif()
endforeach()
