# veskavue-cli align against astropy's reproject (python3-reproject), on the
# world coordinate headers of tests/data/wcs and headers made from them.
add_test(NAME align
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/align_test.py
          $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/align_work
          ${PROJECT_SOURCE_DIR}/tests/data/wcs)
set_tests_properties(align PROPERTIES LABELS integration TIMEOUT 120)
