# SPDX-License-Identifier: Apache-2.0
# Installs the build into a fresh prefix, checks that every artefact carries the
# one project version and that the shared library exports only the public API,
# then builds and runs the consumer program against the prefix alone, once with
# find_package and once with pkg-config, and (given JAVA) the installed jar
# with the installed JNI library, found through java.library.path.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DVERSION=x.y.z
#         -DREADELF=... -DNM=... -DCXX=... -DPKG_CONFIG=... [-DEXPECT_JAR=ON] [-DEXTRA_FLAGS=...]
#         [-DJAVA=<java> [-DJVM_ENV=NAME=VALUE|...]] [-DTARGET_SETTINGS=<file>]
#         [-DCODEC_MODULES=heif;webp;... -DPICTURE=<a JPEG>] -P install_consumer.cmake
# The settings file, if any, sets TOOLCHAIN_FILE, CROSS_SYSROOT and LAUNCHER
# (the emulator that runs the target's programs), each maybe empty.
file(REMOVE_RECURSE ${WORK_DIR})
set(toolchain_args "")
set(LAUNCHER "")
if(TARGET_SETTINGS)
  include(${TARGET_SETTINGS})
  if(TOOLCHAIN_FILE)
    list(APPEND toolchain_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -DFINDRECT_CROSS_SYSROOT=${CROSS_SYSROOT})
  endif()
endif()
set(prefix ${WORK_DIR}/prefix)
string(REPLACE "." ";" _parts "${VERSION}")
list(GET _parts 0 major)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_contains what text needle)
  string(FIND "${text}" "${needle}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${what}: expected '${needle}' in:\n${text}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/findrect/findrect.h include/findrect/version.h bin/findrect)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE config ${prefix}/*/FindRectConfig.cmake)
file(GLOB_RECURSE version_file ${prefix}/*/FindRectConfigVersion.cmake)
file(GLOB_RECURSE archive ${prefix}/*/libfindrect-cpp.a)
file(GLOB_RECURSE shared ${prefix}/*/libfindrect-cpp.so.${VERSION})
file(GLOB_RECURSE pc ${prefix}/*/pkgconfig/findrect.pc)
if(NOT config OR NOT version_file OR NOT archive OR NOT shared OR NOT pc)
  message(FATAL_ERROR "package config, version file, libfindrect-cpp.a, libfindrect-cpp.so.${VERSION} "
                      "or findrect.pc missing under ${prefix}")
endif()
get_filename_component(libdir ${shared} DIRECTORY)

# One version everywhere: header, SONAME, pkg-config, tool, jar manifest.
file(READ ${prefix}/include/findrect/version.h _header)
expect_contains("version.h" "${_header}" "#define FINDRECT_VERSION_STRING \"${VERSION}\"")
run(${READELF} -d ${shared})
expect_contains("SONAME" "${last_output}" "[libfindrect-cpp.so.${major}]")
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(${PKG_CONFIG} --modversion findrect)
string(STRIP "${last_output}" _pc_version)
if(NOT _pc_version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says ${_pc_version}, the project ${VERSION}")
endif()
run(${LAUNCHER} ${prefix}/bin/findrect --version)
expect_contains("findrect --version" "${last_output}" "findrect ${VERSION}")
# The codec modules in their private folder, found there by the installed
# tool: a WebP thumbnail (the WebP module) read back (WebP).
foreach(_module IN LISTS CODEC_MODULES)
  if(NOT EXISTS ${libdir}/findrect/findrect-imageio-${_module}.so)
    message(FATAL_ERROR "codec module not installed: ${libdir}/findrect/findrect-imageio-${_module}.so")
  endif()
endforeach()
if(CODEC_MODULES)
  run(${LAUNCHER} ${prefix}/bin/findrect --size 32x32 -o ${WORK_DIR}/thumb.webp ${PICTURE})
  run(${LAUNCHER} ${prefix}/bin/findrect --json ${WORK_DIR}/thumb.webp)
  expect_contains("findrect on its own WebP" "${last_output}" "\"width\":32,\"height\":32")
endif()
if(EXPECT_JAR)
  file(GLOB_RECURSE jar ${prefix}/*/findrect-${VERSION}.jar)
  if(NOT jar)
    message(FATAL_ERROR "findrect-${VERSION}.jar not installed")
  endif()
  file(MAKE_DIRECTORY ${WORK_DIR}/jar)
  run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/jar ${CMAKE_COMMAND} -E tar xf ${jar})
  file(READ ${WORK_DIR}/jar/META-INF/MANIFEST.MF _manifest)
  expect_contains("jar manifest" "${_manifest}" "Implementation-Version: ${VERSION}")
endif()
if(toolchain_args)
  # A cross toolchain searches packages only under the target's root folders.
  get_filename_component(config_dir "${config}" DIRECTORY)
  list(APPEND toolchain_args -DFindRect_DIR=${config_dir})
endif()

# The shared library exports the API's names only (and never a std:: instance).
run(${NM} -D --defined-only -C ${shared})
string(REGEX MATCHALL "[^\n]+" _symbols "${last_output}")
foreach(_line IN LISTS _symbols)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" _name "${_line}")
  if(_name MATCHES "^FINDRECT_[0-9]+$")
    continue()  # the version node itself
  endif()
  if(NOT _name MATCHES "^findrect::")
    message(FATAL_ERROR "libfindrect-cpp.so exports ${_name}, which is not the public API")
  endif()
endforeach()

# find_package
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${toolchain_args}
    "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${LAUNCHER} ${WORK_DIR}/build/consumer)
message(STATUS "find_package consumer printed: ${last_output}")

# pkg-config, as a Makefile would use it.
run(${PKG_CONFIG} --cflags --libs findrect)
string(STRIP "${last_output}" _pc_flags)
separate_arguments(_pc_flags UNIX_COMMAND "${_pc_flags}")
separate_arguments(_extra UNIX_COMMAND "${EXTRA_FLAGS}")
run(${CXX} -std=c++17 ${_extra} ${CONSUMER_DIR}/main.cpp ${_pc_flags} -Wl,-rpath,${libdir}
    -o ${WORK_DIR}/consumer-pc)
run(${LAUNCHER} ${WORK_DIR}/consumer-pc)
message(STATUS "pkg-config consumer printed: ${last_output}")
set(cpp_output "${last_output}")

# Java: the jar and libFindRect.so where the install put them, nothing else.
if(JAVA)
  if(NOT EXISTS ${libdir}/libFindRect.so)
    message(FATAL_ERROR "libFindRect.so not installed in ${libdir}")
  endif()
  set(_java ${JAVA})
  if(JVM_ENV)
    string(REPLACE "|" ";" _env "${JVM_ENV}")
    set(_java ${CMAKE_COMMAND} -E env ${_env} ${JAVA})
  endif()
  run(${_java} -cp ${prefix}/share/java/findrect.jar -Djava.library.path=${libdir}
      ${CONSUMER_DIR}/InstalledJar.java)
  string(STRIP "${last_output}" _square)
  message(STATUS "installed jar printed: ${_square}")
  expect_contains("the C++ consumer's square" "${cpp_output}" "${_square} ")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
