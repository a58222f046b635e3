# cmake -DCLI=<veskavue-cli> -DOUT=<file.h2m> -P command_sections.cmake
#
# Writes a help2man include with a COMMANDS section: every command of the
# overview ("veskavue-cli --help") with its own help ("veskavue-cli help X").
execute_process(COMMAND ${CLI} --help OUTPUT_VARIABLE overview RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} --help: status ${status}")
endif()
string(REGEX MATCH "Commands:\n[^\n]+(\n  [^\n]+)*" block "${overview}")
string(REGEX MATCHALL "\n  [a-z0-9]+" names "${block}")
set(text "[COMMANDS]\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  execute_process(COMMAND ${CLI} help ${name} OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} help ${name}: status ${status}")
  endif()
  # The exit statuses stand once, in the overview.
  string(REGEX REPLACE "\n\nExit status:.*" "\n" help "${help}")
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND text ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${OUT} "${text}")
