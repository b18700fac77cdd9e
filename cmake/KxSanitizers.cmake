# Applies KX_SANITIZE to every target of the project. Debug information
# comes with it in any build type, so that reports name files and lines.
if(KX_SANITIZE)
  add_compile_options(-fsanitize=${KX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g)
  add_link_options(-fsanitize=${KX_SANITIZE})
endif()
