# The options our own targets are built with, as interface libraries each of
# them links, in place of options for every target of the tree:
# sg_warnings, the warnings (errors with SG_WERROR), which the DOS build takes
# too; sg_options, those and the sanitizers of the host build, or the
# exceptions the browser build needs.
add_library(sg_warnings INTERFACE)
target_compile_options(sg_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers
                                             $<$<BOOL:${SG_WERROR}>:-Werror>)

add_library(sg_options INTERFACE)
target_link_libraries(sg_options INTERFACE sg_warnings)
if(SG_SANITIZE OR SG_FUZZ)
  target_compile_options(sg_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=all)
  target_link_options(sg_options INTERFACE -fsanitize=address,undefined)
endif()
if(SG_TSAN)
  target_compile_options(sg_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(sg_options INTERFACE -fsanitize=thread)
endif()
if(SG_WEB)
  # The machine ends a run by throwing through the program's frames.
  target_compile_options(sg_options INTERFACE -fexceptions)
  target_link_options(sg_options INTERFACE -fexceptions)
endif()
