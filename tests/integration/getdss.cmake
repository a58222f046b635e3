# libgetdss.so: the library on plates the tests write, its C consumer, its
# loader, the demo survey and veskavue-cli's extraction subcommands.
function(getdss_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS integration)
  veskavue_test_properties(${name} gtest)
endfunction()

set(getdss_test_libs getdss survey_plates veskavue_fits veskavue_sky GTest::gtest_main)
getdss_test(getdss_extract_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_extract_test.cpp
  LIBS ${getdss_test_libs})
getdss_test(getdss_index_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_index_test.cpp
  LIBS ${getdss_test_libs})
getdss_test(getdss_cut_process_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_cut_process_test.cpp
  LIBS ${getdss_test_libs})
getdss_test(getdss_demo_survey_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_demo_survey_test.cpp
  LIBS ${getdss_test_libs})
target_compile_definitions(getdss_demo_survey_test PRIVATE DEMO_SURVEY_DIR="${VESKAVUE_DEMO_SURVEY}")
add_dependencies(getdss_demo_survey_test demo_survey)

getdss_test(getdss_consumer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_consumer_test.c
  LIBS getdss)
set_target_properties(getdss_consumer_test PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)

getdss_test(getdss_loader_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_loader_test.cpp
  LIBS veskavue_extract GTest::gtest_main)
target_compile_definitions(getdss_loader_test PRIVATE
  GETDSS_LIBRARY_PATH="$<TARGET_FILE:getdss>" TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(getdss_loader_test getdss demo_survey)

if(TARGET veskavue-cli)
  getdss_test(getdss_cli_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_cli_test.cpp
    LIBS ${getdss_test_libs})
  target_compile_definitions(getdss_cli_test PRIVATE VESKAVUE_CLI="$<TARGET_FILE:veskavue-cli>"
    DEMO_SURVEY_DIR="${VESKAVUE_DEMO_SURVEY}")
  add_dependencies(getdss_cli_test veskavue-cli demo_survey)
endif()

# Online surveys against a stand-in service on a loopback port.
if(TARGET veskavue-cli)
  getdss_test(getdss_survey_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_survey_test.cpp
    LIBS ${getdss_test_libs} getdss_core)
  target_compile_definitions(getdss_survey_test PRIVATE VESKAVUE_CLI="$<TARGET_FILE:veskavue-cli>"
    SURVEY_SERVER="${CMAKE_CURRENT_LIST_DIR}/survey_server.py")
  add_dependencies(getdss_survey_test veskavue-cli getdss)
endif()
getdss_test(getdss_survey_services_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_survey_services_test.cpp LIBS getdss_core GTest::gtest_main)

# Cone searches through the library as the viewer loads it, against the stand-in.
getdss_test(getdss_cone_search_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/getdss_cone_search_test.cpp
  LIBS ${getdss_test_libs} getdss_core veskavue_extract veskavue_viewer)
target_compile_definitions(getdss_cone_search_test PRIVATE GETDSS_LIBRARY_PATH="$<TARGET_FILE:getdss>"
  SURVEY_SERVER="${CMAKE_CURRENT_LIST_DIR}/survey_server.py")
add_dependencies(getdss_cone_search_test getdss)
