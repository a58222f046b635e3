# veskavue-cli render, histogram and to8bit end to end on a synthetic star
# field: exit statuses, what is written and what is refused.
# Included by tests/integration (defines the test); run with -P (the steps).
if(NOT CMAKE_SCRIPT_MODE_FILE)
  add_executable(cli_render_star_field ${PROJECT_SOURCE_DIR}/bench/fits_star_field.cpp)
  target_include_directories(cli_render_star_field PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME cli_render
    COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:veskavue-cli>
            -DMAKER=$<TARGET_FILE:cli_render_star_field>
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/cli_render_work
            -P ${CMAKE_CURRENT_LIST_FILE})
  set_tests_properties(cli_render PROPERTIES LABELS integration)
  return()
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/out)

function(run expected_status)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL "${expected_status}")
    message(FATAL_ERROR "${ARGN}: status ${rc}, expected ${expected_status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_size path bytes)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "${path} was not written")
  endif()
  file(SIZE ${path} size)
  if(NOT size EQUAL bytes)
    message(FATAL_ERROR "${path}: ${size} bytes, expected ${bytes}")
  endif()
endfunction()

function(expect_match text regex what)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: '${text}' does not match '${regex}'")
  endif()
endfunction()

run(0 ${MAKER} field.fits 300 200 16)
file(COPY_FILE ${WORK}/field.fits ${WORK}/copy.fits)

# Render: 24-bit BMP of 300 x 200 (rows of 900 bytes), positions and range printed.
run(0 ${CLI} render field.fits field.bmp)
expect_size(${WORK}/field.bmp 180054)
expect_match("${out}" "^background [0-9]+\nbrightness [0-9]+\nlow -?[0-9]+\nhigh [0-9]+\n$" "render output")
run(0 ${CLI} render --no-auto --background 10 --brightness -20 --no-north-arrow field.fits field.png)
expect_match("${out}" "background 10\nbrightness -20\n" "positions as given")
file(READ ${WORK}/field.png signature LIMIT 8 HEX)
expect_match("${signature}" "^89504e470d0a1a0a$" "PNG signature")
run(2 ${CLI} render --brightness 101 field.fits x.bmp)
expect_match("${err}" "from -100 to 100" "position out of range")

# A file that cannot be loaded: the painted message is saved, status 1.
run(1 ${CLI} render missing.fits missing.bmp)
expect_size(${WORK}/missing.bmp 361882)
expect_match("${err}" "Error loading FITS file !" "load failure")

# Histogram: "bin count" lines, then the positions.
run(0 ${CLI} histogram --no-datamin field.fits)
expect_match("${out}" "^([0-9]+ [0-9]+\n)+background [0-9]+\nbrightness [0-9]+\n$" "histogram output")

# 8-bit conversion: one byte a sample; an 8-bit source is refused and nothing written.
run(0 ${CLI} to8bit field.fits field.fits8)
expect_size(${WORK}/field.fits8 63360)
run(1 ${CLI} to8bit field.fits8 again.fits8)
expect_match("${err}" "field.fits8: Already an 8 bit FITS file !" "refusal text")
if(EXISTS ${WORK}/again.fits8)
  message(FATAL_ERROR "a refused conversion left a file")
endif()

# Batches go on after a failed file and end with a failure status.
run(1 ${CLI} render --out-dir out field.fits missing.fits copy.fits)
expect_size(${WORK}/out/field.bmp 180054)
expect_size(${WORK}/out/missing.bmp 361882)
expect_size(${WORK}/out/copy.bmp 180054)
file(REMOVE ${WORK}/field.fits8)
run(2 ${CLI} to8bit field.fits missing.fits copy.fits)
expect_size(${WORK}/field.fits8 63360)
expect_size(${WORK}/copy.fits8 63360)
