# Run by CPack once the packages are made (CPACK_POST_BUILD_SCRIPTS), since its DEB generator
# has no Multi-Arch field: adds the field to each package that has one, repacking it with
# dpkg-deb. The library and its development files are the same on every architecture, for
# installing side by side, and so are the desktop's modules; the command serves any architecture's dependants.
set(ZANTRO_MULTI_ARCH libzantro0:same libzantro-dev:same zantro:foreign
  zantro-pixbuf-loader:same zantro-qt6-plugin:same)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package ${name})
  set(field "")
  foreach(entry IN LISTS ZANTRO_MULTI_ARCH)
    if(entry MATCHES "^${package}:(.*)$")
      set(field ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT field)
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Multi-Arch: ${field}\n" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
