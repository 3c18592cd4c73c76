# SPDX-License-Identifier: Apache-2.0
# Installation: the JNI library, the static archive with its header, the jar
# and the tool, in the GNUInstallDirs places, plus a CMake package so that
# another project can find_package(FindRect) and link FindRect::findrect.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(FINDRECT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/FindRect)

if(TARGET findrect)
  install(TARGETS findrect EXPORT FindRectTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # The public API; imageio/ is the project's own doors' and is not installed.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/findrect/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/findrect
    FILES_MATCHING PATTERN "*.h"
    PATTERN imageio EXCLUDE)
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
endif()
