# Packages with CPack: a ZIP for Windows; a .deb and a .tar.gz for Linux.
# `cpack --preset release-linux` / `release-windows` after building the
# release presets of the same names.
set(CPACK_PACKAGE_NAME kx-extension)
set(CPACK_PACKAGE_VENDOR "Halvorn Corporation")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Debian's control file takes the summary as the synopsis (at most 80
# characters) and the description as its extended lines (each at most 80).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mixing console link for the Torvik Live recording host")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The Halvorn KX Extension is a module of the Torvik Live recording host that"
  "links a digital mixing console to the host over TCP: the console's transport"
  "keys drive the host, and the console shows the host's lamps, times, meters"
  "and markers."
  ""
  "The package holds the module, the simulated host kx-host, the console"
  "emulator kx-console, kx-inspect, which reports what a module file offers,"
  "and the Wireshark dissector of the console link.")
set(CPACK_PACKAGE_CONTACT "Halvorn Corporation <support@halvorn.invalid>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  # The .deb installs under /usr; the archive holds the tree of the prefix.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/KxPackageGenerator.cmake)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
