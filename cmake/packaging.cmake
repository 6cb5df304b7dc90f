# Install rules and Debian packages. Every file belongs to one component, and each component
# is one package:
#   command      zantro          the command, its gzipped manual page and the identification entries
#   library      libzantro0      the shared library (SONAME libzantro.so.0) and its shlibs
#   development  libzantro-dev   the header, the static library, zantro.pc, the CMake package
#   python       python3-zantro  the Python package (cmake/python_package.cmake), when built
#   pixbuf       zantro-pixbuf-loader  the gdk-pixbuf loader and thumbnailer entry, when built
#   qt           zantro-qt6-plugin     the Qt 6 image plugin, when built
#                (cmake/desktop_package.cmake)
# Each package carries the licence as its copyright file and a Debian changelog.
# SPDX-License-Identifier: MIT

set(ZANTRO_LICENSE "MIT")
# The project has no web site of its own, so the packages carry no Homepage; the maintainer
# is the address the project's history is written under.
set(ZANTRO_MAINTAINER "Zantro developers <maintainers@users.noreply.c-seed-80fbec29.example>")
set(ZANTRO_PACKAGE_RELEASE 1)

install(TARGETS zantro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)

# Manual pages are installed compressed, as man and Debian expect them.
set(ZANTRO_MAN_PAGE ${PROJECT_BINARY_DIR}/zantro.1.gz)
add_custom_command(OUTPUT ${ZANTRO_MAN_PAGE}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/zantro.1 > ${ZANTRO_MAN_PAGE}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/zantro.1 VERBATIM)
add_custom_target(zantro_man_page ALL DEPENDS ${ZANTRO_MAN_PAGE})
install(FILES ${ZANTRO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT command)

# Identification: the shared MIME database's entry (its dpkg trigger rebuilds the database),
# and the magic entry for file(1). file reads only its compiled database and /etc/magic, the
# administrator's file, which a package must not edit: the entry is installed beside the
# command, and docs/format.md says how to add it.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/identification/zantro-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME zantro.xml COMPONENT command)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/identification/zantro.magic
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zantro COMPONENT command)

install(TARGETS zantro_shared EXPORT zantroTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
          NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS zantro_static zantro_headers EXPORT zantroTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/zantro/zantro.h
              ${PROJECT_SOURCE_DIR}/include/zantro/zantro.hpp
              ${PROJECT_BINARY_DIR}/include/zantro/zantro_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zantro COMPONENT development)
