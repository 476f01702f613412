# The program's sources, for the host build (src/) and the DOS build (dos/).
file(GLOB SG_PROGRAM_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/runtime/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ems/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ansi/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input/*.cpp)
