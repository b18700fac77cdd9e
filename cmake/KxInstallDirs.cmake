# Where an install puts things. Linux follows GNUInstallDirs: the programs in
# bin, the module in a private folder of the architecture's library folder
# (lib/x86_64-linux-gnu/kx-extension on Debian; a private folder is no
# folder of the loader's, so the package runs no ldconfig), the README, the
# copyright and the changelog under share/doc, the manual pages under
# share/man, and the Wireshark dissector in Wireshark's global Lua plugin
# folder, where Wireshark and tshark load it by themselves. Windows gets one
# flat folder, as a Windows program finds its DLLs beside it.
include(GNUInstallDirs)
if(WIN32)
  set(KX_INSTALL_BINDIR .)
  set(KX_INSTALL_MODULEDIR .)
  set(KX_INSTALL_DOCDIR .)
  set(KX_INSTALL_WIRESHARK_PLUGINDIR .)
else()
  if(CMAKE_LIBRARY_ARCHITECTURE)
    set(kx_arch_libdir lib/${CMAKE_LIBRARY_ARCHITECTURE})
  else()
    set(kx_arch_libdir ${CMAKE_INSTALL_LIBDIR})
  endif()
  set(KX_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KX_INSTALL_MODULEDIR ${kx_arch_libdir}/kx-extension)
  set(KX_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/kx-extension)
  set(KX_INSTALL_MANDIR ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian's Wireshark reads its global Lua plugins from
  # /usr/lib/<architecture>/wireshark/plugins (tshark -G folders names it).
  set(KX_INSTALL_WIRESHARK_PLUGINDIR ${kx_arch_libdir}/wireshark/plugins CACHE STRING
    "Wireshark's global Lua plugin folder, relative to the install prefix")
endif()
# The module folder seen from the programs' folder, which is how an installed
# kx-host finds its module wherever the tree was put.
file(RELATIVE_PATH KX_MODULEDIR_FROM_BINDIR
  ${CMAKE_INSTALL_PREFIX}/${KX_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KX_INSTALL_MODULEDIR})
if(KX_MODULEDIR_FROM_BINDIR STREQUAL "")
  set(KX_MODULEDIR_FROM_BINDIR .)
endif()

# Where the installed dissector is, for the programs' help and manual pages
# (the generated header kx_install_paths.h, target kx_install_paths): seen
# from the programs' folder, and as the Linux package installs it (under
# /usr, the prefix of the .deb).
set(KX_DISSECTOR_FILE kx.lua)
file(RELATIVE_PATH KX_DISSECTOR_FROM_BINDIR
  ${CMAKE_INSTALL_PREFIX}/${KX_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KX_INSTALL_WIRESHARK_PLUGINDIR}/${KX_DISSECTOR_FILE})
if(WIN32)
  set(KX_DISSECTOR_PACKAGE_PATH ${KX_DISSECTOR_FILE})
else()
  set(KX_DISSECTOR_PACKAGE_PATH /usr/${KX_INSTALL_WIRESHARK_PLUGINDIR}/${KX_DISSECTOR_FILE})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kx_install_paths.h.in ${CMAKE_BINARY_DIR}/generated/kx_install_paths.h @ONLY)
add_library(kx_install_paths INTERFACE)
target_include_directories(kx_install_paths INTERFACE ${CMAKE_BINARY_DIR}/generated)
