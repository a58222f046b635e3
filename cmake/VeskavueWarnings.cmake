# veskavue_link_warnings(DIR): links veskavue_warnings into every compiled target
# defined in DIR and the folders below it, so a new target cannot miss them.
include_guard(GLOBAL)

function(veskavue_link_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${t} PRIVATE veskavue_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    veskavue_link_warnings(${d})
  endforeach()
endfunction()
