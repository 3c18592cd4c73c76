# SPDX-License-Identifier: Apache-2.0
# Reads compile_commands.json and fails unless every source of the folders
# that ship (FOLDERS, a regular expression on the path below the project) was
# compiled with each warning of REQUIRED and none that turns one off again
# (-Wno-...): no folder may quietly go back to the lenient set. A test that
# compiles a shipped source into itself (built below the tests' folder) keeps
# the tests' warnings and is not counted.
#   cmake -DCOMMANDS=<compile_commands.json> -DSOURCE_DIR=<project> -DBINARY_DIR=<build> -DFOLDERS="..." -DREQUIRED="..."
#         -P check_warning_flags.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${COMMANDS} json)
string(JSON count LENGTH "${json}")
separate_arguments(required UNIX_COMMAND "${REQUIRED}")
set(checked 0)
set(faults "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  string(JSON directory GET "${json}" ${i} directory)
  file(RELATIVE_PATH built ${BINARY_DIR} ${directory})
  if(NOT rel MATCHES "^(${FOLDERS})/" OR built MATCHES "^tests(/|$)")
    continue()
  endif()
  string(JSON command GET "${json}" ${i} command)
  separate_arguments(words UNIX_COMMAND "${command}")
  math(EXPR checked "${checked} + 1")
  foreach(flag IN LISTS required)
    string(REPLACE "-W" "-Wno-" off "${flag}")
    set(in_force OFF)
    foreach(word IN LISTS words)
      if(word STREQUAL flag)
        set(in_force ON)
      elseif(word STREQUAL off)
        set(in_force OFF)
      endif()
    endforeach()
    if(NOT in_force)
      string(APPEND faults "\n  ${rel}: ${flag} missing or turned off")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no source of ${FOLDERS} in ${COMMANDS}")
endif()
if(faults)
  message(FATAL_ERROR "the strict warnings are not in force:${faults}")
endif()
message(STATUS "${checked} sources compiled with ${REQUIRED}")
