# Where an install puts things. Linux follows GNUInstallDirs: the programs in
# bin, the module in a library folder of its own, the README and the manual
# pages under share. Windows gets one flat folder, as a Windows program finds
# its DLLs beside it.
include(GNUInstallDirs)
if(WIN32)
  set(KX_INSTALL_BINDIR .)
  set(KX_INSTALL_MODULEDIR .)
  set(KX_INSTALL_DOCDIR .)
else()
  set(KX_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KX_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/kx-extension)
  set(KX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kx-extension)
  set(KX_INSTALL_MANDIR ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The module folder seen from the programs' folder, which is how an installed
# kx-host finds its module wherever the tree was put.
file(RELATIVE_PATH KX_MODULEDIR_FROM_BINDIR
  ${CMAKE_INSTALL_PREFIX}/${KX_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KX_INSTALL_MODULEDIR})
if(KX_MODULEDIR_FROM_BINDIR STREQUAL "")
  set(KX_MODULEDIR_FROM_BINDIR .)
endif()
