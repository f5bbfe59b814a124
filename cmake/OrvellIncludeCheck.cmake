# Script mode (cmake -P), run by orvell_subsystem at every build in which a
# source of the subsystem changed: fails when a file of DIRECTORY includes a
# project header ("dir/name.h") from a directory not in ALLOWED; else
# touches STAMP.
cmake_minimum_required(VERSION 3.25)
file(GLOB files ${DIRECTORY}/*.cpp ${DIRECTORY}/*.h ${DIRECTORY}/*.inc)
set(bad "")
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" directory "${line}")
    if(NOT directory IN_LIST ALLOWED)
      string(APPEND bad "\n  ${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "${NAME}/ includes from directories it does not depend on:${bad}")
endif()
file(TOUCH ${STAMP})
