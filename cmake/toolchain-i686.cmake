# SPDX-License-Identifier: Apache-2.0
# 32-bit x86 Linux (Android's x86), run natively: this kernel runs i386 programs, and
# qemu-i386 hangs on fork and on new threads in dynamically linked programs.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686.cmake -DFINDRECT_CROSS_SYSROOT=<folder> ...
# (scripts/test cross i686 does all of it).
set(FINDRECT_CROSS_TRIPLE i686-linux-gnu)
set(FINDRECT_CROSS_MULTIARCH i386-linux-gnu)
set(FINDRECT_CROSS_PROCESSOR i686)
set(FINDRECT_CROSS_QEMU "")  # no emulator
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
