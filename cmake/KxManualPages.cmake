# kx_manual_page(TARGET): the program's manual page, written by the program
# itself (--manual-page) from the option definitions that make its --help,
# into man/TARGET.1 of the build tree, and compressed beside it
# (man/TARGET.1.gz, as Debian's packages hold manual pages) for the install
# (cmake/KxInstall.cmake). A test checks that the page names every option
# that --help lists. Windows programs have only their --help.
set(KX_MANUAL_PAGE_DIR ${CMAKE_BINARY_DIR}/man)
set(KX_PROGRAMS_WITH_MANUAL_PAGES kx-host kx-console kx-inspect)
if(NOT WIN32)
  find_program(KX_GZIP gzip REQUIRED)
endif()
function(kx_manual_page target)
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(page ${KX_MANUAL_PAGE_DIR}/${target}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DPAGE=${page} -DGZIP=${KX_GZIP}
            -P ${PROJECT_SOURCE_DIR}/cmake/KxWriteManualPage.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/KxWriteManualPage.cmake
    COMMENT "Manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}-manual-page ALL DEPENDS ${page} ${page}.gz)
  if(KX_BUILD_TESTS)
    add_test(NAME ${target}_manual_page
      COMMAND sh ${PROJECT_SOURCE_DIR}/tools/cli/check_manual_page.sh $<TARGET_FILE:${target}> ${page})
    set_tests_properties(${target}_manual_page PROPERTIES TIMEOUT 60)
  endif()
endfunction()
