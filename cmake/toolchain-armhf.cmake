# SPDX-License-Identifier: Apache-2.0
# 32-bit ARM Linux, hard-float (close to Android's armeabi-v7a), run under qemu-user.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake -DFINDRECT_CROSS_SYSROOT=<folder> ...
# (scripts/test cross armhf does all of it).
set(FINDRECT_CROSS_TRIPLE arm-linux-gnueabihf)
set(FINDRECT_CROSS_PROCESSOR arm)
set(FINDRECT_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
