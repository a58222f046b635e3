# Window tests under a real window manager: openbox on a private Xvfb, Qt's
# xcb platform (window_manager/under_openbox.sh).
add_executable(window_manager_test ${CMAKE_CURRENT_LIST_DIR}/window_manager/window_manager_test.cpp)
target_link_libraries(window_manager_test PRIVATE veskavue_ui Qt6::Test)
target_include_directories(window_manager_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# At display scales 1, 1.5 and 2 (the screen 1280 x 800, 853 x 533, 640 x 400).
foreach(scale 1 1.5 2)
  add_test(NAME window_manager_test_x${scale}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_manager/under_openbox.sh $<TARGET_FILE:window_manager_test>)
  set_tests_properties(window_manager_test_x${scale} PROPERTIES LABELS gui TIMEOUT 300
    ENVIRONMENT "QT_SCALE_FACTOR=${scale};QTEST_FUNCTION_TIMEOUT=60000;LOCPATH=${VESKAVUE_TEST_LOCPATH}")
endforeach()

# The main window's captions at display scales 1, 1.5 and 2.
add_executable(main_window_text_test ${CMAKE_CURRENT_LIST_DIR}/window_manager/main_window_text_test.cpp)
target_link_libraries(main_window_text_test PRIVATE veskavue_ui Qt6::Test)
target_include_directories(main_window_text_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
foreach(scale 1 1.5 2)
  add_test(NAME main_window_text_test_x${scale}
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_manager/under_openbox.sh $<TARGET_FILE:main_window_text_test>)
  set_tests_properties(main_window_text_test_x${scale} PROPERTIES LABELS gui TIMEOUT 120
    ENVIRONMENT "QT_SCALE_FACTOR=${scale};QTEST_FUNCTION_TIMEOUT=60000;LOCPATH=${VESKAVUE_TEST_LOCPATH}")
endforeach()
