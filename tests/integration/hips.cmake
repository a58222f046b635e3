# HiPS cut-outs of libgetdss from a tree the test makes, read as a folder and
# over HTTP on the loopback, against astropy and astropy-healpix.
if(TARGET veskavue-cli)
  add_test(NAME getdss_hips
    COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/hips_test.py
            $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/hips_work)
  set_tests_properties(getdss_hips PROPERTIES LABELS integration TIMEOUT 180)
endif()
