# The main window as the benchmark programs drive it (driven_viewer.h).
if(TARGET veskavue_ui)
  add_library(veskavue_driven_viewer STATIC ${CMAKE_CURRENT_LIST_DIR}/driven_viewer.cpp)
  target_link_libraries(veskavue_driven_viewer PUBLIC veskavue_ui benchmark::benchmark)
endif()
