# SPDX-License-Identifier: Apache-2.0
# Shared part of the cross toolchain files (cmake/toolchain-<target>.cmake):
# Debian's cross compiler for FINDRECT_CROSS_TRIPLE, the target's libraries
# unpacked by scripts/cross-sysroot into FINDRECT_CROSS_SYSROOT (a cache
# variable or the environment variable of that name), and a launcher that
# runs the target's programs on this machine: qemu-user, or for a target the
# kernel runs itself, the target's own dynamic loader.
# The including file sets FINDRECT_CROSS_TRIPLE, FINDRECT_CROSS_PROCESSOR and
# FINDRECT_CROSS_QEMU (empty for a natively runnable target).

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${FINDRECT_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${FINDRECT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FINDRECT_CROSS_TRIPLE}-g++)
# Debian's multiarch folder: where the target's packages put libraries,
# their CMake packages and their architecture-specific headers.
if(NOT FINDRECT_CROSS_MULTIARCH)
  set(FINDRECT_CROSS_MULTIARCH ${FINDRECT_CROSS_TRIPLE})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${FINDRECT_CROSS_MULTIARCH})

if(NOT FINDRECT_CROSS_SYSROOT AND DEFINED ENV{FINDRECT_CROSS_SYSROOT})
  set(FINDRECT_CROSS_SYSROOT "$ENV{FINDRECT_CROSS_SYSROOT}")
endif()
set(FINDRECT_CROSS_SYSROOT "${FINDRECT_CROSS_SYSROOT}" CACHE PATH
    "Folder holding the target's unpacked library packages (scripts/cross-sysroot)")
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FINDRECT_CROSS_SYSROOT)

set(_target_libc /usr/${FINDRECT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${_target_libc})
set(_target_libs "")
if(FINDRECT_CROSS_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${FINDRECT_CROSS_SYSROOT})
  # zlib lives in /lib, the rest in /usr/lib.
  set(_target_libs
      ${FINDRECT_CROSS_SYSROOT}/usr/lib/${FINDRECT_CROSS_MULTIARCH}:${FINDRECT_CROSS_SYSROOT}/lib/${FINDRECT_CROSS_MULTIARCH})
  # The linker follows libpng's own need for libz.so.1 there too.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${_target_libs}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${_target_libs}")
  # jconfig.h and the like; the cross compiler only searches its own tree.
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${FINDRECT_CROSS_SYSROOT}/usr/include/${FINDRECT_CROSS_MULTIARCH})
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${FINDRECT_CROSS_SYSROOT}/usr/include/${FINDRECT_CROSS_MULTIARCH})
endif()
# Never the build machine's own libraries or headers; its programs are fine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(FINDRECT_CROSS_QEMU)
  find_program(FINDRECT_CROSS_QEMU_PROGRAM ${FINDRECT_CROSS_QEMU} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FINDRECT_CROSS_QEMU_PROGRAM} -L ${_target_libc})
  if(_target_libs)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=${_target_libs})
  endif()
else()
  # The kernel runs these programs itself; the target's loader, named
  # explicitly, keeps them on the cross C library that they were linked
  # against rather than on whatever the machine has in that place.
  file(GLOB _loader ${_target_libc}/lib/ld-linux*.so.*)
  if(NOT _loader)
    message(FATAL_ERROR "no dynamic loader in ${_target_libc}/lib: is ${CMAKE_CXX_COMPILER} installed?")
  endif()
  list(GET _loader 0 _loader)
  set(_path ${_target_libc}/lib)
  if(_target_libs)
    string(APPEND _path ":${_target_libs}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_loader} --library-path ${_path})
endif()

# The JNI library needs only jni.h and jni_md.h, which are the same for every
# Linux target: take them from the build machine's JDK when there is one.
if(NOT JAVA_INCLUDE_PATH)
  find_program(_findrect_host_javac javac NO_CMAKE_FIND_ROOT_PATH)
  if(_findrect_host_javac)
    get_filename_component(_javac "${_findrect_host_javac}" REALPATH)
    get_filename_component(_jdk "${_javac}" DIRECTORY)
    get_filename_component(_jdk "${_jdk}" DIRECTORY)
    if(EXISTS ${_jdk}/include/jni.h AND EXISTS ${_jdk}/include/linux/jni_md.h)
      set(JAVA_INCLUDE_PATH ${_jdk}/include CACHE PATH "jni.h of the build machine's JDK")
      set(JAVA_INCLUDE_PATH2 ${_jdk}/include/linux CACHE PATH "jni_md.h of the build machine's JDK")
    endif()
  endif()
endif()
