# kx_warnings: an interface target that every project target links, so that
# the same warning set (treated as errors) applies on both compilers.
add_library(kx_warnings INTERFACE)
target_compile_options(kx_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Interfaces are abstract classes without virtual destructors on purpose:
  # their table layout is the one a host expects.
  target_compile_options(kx_warnings INTERFACE -Wno-delete-non-abstract-non-virtual-dtor)
endif()
