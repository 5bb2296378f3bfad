add_library(vdh_warnings INTERFACE)
target_compile_options(vdh_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
  -Wno-missing-field-initializers
  $<$<BOOL:${VDH_WERROR}>:-Werror>)
