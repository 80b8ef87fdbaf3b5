# Thumbnails of PLY files in file managers that follow the freedesktop conventions: a MIME
# package that teaches the shared MIME database the PLY types, and a thumbnailer entry whose
# Exec line runs the installed scenetool by its absolute path. The path is written at install
# time, so that `cmake --install --prefix PREFIX` names the scenetool under PREFIX.
if(WIN32)
  return()
endif()
set(MESHPORT_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/tools/scenetool/desktop)
install(FILES ${MESHPORT_DESKTOP_DIR}/meshport-ply.xml DESTINATION share/mime/packages)
install(CODE "
  get_filename_component(prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(MESHPORT_SCENETOOL \"\${prefix}/bin/scenetool\")
  configure_file(\"${MESHPORT_DESKTOP_DIR}/meshport.thumbnailer.in\"
                 \"\$ENV{DESTDIR}\${prefix}/share/thumbnailers/meshport.thumbnailer\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/thumbnailers/meshport.thumbnailer\")
")
