# kx_version: the generated header kx_version.h with the project's version,
# for the version resource, the class records and every program's --version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/kx_version.h.in ${CMAKE_BINARY_DIR}/generated/kx_version.h @ONLY)
add_library(kx_version INTERFACE)
target_include_directories(kx_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
