# Window tests under a real window manager: openbox on a private Xvfb, Qt's
# xcb platform (window_manager/under_openbox.sh), each at display scales 1,
# 1.5 and 2 (the screen 1280 x 800, 853 x 533, 640 x 400):
#   window_manager_test    where frames go, large pictures, zoom, captions;
#   main_window_text_test  the main window's captions whole and clear.
foreach(test window_manager_test main_window_text_test)
  add_executable(${test} ${CMAKE_CURRENT_LIST_DIR}/window_manager/${test}.cpp)
  target_link_libraries(${test} PRIVATE veskavue_ui Qt6::Test)
  target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  foreach(scale 1 1.5 2)
    add_test(NAME ${test}_x${scale}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_manager/under_openbox.sh $<TARGET_FILE:${test}>)
    set_tests_properties(${test}_x${scale} PROPERTIES LABELS gui TIMEOUT 300
      ENVIRONMENT "QT_SCALE_FACTOR=${scale};QTEST_FUNCTION_TIMEOUT=60000;LOCPATH=${VESKAVUE_TEST_LOCPATH}")
  endforeach()
endforeach()

# The viewer's own windows and an error box carry the application's icon and
# desktop file name (window_manager/window_identity.sh, the real program).
add_test(NAME window_identity
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_manager/under_openbox.sh
          bash ${CMAKE_CURRENT_LIST_DIR}/window_manager/window_identity.sh
          $<TARGET_FILE:veskavue> $<TARGET_FILE:veskavue-cli> ${VESKAVUE_DEMO_SURVEY}
          ${PROJECT_SOURCE_DIR}/tools/desktop/${VESKAVUE_APP_ID}.desktop)
set_tests_properties(window_identity PROPERTIES LABELS gui TIMEOUT 120)
