# Preprocesses a one-line file that includes a header, with the include path
# a target compiles with: the header the target may use must be found, the
# one of a folder it does not link must fail with the compiler's "not found".
#   cmake -DTARGET=name -DCOMPILER=c++ -DINCLUDES=dir|dir... -DREACHES=a/x.h
#         -DREFUSES=b/y.h -DWORK=dir -P check_target_reach.cmake
cmake_minimum_required(VERSION 3.25)
foreach(required TARGET COMPILER INCLUDES REACHES REFUSES WORK)
  if(NOT ${required})
    message(FATAL_ERROR "usage: cmake -DTARGET=name -DCOMPILER=c++ -DINCLUDES=dir|dir -DREACHES=header "
      "-DREFUSES=header -DWORK=dir -P check_target_reach.cmake (${required} missing)")
  endif()
endforeach()

string(REPLACE "|" ";" include_dirs "${INCLUDES}")
set(flags)
foreach(dir IN LISTS include_dirs)
  list(APPEND flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

# Runs the preprocessor on #include "<header>"; sets <rc> and <output>.
function(preprocess header rc output)
  string(MAKE_C_IDENTIFIER "${header}" stem)
  set(probe ${WORK}/${stem}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -E ${flags} ${probe} -o ${WORK}/${stem}.ii
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 50)
  set(${rc} "${result}" PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

preprocess("${REACHES}" rc output)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} cannot include \"${REACHES}\", which it links:\n${output}")
endif()

preprocess("${REFUSES}" rc output)
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} can include \"${REFUSES}\", a folder it does not link")
endif()
string(REGEX MATCH "${REFUSES}[^\n]*(No such file|file not found)" missing "${output}")
if(NOT missing)
  message(FATAL_ERROR "${TARGET}: \"${REFUSES}\" failed otherwise than as not found:\n${output}")
endif()
message(STATUS "${TARGET} includes \"${REACHES}\" and cannot include \"${REFUSES}\": ${missing}")
