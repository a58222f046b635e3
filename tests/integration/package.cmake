# The Debian package, made by cpack, checked by lintian and run from a fresh
# root (package.sh). Not in the sanitizer trees: their programs are no
# package's.
if(TARGET veskavue AND NOT VESKAVUE_SANITIZE AND NOT VESKAVUE_TSAN)
  add_test(NAME package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
            ${PROJECT_VERSION})
  set_tests_properties(package PROPERTIES LABELS integration TIMEOUT 300)
endif()
