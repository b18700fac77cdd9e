# cmake -DPROGRAM=... -DPAGE=... [-DGZIP=...] -P KxWriteManualPage.cmake
# Writes the page the program gives (--manual-page) as PAGE, and with GZIP
# also PAGE.gz, compressed as Debian installs manual pages (best, no name
# and no time stamp, so the same page gives the same bytes). The folder is
# made here: Ninja makes the folders of its outputs, Make does not.
get_filename_component(folder ${PAGE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${PROGRAM} --manual-page
  OUTPUT_FILE ${PAGE}.new RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE}.new)
  message(FATAL_ERROR "${PROGRAM} --manual-page failed (${status}): ${errors}")
endif()
if(GZIP)
  execute_process(COMMAND ${GZIP} -9 -n -c INPUT_FILE ${PAGE}.new
    OUTPUT_FILE ${PAGE}.gz.new RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    file(REMOVE ${PAGE}.new ${PAGE}.gz.new)
    message(FATAL_ERROR "${GZIP} on the manual page ${PAGE} failed (${status}): ${errors}")
  endif()
  file(RENAME ${PAGE}.gz.new ${PAGE}.gz)
endif()
file(RENAME ${PAGE}.new ${PAGE})
