# cmake -DSOURCE_DIR=<tree> -P check_layering.cmake
#
# Fails when a layer includes one above it:
#   src/base    includes nothing of the other layers and no Qt;
#   src/sky     includes nothing of fits/, ui/, dde/, viewer/, links/, extract/, chart/ and no Qt;
#   src/fits    includes nothing of ui/, dde/, viewer/, links/, extract/, chart/ and no Qt;
#   src/viewer  includes nothing of ui/, dde/, links/, chart/ and no Qt;
#   src/extract includes nothing of ui/, dde/, links/, chart/ and no Qt;
#   the links' core (the sources of veskavue_links_core in src/links/CMakeLists.txt
#               and their headers) includes nothing of ui/, dde/, chart/, extract/ and no Qt;
#   the image window (src/ui/image_window.*) includes none of the main window's
#               regions: it is made and wired by the main window, never the other way.
# Every offending line is printed as FILE:LINE: TEXT.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(include_of "^[ \t]*#[ \t]*include[ \t]*[<\"]")
set(qt_include "${include_of}(Q[A-Za-z]+|Qt[A-Za-z]*/|qt)")
# The main window and its regions (one class each in src/ui).
set(main_window_regions
    "main_window[a-z_]*|request_panel|dde_lights|links_panel|scale_menu|view_menu|recent_files_menu|main_menu|settings_controls|eight_bit_commands")

set(offences 0)
# Prints every line of files that matches pattern (or includes Qt when
# no_qt); counts them in offences.
function(check_files files pattern no_qt)
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      set(bad FALSE)
      if(line MATCHES "${pattern}")
        set(bad TRUE)
      elseif(no_qt AND line MATCHES "${qt_include}")
        set(bad TRUE)
      endif()
      if(bad)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
        message("${rel}:${n}: ${line}")
        math(EXPR offences "${offences} + 1")
      endif()
    endforeach()
  endforeach()
  set(offences ${offences} PARENT_SCOPE)
endfunction()

set(rules
  "base|${include_of}(sky|fits|ui|dde|viewer|links|extract|chart|app)/"
  "sky|${include_of}(fits|ui|dde|viewer|links|extract|chart)/"
  "fits|${include_of}(ui|dde|viewer|links|extract|chart)/"
  "viewer|${include_of}(ui|dde|links|chart)/"
  "extract|${include_of}(ui|dde|links|chart)/")
foreach(rule IN LISTS rules)
  string(FIND "${rule}" "|" bar)
  string(SUBSTRING "${rule}" 0 ${bar} layer)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${rule}" ${start} -1 above)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  check_files("${files}" "${above}" TRUE)
endforeach()

# The links' core, as its library lists it.
set(links_cmake "${SOURCE_DIR}/src/links/CMakeLists.txt")
if(EXISTS "${links_cmake}")
  file(READ "${links_cmake}" links_text)
  if(NOT links_text MATCHES "add_library\\(veskavue_links_core[ \t\r\n]+STATIC([^)]*)\\)")
    message(FATAL_ERROR "${links_cmake}: no add_library(veskavue_links_core STATIC ...)")
  endif()
  string(REGEX MATCHALL "[A-Za-z0-9_]+\\.cpp" core_sources "${CMAKE_MATCH_1}")
  set(core_files)
  foreach(s IN LISTS core_sources)
    string(REGEX REPLACE "\\.cpp$" ".h" h "${s}")
    foreach(f IN ITEMS "${SOURCE_DIR}/src/links/${s}" "${SOURCE_DIR}/src/links/${h}")
      if(EXISTS "${f}")
        list(APPEND core_files "${f}")
      endif()
    endforeach()
  endforeach()
  check_files("${core_files}" "${include_of}(ui|dde|chart|extract)/" TRUE)
endif()

file(GLOB image_window_files "${SOURCE_DIR}/src/ui/image_window.*")
check_files("${image_window_files}" "${include_of}ui/(${main_window_regions})\\.h" FALSE)

if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) against the layering")
endif()
message("layering kept")
