# The header box under a regional setting whose decimal separator is a comma
# (Qt takes it from the environment, whether or not the C library has that
# locale installed).
add_test(NAME menu_test_comma_locale COMMAND menu_test headerBox)
set_tests_properties(menu_test_comma_locale PROPERTIES LABELS gui
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=60000;QT_QPA_PLATFORMTHEME=;LC_ALL=de_DE.UTF-8;LOCPATH=${VESKAVUE_TEST_LOCPATH};VESKAVUE_EXPECT_DECIMAL_POINT=,")
