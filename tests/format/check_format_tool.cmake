# tools/format.sh on a scratch folder with the tree's .clang-format: --check
# names a file whose brace stands on its own line and exits 1, leaves it
# untouched and passes a formatted one; without --check it rewrites the file,
# after which --check exits 0.
#   cmake -DTOOL=tools/format.sh -DSTYLE=.clang-format -DWORK=<scratch dir> -P check_format_tool.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT TOOL OR NOT STYLE OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DTOOL=format.sh -DSTYLE=.clang-format -DWORK=dir -P check_format_tool.cmake")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${STYLE} ${WORK}/.clang-format)
set(unformatted "int twice(int value)\n{\n    return 2 * value;\n}\n")
set(formatted "int twice(int value) { return 2 * value; }\n")
file(WRITE ${WORK}/unformatted.cpp "${unformatted}")
file(WRITE ${WORK}/formatted.cpp "${formatted}")

function(run_tool expected_status)
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "format.sh ${ARGN}: exit status ${status}, expected ${expected_status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# The files by their full paths: the tool works from the root of the tree.
run_tool(1 --check ${WORK}/unformatted.cpp ${WORK}/formatted.cpp)
if(NOT out MATCHES "unformatted\\.cpp" OR out MATCHES "[^n]formatted\\.cpp")
  message(FATAL_ERROR "--check should list unformatted.cpp and only it, listed:\n${out}")
endif()
if(NOT err MATCHES "1 of 2 files are not formatted")
  message(FATAL_ERROR "--check should say how many files differ, said:\n${err}")
endif()
file(READ ${WORK}/unformatted.cpp after_check)
if(NOT after_check STREQUAL unformatted)
  message(FATAL_ERROR "--check changed the file:\n${after_check}")
endif()

run_tool(0 ${WORK}/unformatted.cpp)
file(READ ${WORK}/unformatted.cpp after_format)
if(NOT after_format STREQUAL formatted)
  message(FATAL_ERROR "format.sh wrote:\n${after_format}expected:\n${formatted}")
endif()
run_tool(0 --check ${WORK}/unformatted.cpp ${WORK}/formatted.cpp)
message(STATUS "format.sh: --check named the unformatted file, formatting fixed it")
