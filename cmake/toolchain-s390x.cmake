# SPDX-License-Identifier: Apache-2.0
# 64-bit IBM Z Linux, big-endian: catches byte-order assumptions. Run under qemu-user.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x.cmake -DFINDRECT_CROSS_SYSROOT=<folder> ...
# (scripts/test cross s390x does all of it).
set(FINDRECT_CROSS_TRIPLE s390x-linux-gnu)
set(FINDRECT_CROSS_PROCESSOR s390x)
set(FINDRECT_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
