# libgetdss.so exports exactly the entry points of getdss/getdss.exports, and
# those are exactly the ones getdss.h declares GETDSS_API.
# Included by tests/integration (defines the test); run with -P (the check).
if(NOT CMAKE_SCRIPT_MODE_FILE)
  find_program(VESKAVUE_NM nm REQUIRED)
  add_test(NAME getdss_exports
    COMMAND ${CMAKE_COMMAND} -DNM=${VESKAVUE_NM} -DLIBRARY=$<TARGET_FILE:getdss>
            -DEXPORTS=${GETDSS_EXPORTS_FILE} -DHEADER=${PROJECT_SOURCE_DIR}/getdss/getdss.h
            -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(getdss_exports PROPERTIES LABELS integration)
  return()
endif()

file(STRINGS ${EXPORTS} listed REGEX "^[A-Za-z_]")
list(SORT listed)

# Defined dynamic symbols of any kind (functions, data, weak), without versions.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY}
                OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" nm_out "${nm_out}")
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(exported)
foreach(line IN LISTS nm_lines)
  string(REGEX MATCH "^[^ @]+" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL listed)
  message(FATAL_ERROR "libgetdss.so exports\n  ${exported}\nbut getdss.exports lists\n  ${listed}")
endif()

file(READ ${HEADER} header)
string(REGEX MATCHALL "\nGETDSS_API [^;(]*[ *]([A-Za-z_][A-Za-z0-9_]*) *\\(" declarations "${header}")
set(declared)
foreach(d IN LISTS declarations)
  string(REGEX REPLACE ".*[ *]([A-Za-z_][A-Za-z0-9_]*) *\\($" "\\1" name "${d}")
  list(APPEND declared ${name})
endforeach()
list(SORT declared)
if(NOT declared STREQUAL listed)
  message(FATAL_ERROR "getdss.h declares\n  ${declared}\nbut getdss.exports lists\n  ${listed}")
endif()
message(STATUS "exported as documented: ${listed}")
