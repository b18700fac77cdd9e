# What `cmake --install` puts into the prefix and what the packages hold:
# the three programs, the module, their manual pages (compressed), the
# Wireshark dissector and the documents (Linux: the README, the copyright and
# the changelog; Windows: README.txt, written for the ZIP, and COPYRIGHT.txt). Test modules and
# libraries stay in the build tree.
set(kx_installed_programs)
foreach(program kx-host kx-console kx-inspect)
  if(TARGET ${program})
    list(APPEND kx_installed_programs ${program})
  endif()
endforeach()

# The files the build makes and the install copies. Only programs that write
# their own manual page (--manual-page) get one.
set(kx_built_files)
foreach(program ${kx_installed_programs})
  list(APPEND kx_built_files $<TARGET_FILE:${program}>)
endforeach()
if(TARGET kx_extension)
  list(APPEND kx_built_files $<TARGET_FILE:kx_extension>)
endif()
set(kx_manual_pages)
foreach(program ${KX_PROGRAMS_WITH_MANUAL_PAGES})
  if(TARGET ${program} AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
    kx_manual_page(${program})
    list(APPEND kx_manual_pages ${KX_MANUAL_PAGE_DIR}/${program}.1.gz)
  endif()
endforeach()
list(APPEND kx_built_files ${kx_manual_pages})

# The documents of the packages, made at configure time from packaging/.
set(kx_packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(kx_documents_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${kx_documents_dir})
if(WIN32)
  # The ZIP's README is for the person who unpacked it; it and the copyright
  # notices get Windows line ends.
  configure_file(${kx_packaging_dir}/windows/README.txt ${kx_documents_dir}/README.txt @ONLY NEWLINE_STYLE CRLF)
  # The programs and the module link winpthreads statically, so the ZIP's
  # notices add its licence to the package's own.
  file(READ ${kx_packaging_dir}/debian/copyright kx_copyright)
  file(READ ${kx_packaging_dir}/windows/copyright-runtime kx_copyright_runtime)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${kx_packaging_dir}/debian/copyright ${kx_packaging_dir}/windows/copyright-runtime)
  file(WRITE ${kx_documents_dir}/COPYRIGHT.in "${kx_copyright}${kx_copyright_runtime}")
  configure_file(${kx_documents_dir}/COPYRIGHT.in ${kx_documents_dir}/COPYRIGHT.txt @ONLY NEWLINE_STYLE CRLF)
  set(kx_documents ${kx_documents_dir}/README.txt ${kx_documents_dir}/COPYRIGHT.txt)
else()
  # Debian's layout: the copyright file as it is, the changelog compressed
  # as the manual pages are (gzip -9n: the same text gives the same bytes).
  set(kx_changelog ${kx_packaging_dir}/debian/changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${kx_changelog})
  execute_process(COMMAND ${KX_GZIP} -9 -n -c INPUT_FILE ${kx_changelog}
    OUTPUT_FILE ${kx_documents_dir}/changelog.gz RESULT_VARIABLE kx_gzip_status)
  if(NOT kx_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip of ${kx_changelog} failed (${kx_gzip_status})")
  endif()
  # The changelog's newest entry names the version being packed.
  file(STRINGS ${kx_changelog} kx_changelog_top LIMIT_COUNT 1)
  if(NOT kx_changelog_top MATCHES "^kx-extension \\(${PROJECT_VERSION}\\) ")
    message(WARNING "${kx_changelog} has no entry for ${PROJECT_VERSION} at its top; "
      "add one before making packages (tools/check-packages.sh fails without it)")
  endif()
  set(kx_documents ${PROJECT_SOURCE_DIR}/README.md ${kx_packaging_dir}/debian/copyright
    ${kx_documents_dir}/changelog.gz)
endif()

# Before copying anything, the install checks that the build made every file
# it copies, so that an install after a failed or missing build stops with
# one message and leaves the prefix as it was.
install(CODE "
  set(kx_missing)
  foreach(kx_file IN ITEMS ${kx_built_files})
    if(NOT EXISTS \"\${kx_file}\")
      list(APPEND kx_missing \"\${kx_file}\")
    endif()
  endforeach()
  if(kx_missing)
    list(JOIN kx_missing \"\\n  \" kx_missing)
    message(FATAL_ERROR \"The build has not made these files; build first (cmake --build), then install:\\n  \${kx_missing}\")
  endif()
" COMPONENT programs)

if(kx_installed_programs)
  install(TARGETS ${kx_installed_programs} RUNTIME DESTINATION ${KX_INSTALL_BINDIR} COMPONENT programs)
endif()
if(TARGET kx_extension)
  install(TARGETS kx_extension LIBRARY DESTINATION ${KX_INSTALL_MODULEDIR} COMPONENT programs)
endif()
if(kx_manual_pages)
  install(FILES ${kx_manual_pages} DESTINATION ${KX_INSTALL_MANDIR} COMPONENT programs)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/tools/wireshark/${KX_DISSECTOR_FILE}
  DESTINATION ${KX_INSTALL_WIRESHARK_PLUGINDIR} COMPONENT programs)
install(FILES ${kx_documents} DESTINATION ${KX_INSTALL_DOCDIR} COMPONENT programs)
