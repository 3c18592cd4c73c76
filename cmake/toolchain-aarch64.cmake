# SPDX-License-Identifier: Apache-2.0
# 64-bit ARM Linux (Android's arm64-v8a), run under qemu-user.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64.cmake -DFINDRECT_CROSS_SYSROOT=<folder> ...
# (scripts/test cross aarch64 does all of it).
set(FINDRECT_CROSS_TRIPLE aarch64-linux-gnu)
set(FINDRECT_CROSS_PROCESSOR aarch64)
set(FINDRECT_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