include(CMakePackageConfigHelpers)
set(ZANTRO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zantro)
install(EXPORT zantroTargets NAMESPACE zantro:: DESTINATION ${ZANTRO_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(cmake/zantroConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zantroConfig.cmake INSTALL_DESTINATION ${ZANTRO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zantroConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zantroConfig.cmake ${PROJECT_BINARY_DIR}/zantroConfigVersion.cmake
  DESTINATION ${ZANTRO_CMAKE_DIR} COMPONENT development)
# zantro.pc finds the prefix from its own place, so that an installed tree can move; the
# prefix is as many levels up as the library directory is deep (lib, lib/<multiarch>).
file(RELATIVE_PATH ZANTRO_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZANTRO_PC_PREFIX "${ZANTRO_PC_PREFIX}")
file(RELATIVE_PATH ZANTRO_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH ZANTRO_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
list(TRANSFORM ZANTRO_CXX_RUNTIME PREPEND -l OUTPUT_VARIABLE ZANTRO_PC_PRIVATE_LIBS)
list(JOIN ZANTRO_PC_PRIVATE_LIBS " " ZANTRO_PC_PRIVATE_LIBS)
configure_file(cmake/zantro.pc.in ${PROJECT_BINARY_DIR}/zantro.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zantro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# The Debian files of every package: copyright and changelog under /usr/share/doc/<package>.
set(ZANTRO_DEB_PACKAGES command:zantro library:libzantro0 development:libzantro-dev)
if(ZANTRO_PACKAGE_PYTHON)
  list(APPEND ZANTRO_DEB_PACKAGES python:python3-zantro)
endif()
if(ZANTRO_PACKAGE_PIXBUF)
  list(APPEND ZANTRO_DEB_PACKAGES pixbuf:zantro-pixbuf-loader)
endif()
if(ZANTRO_PACKAGE_QT)
  list(APPEND ZANTRO_DEB_PACKAGES qt:zantro-qt6-plugin)
endif()
string(TIMESTAMP ZANTRO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ZANTRO_PACKAGE_VERSION ${PROJECT_VERSION}-${ZANTRO_PACKAGE_RELEASE})
foreach(entry ${ZANTRO_DEB_PACKAGES})
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 component)
  list(GET entry 1 package)
  set(ZANTRO_DEB_PACKAGE ${package})
  set(changelog ${PROJECT_BINARY_DIR}/debian/${package}/changelog.Debian)
  configure_file(cmake/changelog.Debian.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND gzip -9 -n -c ${changelog} > ${changelog}.gz
    DEPENDS ${changelog} VERBATIM)
  add_custom_target(zantro_changelog_${component} ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz ${PROJECT_SOURCE_DIR}/cmake/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component}
    EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/lintian/${package}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component}
    EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL command library development)
if(ZANTRO_PACKAGE_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
if(ZANTRO_PACKAGE_PIXBUF)
  list(APPEND CPACK_COMPONENTS_ALL pixbuf)
endif()
if(ZANTRO_PACKAGE_QT)
  list(APPEND CPACK_COMPONENTS_ALL qt)
endif()
set(CPACK_PACKAGE_NAME zantro)
# Each package's synopsis is the first line of its own description: a summary equal to
# CPack's default keeps CPack from putting the project's in front of it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VENDOR "Zantro developers")
set(CPACK_PACKAGE_CONTACT ${ZANTRO_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZANTRO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZANTRO_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_STRIP_FILES ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_multiarch.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME zantro)
set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_COMMAND_DESCRIPTION "lossless compressor for 24-bit colour images
Zantro compresses PNG and binary PPM images (8-bit samples) into its own
compact format and restores them exactly as PNG, PPM or 24-bit BMP files, at
three levels, all lossless.
.
This package holds the zantro command and its manual page.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libzantro0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# ldconfig runs when the library is installed or removed.
file(WRITE ${PROJECT_BINARY_DIR}/debian/libzantro0/triggers "activate-noawait ldconfig\n")
# The symbols file, from the exports of the built library (cmake/debian_symbols.cmake); a
# Windows build makes no Debian package.
set(ZANTRO_SYMBOLS_FILE ${PROJECT_BINARY_DIR}/debian/libzantro0/symbols)
if(NOT WIN32)
  add_custom_command(OUTPUT ${ZANTRO_SYMBOLS_FILE}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_SONAME_FILE:zantro_shared> -DPACKAGE=libzantro0
            -DVERSION=${PROJECT_VERSION} -DOUTPUT=${ZANTRO_SYMBOLS_FILE}
            -P ${PROJECT_SOURCE_DIR}/cmake/debian_symbols.cmake
    DEPENDS zantro_shared ${PROJECT_SOURCE_DIR}/cmake/debian_symbols.cmake VERBATIM)
  add_custom_target(zantro_symbols_file ALL DEPENDS ${ZANTRO_SYMBOLS_FILE})
endif()
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/libzantro0/triggers
  ${ZANTRO_SYMBOLS_FILE})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "lossless codec for 24-bit colour images (shared library)
libzantro compresses and restores 24-bit colour images in memory, losslessly,
through a small C API.
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libzantro-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libzantro0 (= ${ZANTRO_PACKAGE_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "lossless codec for 24-bit colour images (development files)
libzantro compresses and restores 24-bit colour images in memory, losslessly,
through a small C API.
.
This package holds the header, the static library, the pkg-config file and
the CMake package.")
