# GoogleTest for the tests. A native build uses the installed package (Debian's libgtest-dev).
# A cross build cannot link the build machine's libraries, so it builds GoogleTest for the
# target from Debian's sources (package googletest), with the target's compiler.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()
set(ZANTRO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources built for a cross build's target")
if(NOT EXISTS ${ZANTRO_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "A cross build's tests need the GoogleTest sources in "
    "${ZANTRO_GTEST_SOURCE_DIR}: apt-get install -y googletest, or set ZANTRO_GTEST_SOURCE_DIR "
    "(or configure with -DZANTRO_BUILD_TESTS=OFF)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# GoogleTest's own code is built without this project's warnings, which are not its rules.
get_directory_property(zantro_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${ZANTRO_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${zantro_compile_options}")
