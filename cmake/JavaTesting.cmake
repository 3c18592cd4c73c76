# SPDX-License-Identifier: Apache-2.0
# Helpers for tests that run libFindRect.so inside a real JVM.

# Sets <out> to the environment (a list of NAME=VALUE) a JVM needs to load an
# instrumented libFindRect.so: the ASan runtime must be loaded first, the VM
# handles SIGSEGV itself, and its own allocations are not ours to report.
# Empty in a build without sanitizers.
function(findrect_jvm_test_env out)
  set(_env "")
  if(FINDRECT_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
      OUTPUT_VARIABLE _asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(_env "LD_PRELOAD=${_asan}" "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
  endif()
  set(${out} "${_env}" PARENT_SCOPE)
endfunction()

# findrect_add_junit_test(NAME <test> CLASS <class> SOURCES <java>...
#                         [JVM_ARGS <arg>...] [PROPERTIES <prop> <value>...])
# Compiles the JUnit 5 classes against findrect.jar and runs <class> with
# Debian's console launcher, libFindRect.so on java.library.path and the test
# photos' folder in the system property findrect.testData. Adds nothing, with
# a warning, when the launcher is missing.
function(findrect_add_junit_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;CLASS" "SOURCES;JVM_ARGS;PROPERTIES")
  find_package(Java COMPONENTS Development Runtime)
  include(UseJava)
  find_jar(FINDRECT_JUNIT_CONSOLE NAMES junit-platform-console-standalone PATHS /usr/share/java)
  if(NOT FINDRECT_JUNIT_CONSOLE)
    message(WARNING "junit-platform-console-standalone.jar not found: ${T_NAME} is not run")
    return()
  endif()
  string(REPLACE "." "_" _jar_target "${T_NAME}_jar")
  set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all -Werror)
  add_jar(${_jar_target} SOURCES ${T_SOURCES}
    INCLUDE_JARS findrect_jar ${FINDRECT_JUNIT_CONSOLE})
  get_target_property(_test_jar ${_jar_target} JAR_FILE)
  get_target_property(_lib_jar findrect_jar JAR_FILE)
  findrect_jvm_test_env(_env)
  set(_java ${Java_JAVA_EXECUTABLE})
  if(_env)
    set(_java ${CMAKE_COMMAND} -E env ${_env} ${_java})
  endif()
  add_test(NAME ${T_NAME}
    COMMAND ${_java} -Djava.library.path=$<TARGET_FILE_DIR:FindRect>
            -Dfindrect.testData=${PROJECT_SOURCE_DIR}/tests/data -Djava.awt.headless=true
            ${T_JVM_ARGS}
            -jar ${FINDRECT_JUNIT_CONSOLE} --disable-banner --disable-ansi-colors --fail-if-no-tests
            --details=tree --class-path ${_test_jar}:${_lib_jar} --select-class ${T_CLASS})
  if(T_PROPERTIES)
    set_tests_properties(${T_NAME} PROPERTIES ${T_PROPERTIES})
  endif()
endfunction()
