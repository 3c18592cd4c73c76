# SPDX-License-Identifier: Apache-2.0
# The flags that keep the arithmetic to one rounding per operation, as the
# results are pinned bit for bit, on every target:
#  - never let the compiler fuse a multiply and an add on its own (it does on
#    ARM and s390x by default, and on x86 with -march flags): the fused
#    multiply-adds are the ones written with std::fma;
#  - on 32-bit x86, do float and double arithmetic in SSE2 registers: the x87
#    unit keeps intermediates in 80 bits and gives other crops. A target whose
#    arithmetic still carries excess precision is refused.
# tests/flags checks that every source of the library was compiled so.
include(CheckCXXSourceCompiles)

add_compile_options(-ffp-contract=off)

check_cxx_source_compiles("
#if !defined(__i386__) && !defined(_M_IX86)
#error not 32-bit x86
#endif
int main() { return 0; }" FINDRECT_TARGET_IS_X86_32)
if(FINDRECT_TARGET_IS_X86_32)
  set(FINDRECT_X86_32_FLAGS -msse2 -mfpmath=sse)
  add_compile_options(${FINDRECT_X86_32_FLAGS})
  string(REPLACE ";" " " _required "${FINDRECT_X86_32_FLAGS}")
  set(CMAKE_REQUIRED_FLAGS "${_required}")
endif()
check_cxx_source_compiles("
#include <cfloat>
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error float and double expressions are evaluated in a wider type
#endif
int main() { return 0; }" FINDRECT_FLT_EVAL_IS_EXACT)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT FINDRECT_FLT_EVAL_IS_EXACT)
  message(FATAL_ERROR
    "This target evaluates float and double arithmetic with excess precision (FLT_EVAL_METHOD != 0), "
    "as an x87-only 32-bit x86 does; the results would differ from every other build. "
    "Build for a processor with SSE2 (Android's x86 ABI has SSSE3).")
endif()
