# scene_ply_every_value: the PLY plug-in with every value delivered one by one, alone in its
# folder, for the tests and fuzz targets that compare it with the plug-in's planned import.
set(MESHPORT_EVERY_VALUE_PLUGIN_DIR ${CMAKE_BINARY_DIR}/every-value-plugin CACHE INTERNAL "")
include_guard(GLOBAL)
meshport_add_scene_plugin(scene_ply_every_value SOURCES ${CMAKE_CURRENT_LIST_DIR}/ply_every_value_plugin.cpp
                          OUTPUT_DIRECTORY ${MESHPORT_EVERY_VALUE_PLUGIN_DIR})
target_link_libraries(scene_ply_every_value PRIVATE ply_import)
