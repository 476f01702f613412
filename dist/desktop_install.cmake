# Run by cmake --install, where the prefix is known (--prefix may name
# another than the build's).

# The desktop entry from ENTRY.in, its Exec naming the installed viewer by its
# path (BINDIR/sg): Debian's /usr/bin/sg is another program (login's), and a
# prefix's bin/ may not be on the desktop's PATH.
function(sg_install_desktop_entry entry bindir datadir)
  if(NOT IS_ABSOLUTE "${bindir}")
    set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
  endif()
  # An argument in quotes, as a desktop entry has it: \ " ` $ after a
  # backslash, each backslash written twice once more, and % twice.
  set(path "${bindir}/sg")
  string(REPLACE "\\" "\\\\\\\\" path "${path}")
  foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\\\${c}" path "${path}")
  endforeach()
  string(REPLACE "%" "%%" path "${path}")
  file(READ "${entry}.in" text)
  string(REPLACE "@SG_INSTALLED_VIEWER@" "\"${path}\"" text "${text}")
  # Written in a folder of this install's own, not in the build folder: an
  # install by root (sudo) would leave a file there that a user's own install
  # (--prefix ~/.local) could not write again.
  execute_process(COMMAND mktemp -d RESULT_VARIABLE failed OUTPUT_VARIABLE folder
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "mktemp -d made no folder for the desktop entry")
  endif()
  get_filename_component(name "${entry}" NAME)
  file(WRITE "${folder}/${name}" "${text}")
  file(INSTALL "${folder}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${datadir}/applications")
  file(REMOVE_RECURSE "${folder}")
endfunction()

# The caches a desktop reads the MIME types and the applications for them
# from, which no package manager's trigger keeps for a prefix: made again, or,
# where the tools are missing or the install goes to a DESTDIR (a package
# being made), the commands to run once it is in place.
function(sg_update_desktop_caches datadir)
  if(NOT IS_ABSOLUTE "${datadir}")
    set(datadir "${CMAKE_INSTALL_PREFIX}/${datadir}")
  endif()
  foreach(update "update-mime-database;mime;shared-mime-info"
                 "update-desktop-database;applications;desktop-file-utils")
    list(GET update 0 tool)
    list(GET update 1 folder)
    list(GET update 2 package)
    find_program(SG_${folder}_TOOL ${tool})
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
      message(STATUS "Installed under DESTDIR: once in place, run ${tool} ${datadir}/${folder}")
    elseif(NOT SG_${folder}_TOOL)
      message(STATUS "For the desktop to offer Scrollglass, run ${tool} ${datadir}/${folder} "
                     "(from the ${package} package)")
    else()
      execute_process(COMMAND ${SG_${folder}_TOOL} "${datadir}/${folder}" RESULT_VARIABLE failed
                      OUTPUT_QUIET ERROR_VARIABLE why)
      if(failed)
        message(WARNING "${tool} ${datadir}/${folder} failed: ${why}")
      else()
        message(STATUS "Updated: ${tool} ${datadir}/${folder}")
      endif()
    endif()
  endforeach()
endfunction()
