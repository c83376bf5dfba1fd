add_compile_options(-Wall -Wextra)
if(QUORVANE_WERROR)
  add_compile_options(-Werror)
endif()
