# SPDX-License-Identifier: Apache-2.0
# Installs the build into a fresh prefix, then configures, builds and runs the
# consumer project against it alone.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... [-DEXTRA_FLAGS=...]
#         [-DTARGET_SETTINGS=<file>] -P install_consumer.cmake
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

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/findrect/findrect.h bin/findrect)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE config ${prefix}/*/FindRectConfig.cmake)
file(GLOB_RECURSE version ${prefix}/*/FindRectConfigVersion.cmake)
file(GLOB_RECURSE archive ${prefix}/*/libfindrect.a)
if(NOT config OR NOT version OR NOT archive)
  message(FATAL_ERROR "package config, version file or libfindrect.a missing under ${prefix}")
endif()
if(toolchain_args)
  # A cross toolchain searches packages only under the target's root folders.
  get_filename_component(config_dir "${config}" DIRECTORY)
  list(APPEND toolchain_args -DFindRect_DIR=${config_dir})
endif()

run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ${toolchain_args}
    "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${LAUNCHER} ${WORK_DIR}/build/consumer)
message(STATUS "consumer printed: ${last_output}")
run(${LAUNCHER} ${prefix}/bin/findrect --version)
message(STATUS "installed tool: ${last_output}")
file(REMOVE_RECURSE ${WORK_DIR})
