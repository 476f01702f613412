# The program's sources, for the host build (src/) and the DOS build (dos/).
file(GLOB SG_PROGRAM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/runtime/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ems/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ansi/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/*.cpp)

# The program sees its own modules and the boundary, nothing of the machine.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/include_rules.cmake)
file(GLOB_RECURSE SG_PROGRAM_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp
                                                     ${CMAKE_CURRENT_LIST_DIR}/*.h)
sg_check_includes("the program" FILES ${SG_PROGRAM_FILES}
                  ALLOWED boundary.h runtime/ driver/ ems/ document/ ansi/ display/ input/ shared/)
