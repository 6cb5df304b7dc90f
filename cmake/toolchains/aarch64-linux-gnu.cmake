# 64-bit ARM Linux, little-endian (Debian: g++-aarch64-linux-gnu, qemu-user).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZANTRO_CROSS_TRIPLET aarch64-linux-gnu)
set(ZANTRO_CROSS_QEMU qemu-aarch64)
set(ZANTRO_CROSS_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
