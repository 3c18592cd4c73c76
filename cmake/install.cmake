# SPDX-License-Identifier: Apache-2.0
# Installation: the shared C++ library (libfindrect-cpp.so.MAJOR), its archive
# and headers, the JNI library, the jar and the tool with its codec modules
# (LIBDIR/findrect/findrect-imageio-*.so), in the GNUInstallDirs
# places, plus a CMake package (find_package(FindRect), FindRect::findrect) and a
# pkg-config file (pkg-config --cflags --libs findrect).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FINDRECT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/FindRect)

if(TARGET findrect)
  # FindRect::findrect is the shared library when it is built, the archive
  # otherwise; the archive is always there as FindRect::findrect_static.
  set_target_properties(findrect PROPERTIES OUTPUT_NAME findrect-cpp)
  if(TARGET findrect_shared)
    set_target_properties(findrect PROPERTIES EXPORT_NAME findrect_static)
    install(TARGETS findrect_shared EXPORT FindRectTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
  endif()
  install(TARGETS findrect EXPORT FindRectTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # The public API; imageio/ is the project's own doors' and internal/ the
  # library's own (no installed header includes either): neither is installed.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/findrect/ ${PROJECT_BINARY_DIR}/include/findrect/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/findrect
    FILES_MATCHING PATTERN "*.h"
    PATTERN imageio EXCLUDE
    PATTERN internal EXCLUDE)
  install(EXPORT FindRectTargets
    NAMESPACE FindRect::
    DESTINATION ${FINDRECT_INSTALL_CMAKEDIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/FindRectConfig.cmake.in
    ${PROJECT_BINARY_DIR}/FindRectConfig.cmake
    INSTALL_DESTINATION ${FINDRECT_INSTALL_CMAKEDIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/FindRectConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/FindRectConfig.cmake ${PROJECT_BINARY_DIR}/FindRectConfigVersion.cmake
    DESTINATION ${FINDRECT_INSTALL_CMAKEDIR})
  # pkg-config for builds that are not CMake (make, meson, autotools).
  file(RELATIVE_PATH FINDRECT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/findrect.pc.in ${PROJECT_BINARY_DIR}/findrect.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/findrect.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

# The JVM loads it by name (System.loadLibrary("FindRect")), so it goes into
# the library folder rather than into the exported package.
if(TARGET FindRect)
  install(TARGETS FindRect LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

if(TARGET findrect_jar)
  install_jar(findrect_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
endif()

if(TARGET findrect_cli)
  install(TARGETS findrect_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The codec modules the tool opens when it meets their formats, in a
  # folder of their own (found from the tool, never through a search path).
  get_property(_codec_modules GLOBAL PROPERTY FINDRECT_CODEC_MODULE_TARGETS)
  if(_codec_modules)
    install(TARGETS ${_codec_modules} LIBRARY DESTINATION ${FINDRECT_CODEC_INSTALL_DIR})
  endif()
endif()
