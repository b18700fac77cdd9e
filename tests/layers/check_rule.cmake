# Runs the include check of one folder of a layer table on a scratch tree
# that holds the table's folders and one file of that folder: including a
# header of a folder the table allows must pass, and including one of a
# folder above or beside it must fail with the check's message. Both headers
# must exist in the source tree, so that the row names real files.
#   cmake -DSOURCE=<source tree> -DTABLE=<layer table> -DFOLDER=<folder>
#         -DREACHES=a/x.h -DREFUSES=b/y.h -DWORK=<dir> -P check_rule.cmake
cmake_minimum_required(VERSION 3.25)
foreach(required SOURCE TABLE FOLDER REACHES REFUSES WORK)
  if(NOT ${required})
    message(FATAL_ERROR "usage: cmake -DSOURCE=dir -DTABLE=file -DFOLDER=folder -DREACHES=header "
      "-DREFUSES=header -DWORK=dir -P check_rule.cmake (${required} missing)")
  endif()
endforeach()
foreach(header IN ITEMS ${REACHES} ${REFUSES})
  if(NOT EXISTS ${SOURCE}/${header})
    message(FATAL_ERROR "${header}: no such file in ${SOURCE}")
  endif()
endforeach()

# The scratch tree: every folder of the table, empty but for the probe.
file(REMOVE_RECURSE ${WORK})
file(STRINGS ${TABLE} table_lines)
foreach(line IN LISTS table_lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(REGEX MATCH "[^ \t]+" folder "${line}")
  if(folder)
    file(MAKE_DIRECTORY ${WORK}/${folder})
  endif()
endforeach()
if(NOT IS_DIRECTORY ${WORK}/${FOLDER})
  message(FATAL_ERROR "${FOLDER} is no folder of ${TABLE}")
endif()

# Runs the check with the probe including <header>; sets <rc> and <output>.
set(probe ${FOLDER}/layer_probe.h)
function(check_with header rc output)
  file(WRITE ${WORK}/${probe} "#pragma once\n#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DTABLE=${TABLE}
      -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 50)
  set(${rc} "${result}" PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

check_with("${REACHES}" rc output)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FOLDER} may not include \"${REACHES}\", which the row allows:\n${output}")
endif()

check_with("${REFUSES}" rc output)
if(rc EQUAL 0)
  message(FATAL_ERROR "${FOLDER} may include \"${REFUSES}\", which the row refuses")
endif()
# CMake wraps the check's messages; the words are matched across the breaks.
string(REGEX REPLACE "[ \t\r\n]+" " " words "${output}")
string(REGEX MATCH "${probe} includes \"${REFUSES}\": ${FOLDER} may not include [^ ]+" refused "${words}")
if(NOT refused)
  message(FATAL_ERROR "${FOLDER}: \"${REFUSES}\" failed otherwise than as against the layers:\n${output}")
endif()
message(STATUS "${FOLDER} may include \"${REACHES}\"; the check refuses \"${REFUSES}\": ${refused}")
