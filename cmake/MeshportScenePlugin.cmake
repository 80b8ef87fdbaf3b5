# Scene plug-ins: a module the host loads by its name (scene_<what>, the platform's suffix,
# no prefix) whose only exports are the two entry points. The linker keeps everything else
# hidden, whatever the code inside instantiates from the standard library: a version script
# on ELF systems; on Windows only what SCENE_PLUGIN_EXPORT marks is exported, and MinGW's
# automatic export of every symbol stays off even in a module that marks none.
#   meshport_add_scene_plugin(TARGET SOURCES ... [OUTPUT_DIRECTORY DIR])
set(MESHPORT_SCENE_PLUGIN_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/scene_plugin.map)

function(meshport_add_scene_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 plugin "" "OUTPUT_DIRECTORY" "SOURCES")
  add_library(${target} MODULE ${plugin_SOURCES})
  target_link_libraries(${target} PRIVATE meshport::scene)
  set_target_properties(${target} PROPERTIES PREFIX "")
  if(plugin_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${plugin_OUTPUT_DIRECTORY})
  endif()
  if(MINGW)
    target_link_options(${target} PRIVATE "LINKER:--exclude-all-symbols")
  elseif(UNIX AND NOT APPLE)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${MESHPORT_SCENE_PLUGIN_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MESHPORT_SCENE_PLUGIN_EXPORTS})
  endif()
  meshport_warnings(${target})
endfunction()
