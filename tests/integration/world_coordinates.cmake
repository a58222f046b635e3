# World coordinates of real headers (tests/data/wcs) through veskavue-cli,
# against astropy's WCSLIB and pyerfa and WCSTools' xy2sky (Debian's
# packages, scripts/deps.sh).
add_test(NAME world_coordinates
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/world_coordinates_test.py
          $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/world_coordinates_work
          ${PROJECT_SOURCE_DIR}/tests/data/wcs)
set_tests_properties(world_coordinates PROPERTIES LABELS integration TIMEOUT 120)
