# FITS files as other software writes them (astropy, fpack, gzip) through
# veskavue-cli, checked with fitsverify and astropy: the real tools, from
# Debian's packages (scripts/deps.sh).
find_program(VESKAVUE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
add_test(NAME foreign_files
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/foreign_files_test.py
          $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/foreign_files_work
          ${VESKAVUE_DEMO_SURVEY})
set_tests_properties(foreign_files PROPERTIES LABELS integration TIMEOUT 120)
