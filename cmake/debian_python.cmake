# sg_debian_python(VAR MODULE HINT): sets VAR to a python3 that can import
# MODULE, preferring Debian's /usr/bin/python3, whose modules come from the
# python3-* packages (a python3 earlier on the PATH may not see them); stops
# the build with HINT when there is none.
function(sg_debian_python var module hint)
  find_program(${var} NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  find_program(${var} NAMES python3)
  execute_process(COMMAND ${${var}} -c "import ${module}" RESULT_VARIABLE missing
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT ${var} OR missing)
    message(FATAL_ERROR "${${var}} cannot import ${module}: ${hint}")
  endif()
endfunction()
