# What the Linux cross builds share: Debian's cross compilers for ZANTRO_CROSS_TRIPLET, the
# target's libraries from its multiarch tree, and the tests run under qemu-user with that tree
# as the target's root. Included by the per-processor toolchain files beside this one.
set(CMAKE_SYSTEM_NAME Linux)
foreach(tool ${ZANTRO_CROSS_TRIPLET}-g++ ${ZANTRO_CROSS_QEMU})
  find_program(zantro_found_${tool} ${tool})
  if(NOT zantro_found_${tool})
    message(FATAL_ERROR "The ${CMAKE_SYSTEM_PROCESSOR} build needs ${tool}: apt-get install -y "
      "g++-${ZANTRO_CROSS_TRIPLET} qemu-user googletest")
  endif()
endforeach()
set(CMAKE_C_COMPILER ${ZANTRO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ZANTRO_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${ZANTRO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The programs name the target's loader and libraries by their real paths, so that qemu runs
# them without -L: with it, qemu looks up every absolute path a program opens in the target's
# tree first, and the command's output path, walked folder by folder from "/", would start in
# that tree instead of the real root.
set(zantro_cross_lib /usr/${ZANTRO_CROSS_TRIPLET}/lib)
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-Wl,--dynamic-linker=${zantro_cross_lib}/${ZANTRO_CROSS_LOADER} -Wl,-rpath,${zantro_cross_lib}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZANTRO_CROSS_QEMU})
