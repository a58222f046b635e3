# FITS files as other software writes them (astropy, fpack, gzip) through
# veskavue-cli, checked with fitsverify and astropy: the real tools, from
# Debian's packages (scripts/deps.sh).
add_test(NAME foreign_files
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/foreign_files_test.py
          $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/foreign_files_work
          ${VESKAVUE_DEMO_SURVEY})
set_tests_properties(foreign_files PROPERTIES LABELS integration TIMEOUT 120)

# The zscale limits against astropy's ZScaleInterval on the same samples.
add_executable(zscale_of_sample ${CMAKE_CURRENT_LIST_DIR}/zscale_of_sample.cpp)
target_link_libraries(zscale_of_sample PRIVATE veskavue_fits veskavue_warnings)
add_test(NAME zscale_astropy
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/zscale_astropy_test.py
          $<TARGET_FILE:zscale_of_sample>)
set_tests_properties(zscale_astropy PROPERTIES LABELS integration TIMEOUT 60)
