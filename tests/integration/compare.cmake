# veskavue-cli compare on a synthetic pair of epochs made by the test with
# astropy; the blink's animated PNG read by Pillow (python3-pil); two cut-outs
# of the demo survey served as two online surveys.
add_test(NAME compare
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/compare_test.py
          $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/compare_work
          ${VESKAVUE_DEMO_SURVEY})
set_tests_properties(compare PROPERTIES LABELS integration TIMEOUT 120)
