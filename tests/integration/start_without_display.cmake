# The viewer started without a display: --help and --version print and end
# with 0, a start that opens the window says why it cannot and ends with 2.
# Included by tests/integration (defines the test); run with -P (the steps).
if(NOT CMAKE_SCRIPT_MODE_FILE)
  if(TARGET veskavue)
    add_test(NAME start_without_display
      COMMAND ${CMAKE_COMMAND} -DVIEWER=$<TARGET_FILE:veskavue> -P ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(start_without_display PROPERTIES LABELS integration)
  endif()
  return()
endif()

function(run expected_status)
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${VIEWER} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${expected_status}")
    message(FATAL_ERROR "veskavue ${ARGN}: status ${rc}, expected ${expected_status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: '${text}' does not match '${regex}'")
  endif()
endfunction()

run(0 --help)
expect_match("${out}" "^usage: veskavue \\[FILE \\| RA DEC \\| RA DEC FILENAME" "help text")
run(0 --version)
expect_match("${out}" "^veskavue [0-9]+\\.[0-9]+\\.[0-9]+\n$" "version text")
run(2)
expect_match("${err}" "^veskavue: no display" "no arguments")
run(2 m31.fits)
expect_match("${err}" "^veskavue: no display" "one argument")
run(2 12:30 +41:16)
expect_match("${err}" "^veskavue: no display" "two arguments")
