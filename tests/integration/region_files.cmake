# DS9 region files: written by astropy-regions (python3-regions), read and
# saved by the viewer's region reader and writer, read back by astropy-regions.
add_executable(region_file_copy ${CMAKE_CURRENT_LIST_DIR}/region_file_copy.cpp)
target_link_libraries(region_file_copy PRIVATE veskavue_viewer)
add_test(NAME region_files
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/region_files_test.py
          $<TARGET_FILE:region_file_copy> ${CMAKE_CURRENT_BINARY_DIR}/region_files_work)
set_tests_properties(region_files PROPERTIES LABELS integration TIMEOUT 120)
