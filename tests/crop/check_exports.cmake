# SPDX-License-Identifier: Apache-2.0
# Fails unless the dynamic symbol table of LIBRARY defines exactly the JNI
# native methods of FindRect and CropFinder: no JNI_OnLoad, no C++ symbol, no
# standard library instance.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" _lines "${_out}")
set(_names)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] +" "" _name "${_line}")
  list(APPEND _names "${_name}")
endforeach()
list(SORT _names)
set(_expected
  Java_com_qorvi_pictra_imgdeform_CropFinder_checkAspect
  Java_com_qorvi_pictra_imgdeform_CropFinder_findCrops
  Java_com_qorvi_pictra_imgdeform_CropFinder_parseAspect
  Java_com_qorvi_pictra_imgdeform_CropFinder_parseModel
  Java_com_qorvi_pictra_imgdeform_FindRect_DrawSalRectIC
  Java_com_qorvi_pictra_imgdeform_FindRect_GetLocationIC)
if(NOT "${_names}" STREQUAL "${_expected}")
  message(FATAL_ERROR "libFindRect.so defines [${_names}], expected exactly [${_expected}]")
endif()
