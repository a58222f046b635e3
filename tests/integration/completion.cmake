# veskavue-cli's bash completion on the built program (completion.sh).
if(TARGET veskavue-cli)
  add_test(NAME bash_completion
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/completion.sh
            ${PROJECT_SOURCE_DIR}/tools/desktop/veskavue-cli.bash-completion
            $<TARGET_FILE_DIR:veskavue-cli>)
  set_tests_properties(bash_completion PROPERTIES LABELS integration)
endif()
