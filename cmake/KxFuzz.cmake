# Fuzz builds (KX_FUZZ=ON, clang): every library the fuzz targets link is
# built the way fuzzing infrastructure builds it, with libFuzzer's coverage
# instrumentation (-fsanitize=fuzzer-no-link) on top of the address and
# undefined-behaviour sanitizers of KX_SANITIZE, so the fuzzer sees and
# checks the string, service and host code as well as the target's own file.
# The fuzz preset chooses the optimisation (-O2 with line tables).
#
# kx_add_fuzz_target(NAME name SOURCES ... [LIBS ...] [DICTIONARY file]
#                    [SEEDS dir] [SEED_COMMAND command ...] [SECONDS s]
#                    [MAX_LEN bytes] [HARNESS_CHECKS_LEAKS] [WEIGHT w])
# A libFuzzer program and its bounded CTest run: the corpus in the build tree
# (fuzz/corpus/<name>) starts from the checked-in SEEDS and/or what
# SEED_COMMAND writes into the directory given as its last argument; the run
# lasts SECONDS with a time-out of 10 s per input and libFuzzer's leak check
# after every input -- unless HARNESS_CHECKS_LEAKS says that the harness
# keeps state across inputs and runs the leak check itself whenever it has
# released everything. tools/fuzz.sh runs the same flags for long
# campaigns and gives a target WEIGHT times the time of a target of weight 1
# (default), for targets whose inputs cost more.
if(NOT KX_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KX_FUZZ needs clang with libFuzzer (cmake --preset fuzz)")
endif()
if(NOT KX_SANITIZE MATCHES "address")
  message(FATAL_ERROR "KX_FUZZ needs KX_SANITIZE=address,undefined (cmake --preset fuzz)")
endif()

add_compile_options(-fsanitize=fuzzer-no-link)

set(KX_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz/corpus)
set(KX_FUZZ_CRASH_DIR ${CMAKE_BINARY_DIR}/fuzz/crashes)
# Every fuzz program; the fuzz build preset builds them and nothing else.
add_custom_target(kx_fuzz_all)
# One line per target for tools/fuzz.sh, tab-separated: name, program,
# corpus directory, the libFuzzer flags of its runs, its weight.
set(KX_FUZZ_MANIFEST ${CMAKE_BINARY_DIR}/fuzz/targets.tsv)
file(WRITE ${KX_FUZZ_MANIFEST} "")

function(kx_add_fuzz_target)
  cmake_parse_arguments(F "HARNESS_CHECKS_LEAKS" "NAME;DICTIONARY;SEEDS;SECONDS;MAX_LEN;WEIGHT" "SOURCES;LIBS;SEED_COMMAND" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  if(NOT F_WEIGHT)
    set(F_WEIGHT 1)
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} kx_warnings)
  add_dependencies(kx_fuzz_all ${F_NAME})

  set(corpus ${KX_FUZZ_CORPUS_DIR}/${F_NAME})
  set(crashes ${KX_FUZZ_CRASH_DIR}/${F_NAME})
  add_test(NAME ${F_NAME}_corpus COMMAND ${CMAKE_COMMAND} -E make_directory ${corpus} ${crashes})
  set_tests_properties(${F_NAME}_corpus PROPERTIES FIXTURES_SETUP ${F_NAME}_corpus LABELS fuzz)
  if(F_SEEDS)
    add_test(NAME ${F_NAME}_seeds COMMAND ${CMAKE_COMMAND} -E copy_directory ${F_SEEDS} ${corpus})
    set_tests_properties(${F_NAME}_seeds PROPERTIES FIXTURES_SETUP ${F_NAME}_corpus
      DEPENDS ${F_NAME}_corpus LABELS fuzz)
  endif()
  if(F_SEED_COMMAND)
    add_test(NAME ${F_NAME}_written_seeds COMMAND ${F_SEED_COMMAND} ${corpus})
    set_tests_properties(${F_NAME}_written_seeds PROPERTIES FIXTURES_SETUP ${F_NAME}_corpus
      DEPENDS ${F_NAME}_corpus LABELS fuzz)
  endif()

  set(dictionary_args)
  if(F_DICTIONARY)
    set(dictionary_args -dict=${F_DICTIONARY})
  endif()
  set(detect_leaks 1)
  if(F_HARNESS_CHECKS_LEAKS)
    set(detect_leaks 0)
  endif()
  set(flags -max_len=${F_MAX_LEN} -detect_leaks=${detect_leaks} -timeout=10 ${dictionary_args})
  add_test(NAME ${F_NAME}
    COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -print_final_stats=1 -artifact_prefix=${crashes}/ ${flags} ${corpus})
  list(JOIN flags " " flag_text)
  file(APPEND ${KX_FUZZ_MANIFEST} "${F_NAME}\t${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${F_NAME}\t${corpus}\t${flag_text}\t${F_WEIGHT}\n")
  math(EXPR test_timeout "${F_SECONDS} * 3 + 60")
  set_tests_properties(${F_NAME} PROPERTIES FIXTURES_REQUIRED ${F_NAME}_corpus
    TIMEOUT ${test_timeout} LABELS fuzz)
endfunction()
