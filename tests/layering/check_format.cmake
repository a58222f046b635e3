# cmake -DSOURCE_DIR=<tree> -DCLANG_FORMAT=<program> -P check_format.cmake
#
# Fails when a C or C++ file of the tree is not laid out as .clang-format says;
# clang-format -i FILE lays it out.
file(GLOB_RECURSE files
  "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/getdss/*.cpp"
  "${SOURCE_DIR}/getdss/*.h" "${SOURCE_DIR}/tools/*.cpp" "${SOURCE_DIR}/tools/*.h"
  "${SOURCE_DIR}/bench/*.cpp" "${SOURCE_DIR}/bench/*.h" "${SOURCE_DIR}/tests/*.cpp"
  "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/*.c")
list(FILTER files EXCLUDE REGEX "/tests/layering/bad_tree/")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  message("${report}")
  message(FATAL_ERROR "files not laid out as .clang-format says (clang-format -i FILE)")
endif()
list(LENGTH files n)
message("${n} files laid out as .clang-format says")
