# kx_cli11: CLI11, the header-only command-line parser of the programs (not
# of the module). Natively the installed package's target; the Windows cross
# build takes the same headers from a folder of their own, since the package
# points at the host's /usr/include, whose C library headers must not reach
# the cross compiler.
find_package(CLI11 CONFIG NO_CMAKE_FIND_ROOT_PATH)
if(NOT CLI11_FOUND)
  message(FATAL_ERROR "The programs need CLI11 (Debian: apt-get install libcli11-dev)")
endif()
add_library(kx_cli11 INTERFACE)
if(CMAKE_CROSSCOMPILING)
  get_target_property(kx_cli11_include CLI11::CLI11 INTERFACE_INCLUDE_DIRECTORIES)
  set(kx_cli11_staged ${CMAKE_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${kx_cli11_staged})
  file(CREATE_LINK ${kx_cli11_include}/CLI ${kx_cli11_staged}/CLI SYMBOLIC)
  target_include_directories(kx_cli11 SYSTEM INTERFACE ${kx_cli11_staged})
else()
  target_link_libraries(kx_cli11 INTERFACE CLI11::CLI11)
endif()
