# Install rules and the Debian package (cpack -G DEB in a build folder).
#
# Everything the system ships goes to one program folder, /opt/vek/bin: the
# programs, libvekplat and every library loaded by name (device libraries,
# plug-ins, the resource and installation libraries, the stand-ins of the
# simulated terminal), found through rpath $ORIGIN as in the build tree. Test
# programs and libraries, benchmarks, fuzz targets and build tools (those
# built outside the program folder) are not shipped. Beside them:
#   /opt/vek/share/vek/demo   the demo terminal root (examples/demo)
#   /opt/vek/share/vek/root   the first terminal root of an installation,
#                             copied to /var/lib/vek by the postinst script
#   /lib/systemd/system/vekboot.service, /usr/share/applications/vek.desktop
# The maintainer scripts (packaging/debian) run the installation library
# through vekpakset.

set(VEK_INSTALL_PREFIX /opt/vek)

function(vek_install_rules)
  # What `programs` builds (vek_programs_target), but the build tools made
  # outside the program folder.
  get_property(_programs GLOBAL PROPERTY VEK_PROGRAM_TARGETS)
  set(_shipped)
  foreach(_target IN LISTS _programs)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      get_target_property(_output ${_target} RUNTIME_OUTPUT_DIRECTORY)
    else()
      get_target_property(_output ${_target} LIBRARY_OUTPUT_DIRECTORY)
    endif()
    if(NOT _output STREQUAL VEK_PROGRAM_DIR)
      continue()
    endif()
    list(APPEND _shipped ${_target})
  endforeach()
  # What ships lives in the program folder and finds its neighbours through
  # $ORIGIN alone, so it is built with the installed search path: left to
  # itself CMake builds it with the build folder added and a trailing empty
  # entry as room for the rewrite at installation, and the loader takes an
  # empty entry for the current folder, where it then looks for every system
  # library first (a library planted there would be loaded).
  set_target_properties(${_shipped} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS ${_shipped} RUNTIME DESTINATION bin LIBRARY DESTINATION bin)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/vektest/vektest DESTINATION bin) # a script

  set(_debian ${PROJECT_SOURCE_DIR}/packaging/debian)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo/ DESTINATION share/vek/demo)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/demo/ DESTINATION share/vek/root)
  # The launcher's folder: its list (empty: the runtime files live in the
  # program folder) and the application it starts, the demo.
  install(FILES ${_debian}/VEK_LOAD.ini DESTINATION "share/vek/root/Application/VEK")
  install(FILES "${PROJECT_SOURCE_DIR}/examples/demo/Program Files/VEK/System/system.sys"
    DESTINATION "share/vek/root/Application/VEK/System")
  install(FILES ${_debian}/vekboot.service DESTINATION /lib/systemd/system)
  install(FILES ${_debian}/vek.desktop DESTINATION /usr/share/applications)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME vek)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_CONTACT "VEK developers <vek@localhost>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Run-time environment for line-of-business applications of handheld terminals")
  set(CPACK_PACKAGING_INSTALL_PREFIX ${VEK_INSTALL_PREFIX})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  # The shared libraries the programs link or load by name at their first
  # use (libcurl, libjpeg, giflib, libtiff, FreeType); SDL2 and espeak-ng are
  # bound by name when used: recommended.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, zlib1g, libminizip1, libfreetype6, libpng16-16, libjpeg62-turbo, libgif7, libtiff6, libpixman-1-0, libcurl4, libduktape207, libpugixml1v5, fonts-wine, fonts-liberation")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_debian}/postinst;${_debian}/prerm;${_debian}/postrm")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Compression: cpack -D CPACK_DEBIAN_COMPRESSION_TYPE=none makes a quick
  # package for a test.
  set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
  include(CPack)
endfunction()
