# cmake -DPROGRAM=... -DPAGE=... -P KxWriteManualPage.cmake
execute_process(COMMAND ${PROGRAM} --manual-page
  OUTPUT_FILE ${PAGE}.new RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE}.new)
  message(FATAL_ERROR "${PROGRAM} --manual-page failed (${status}): ${errors}")
endif()
file(RENAME ${PAGE}.new ${PAGE})
