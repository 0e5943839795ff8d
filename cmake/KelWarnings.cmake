# Project-wide warning set; warnings are errors unless KELPCT_WERROR is off.
add_library(kel_warnings INTERFACE)
target_compile_options(kel_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
if(KELPCT_WERROR)
  target_compile_options(kel_warnings INTERFACE -Werror)
endif()
