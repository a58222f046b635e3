# cmake -DSOURCE_DIR=<tree> -P check_layering.cmake
#
# Fails when a layer includes one above it:
#   src/sky     includes nothing of fits/, ui/, dde/, viewer/, links/, extract/, chart/ and no Qt;
#   src/fits    includes nothing of ui/, dde/, viewer/, links/, extract/, chart/ and no Qt;
#   src/viewer  includes nothing of ui/, dde/, links/, chart/ and no Qt.
# Every offending line is printed as FILE:LINE: TEXT.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(qt_include "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/|qt)")
set(rules
  "sky|^[ \t]*#[ \t]*include[ \t]*[<\"](fits|ui|dde|viewer|links|extract|chart)/"
  "fits|^[ \t]*#[ \t]*include[ \t]*[<\"](ui|dde|viewer|links|extract|chart)/"
  "viewer|^[ \t]*#[ \t]*include[ \t]*[<\"](ui|dde|links|chart)/")

set(offences 0)
foreach(rule IN LISTS rules)
  string(FIND "${rule}" "|" bar)
  string(SUBSTRING "${rule}" 0 ${bar} layer)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${rule}" ${start} -1 above)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(f IN LISTS files)
    file(STRINGS "${f}" lines)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      if(line MATCHES "${above}" OR line MATCHES "${qt_include}")
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${f}")
        message("${rel}:${n}: ${line}")
        math(EXPR offences "${offences} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) against the layering")
endif()
message("layering kept")
