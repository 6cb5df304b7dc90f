# IBM Z Linux, big-endian (Debian: g++-s390x-linux-gnu, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZANTRO_CROSS_TRIPLET s390x-linux-gnu)
set(ZANTRO_CROSS_QEMU qemu-s390x)
set(ZANTRO_CROSS_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
