# Colour maps of veskavue-cli render and chart against their published
# tables: DS9 (on Xvfb) for heat, cool and rainbow, its package's viridis
# table, Green's cubehelix formula.
add_test(NAME colour_maps
  COMMAND ${VESKAVUE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/colour_maps_test.py
          $<TARGET_FILE:veskavue-cli> ${CMAKE_CURRENT_BINARY_DIR}/colour_maps_work)
set_tests_properties(colour_maps PROPERTIES LABELS integration TIMEOUT 120)
