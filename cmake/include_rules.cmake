# sg_check_includes(NAME FILES files... ALLOWED names...): at configure time,
# in every preset, fails when one of the files includes a quoted header that
# none of the names allows: "pc/" allows the headers of the folder pc,
# "boundary.h" that header, "." any header named without a folder. It keeps
# the arrows between the program and the machine, and between the machine's
# rooms, going one way, whatever include paths a target has.
function(sg_check_includes name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;ALLOWED")
  list(JOIN arg_ALLOWED ", " allowed_names)
  foreach(file ${arg_FILES})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      set(allowed FALSE)
      if(header MATCHES "\\.\\.")
        message(FATAL_ERROR "${file} includes \"${header}\": headers are named from their "
                            "folder's root, never through ..")
      endif()
      foreach(prefix ${arg_ALLOWED})
        if(prefix STREQUAL ".")
          if(NOT header MATCHES "/")
            set(allowed TRUE)
          endif()
        elseif(prefix MATCHES "/$")
          string(FIND "${header}" "${prefix}" at)
          if(at EQUAL 0)
            set(allowed TRUE)
          endif()
        elseif(header STREQUAL prefix)
          set(allowed TRUE)
        endif()
      endforeach()
      if(NOT allowed)
        message(FATAL_ERROR "${file} includes \"${header}\": ${name} may include only "
                            "headers of ${allowed_names}")
      endif()
    endforeach()
  endforeach()
endfunction()
