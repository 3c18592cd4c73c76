# SPDX-License-Identifier: Apache-2.0
# Reads compile_commands.json and fails unless every source below FOLDERS (a
# regular expression on the path below the project) was compiled with each
# flag of REQUIRED in force and with none of FORBIDDEN. A flag is in force
# when the last word that sets it is the flag itself: a later -Wno-x undoes
# -Wx, a later -fp-option=other undoes -fp-option=value. A test that compiles
# a shipped source into itself (built below the tests' folder) has the
# tests' flags and is not counted.
#   cmake -DCOMMANDS=<compile_commands.json> -DSOURCE_DIR=<project> -DBINARY_DIR=<build>
#         -DFOLDERS="..." -DREQUIRED="..." [-DFORBIDDEN="..."] -DWHAT="..." -P check_flags.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${COMMANDS} json)
string(JSON count LENGTH "${json}")
separate_arguments(required UNIX_COMMAND "${REQUIRED}")
separate_arguments(forbidden UNIX_COMMAND "${FORBIDDEN}")
set(checked 0)
set(faults "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON directory GET "${json}" ${i} directory)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
  file(RELATIVE_PATH built ${BINARY_DIR} ${directory})
  if(NOT rel MATCHES "^(${FOLDERS})/" OR built MATCHES "^tests(/|$)")
    continue()
  endif()
  string(JSON command GET "${json}" ${i} command)
  separate_arguments(words UNIX_COMMAND "${command}")
  math(EXPR checked "${checked} + 1")
  foreach(flag IN LISTS required)
    # The words that set this flag's option: the same option with any value,
    # or its negation.
    string(REGEX REPLACE "=.*" "=" option "${flag}")
    string(REGEX REPLACE "^-([Wf])" "-\\1no-" negation "${flag}")
    set(in_force "")
    foreach(word IN LISTS words)
      if(word STREQUAL flag OR word STREQUAL negation OR (option MATCHES "=$" AND word MATCHES "^${option}"))
        set(in_force "${word}")
      endif()
    endforeach()
    if(NOT in_force STREQUAL flag)
      string(APPEND faults "\n  ${rel}: ${flag} missing or overridden (${in_force})")
    endif()
  endforeach()
  foreach(word IN LISTS words)
    if(word IN_LIST forbidden)
      string(APPEND faults "\n  ${rel}: ${word}")
    endif()
  endforeach()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no source of ${FOLDERS} in ${COMMANDS}")
endif()
if(faults)
  message(FATAL_ERROR "${WHAT} not in force:${faults}")
endif()
message(STATUS "${checked} sources compiled with ${REQUIRED}")
