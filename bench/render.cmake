# Whole-process comparisons of veskavue-cli render and to8bit (whole_process.sh):
# the synthetic star field maker and the two floors, programs that only write a
# file of the same size from memory.
foreach(tool fits_star_field write_bmp_floor write_file_floor)
  add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp)
  target_link_libraries(${tool} PRIVATE veskavue_fits veskavue_sky)
  target_include_directories(${tool} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endforeach()
