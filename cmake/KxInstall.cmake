# What `cmake --install` puts into the prefix and what the packages hold:
# the three programs, the module and the README (the manual pages come with
# their programs, cmake/KxManualPages.cmake). Test modules and libraries stay
# in the build tree.
set(kx_installed_programs)
foreach(program kx-host kx-console kx-inspect)
  if(TARGET ${program})
    list(APPEND kx_installed_programs ${program})
  endif()
endforeach()
if(kx_installed_programs)
  install(TARGETS ${kx_installed_programs} RUNTIME DESTINATION ${KX_INSTALL_BINDIR} COMPONENT programs)
endif()
# Only programs that write their own manual page (--manual-page) get one.
foreach(program ${KX_PROGRAMS_WITH_MANUAL_PAGES})
  if(TARGET ${program})
    kx_manual_page(${program})
  endif()
endforeach()
if(TARGET kx_extension)
  install(TARGETS kx_extension LIBRARY DESTINATION ${KX_INSTALL_MODULEDIR} COMPONENT programs)
endif()
if(WIN32)
  install(FILES README.md DESTINATION ${KX_INSTALL_DOCDIR} RENAME README.txt COMPONENT programs)
else()
  install(FILES README.md DESTINATION ${KX_INSTALL_DOCDIR} COMPONENT programs)
endif()
