# Binned cut-outs of libgetdss against astropy (and WCSTools): the worst
# difference over the field at subsample 2, 4 and 10, printed.
if(TARGET veskavue-cli)
  add_test(NAME cutout_readers
    COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/cutout_readers_test.py
            $<TARGET_FILE:veskavue-cli> ${VESKAVUE_DEMO_SURVEY}
            ${CMAKE_CURRENT_BINARY_DIR}/cutout_readers_work)
  set_tests_properties(cutout_readers PROPERTIES LABELS integration TIMEOUT 120)
endif()
