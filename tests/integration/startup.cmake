# The viewer's batch mode end to end, without a display: from the build tree
# and from an install into a fresh prefix.
if(TARGET veskavue AND TARGET getdss AND TARGET demo_survey)
  foreach(mode build install)
    add_test(NAME startup_batch_${mode}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/startup_batch.sh ${mode} ${PROJECT_BINARY_DIR})
    set_tests_properties(startup_batch_${mode} PROPERTIES LABELS integration TIMEOUT 300)
  endforeach()
endif()
