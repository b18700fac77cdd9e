# kx_warnings: an interface target that every project target links, so that
# the same warning set applies on every compiler. KX_WARNINGS_AS_ERRORS turns
# them into errors; the presets and CI switch it on, a plain configure leaves
# it off so that a newer compiler's new warnings never stop a user's build.
option(KX_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_library(kx_warnings INTERFACE)
target_compile_options(kx_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wcast-align -Wunused -Woverloaded-virtual
  -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(KX_WARNINGS_AS_ERRORS)
  target_compile_options(kx_warnings INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Interfaces are abstract classes without virtual destructors on purpose:
  # their table layout is the one a host expects.
  target_compile_options(kx_warnings INTERFACE -Wno-delete-non-abstract-non-virtual-dtor)
endif()
