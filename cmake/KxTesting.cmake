# GoogleTest: the installed package natively (Debian's libgtest-dev and
# libgmock-dev), built from its sources for the Windows cross build, since a
# distribution's libraries are native only.
if(CMAKE_CROSSCOMPILING)
  set(KX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${KX_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "The cross build compiles GoogleTest from its sources, which are not in "
      "${KX_GTEST_SOURCE_DIR} (Debian: apt-get install googletest; or set KX_GTEST_SOURCE_DIR, "
      "or configure with -DKX_BUILD_TESTS=OFF)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${KX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
  find_package(GTest)
  if(NOT TARGET GTest::gtest_main OR NOT TARGET GTest::gmock)
    message(FATAL_ERROR "The tests need GoogleTest with GoogleMock (Debian: apt-get install "
      "libgtest-dev libgmock-dev), or configure with -DKX_BUILD_TESTS=OFF")
  endif()
endif()
include(GoogleTest)

# kx_test_precompiled_headers(target [GMOCK]): GoogleTest's headers, which
# every test file includes and which cost more to read than most test files,
# are parsed once per test program instead of once per file (this halves the
# test build). GMOCK adds GoogleMock's, for programs that link it.
function(kx_test_precompiled_headers target)
  cmake_parse_arguments(P "GMOCK" "" "" ${ARGN})
  set(headers <gtest/gtest.h>)
  if(P_GMOCK)
    list(APPEND headers <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# kx_test_without_precompiled_headers(source...): these files of the current
# directory read GoogleTest's headers themselves.
function(kx_test_without_precompiled_headers)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# kx_add_test(NAME name SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...])
# One test program; natively each GoogleTest case becomes its own CTest entry,
# in the Windows build the program runs once under Wine.
function(kx_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main kx_warnings)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  kx_test_precompiled_headers(${T_NAME} GMOCK)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  endif()
endfunction()
