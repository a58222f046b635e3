# The built-in object names against Stellarium's positions of the same
# objects, in a Stellarium session of its own (stellarium_session.sh).
find_package(CURL REQUIRED)
add_executable(object_names_stellarium_test
  ${CMAKE_CURRENT_LIST_DIR}/object_names_stellarium_test.cpp)
target_link_libraries(object_names_stellarium_test PRIVATE veskavue_viewer Qt6::Core CURL::libcurl
  GTest::gtest_main)
target_include_directories(object_names_stellarium_test PRIVATE ${PROJECT_SOURCE_DIR}/src)
set_target_properties(object_names_stellarium_test PROPERTIES AUTOMOC OFF)
add_test(NAME object_names_stellarium_test
  COMMAND ${PROJECT_SOURCE_DIR}/tests/links/stellarium_session.sh
  $<TARGET_FILE:object_names_stellarium_test>)
set_tests_properties(object_names_stellarium_test PROPERTIES LABELS integration TIMEOUT 600)
