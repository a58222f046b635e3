# veskavue-cli render --limits: pixels against the physical values astropy
# reads, the bars and Auto inside the typed limits, refusals.
add_test(NAME typed_limits
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/typed_limits_test.py
          $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/typed_limits_work)
set_tests_properties(typed_limits PROPERTIES LABELS integration TIMEOUT 120)
