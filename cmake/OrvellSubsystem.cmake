# Headers are named from the project root ("bdos/bdos.h"); that root is
# declared once, here, and every subsystem library carries it.
add_library(orvell_source_root INTERFACE)
target_include_directories(orvell_source_root INTERFACE ${PROJECT_SOURCE_DIR})

# orvell_subsystem(NAME DEPENDS ...): a static library orvell_NAME from the
# .cpp files of the current directory (not its subdirectories), linked with
# the libraries it uses. DEPENDS names only libraries below this one: the
# layers are host <- text <- console <- bdos <- debugger <- ccp, and the
# machine, which depends on nothing (it has no DEPENDS).
#
# Beside the library, orvell_NAME_layer links all of its objects into a
# shared object that may leave no symbol undefined: a call into a library
# that is not among DEPENDS (a call upwards) fails the build there. (Not in
# the fuzz build: clang links the sanitizer runtimes into executables only.)
# Two more checks: an include of a project header ("dir/name.h") from a
# directory that is neither this one nor that of a library among DEPENDS
# fails the build, and a library linked to orvell_NAME other than those
# DEPENDS names fails the configuration.
function(orvell_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(orvell_${name} STATIC ${sources})
  target_link_libraries(orvell_${name} PUBLIC orvell_source_root ${ARG_DEPENDS})
  _orvell_check_includes(${name} ${ARG_DEPENDS})
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\"
                            CALL _orvell_check_links ${name} ${ARG_DEPENDS})")

  if(ORVELL_FUZZ)
    return()
  endif()
  set(check ${CMAKE_CURRENT_BINARY_DIR}/layer_check.cpp)
  if(NOT EXISTS ${check})
    file(WRITE ${check} "")
  endif()
  add_library(orvell_${name}_layer SHARED ${check})
  target_link_libraries(orvell_${name}_layer PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,orvell_${name}>" ${ARG_DEPENDS})
  target_link_options(orvell_${name}_layer PRIVATE "LINKER:--no-undefined")
endfunction()

# The include check of orvell_NAME (cmake/OrvellIncludeCheck.cmake), run
# before the library is built whenever one of its files changed: it may
# include from its own directory and those of the libraries among DEPENDS.
function(_orvell_check_includes name)
  set(allowed ${name})
  foreach(dependency IN LISTS ARGN)
    get_target_property(directory ${dependency} SOURCE_DIR)
    file(RELATIVE_PATH directory ${PROJECT_SOURCE_DIR} ${directory})
    list(APPEND allowed ${directory})
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
  set(script ${PROJECT_SOURCE_DIR}/cmake/OrvellIncludeCheck.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/includes_checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DDIRECTORY=${CMAKE_CURRENT_SOURCE_DIR}
            "-DALLOWED=${allowed}" -DSTAMP=${stamp} -P ${script}
    DEPENDS ${files} ${script}
    COMMENT "Checking the includes of ${name}/"
    VERBATIM)
  add_custom_target(orvell_${name}_includes DEPENDS ${stamp})
  add_dependencies(orvell_${name} orvell_${name}_includes)
endfunction()

# Run at the end of the configuration: orvell_NAME links exactly the
# libraries its DEPENDS names (and the source root).
function(_orvell_check_links name)
  get_target_property(linked orvell_${name} LINK_LIBRARIES)
  get_target_property(interface orvell_${name} INTERFACE_LINK_LIBRARIES)
  foreach(library IN LISTS linked interface)
    if(NOT library STREQUAL "orvell_source_root" AND NOT library IN_LIST ARGN)
      message(FATAL_ERROR "orvell_${name} links ${library}, which its DEPENDS does not name")
    endif()
  endforeach()
endfunction()

# orvell_bench_program(TARGET SOURCE OUTPUT_VAR): assembles SOURCE (an .asm
# beside the calling CMakeLists.txt) with z80asm into the current binary
# directory as NAME.COM (upper-cased stem), behind the custom target TARGET;
# the path of the .COM goes into OUTPUT_VAR.
function(orvell_bench_program target source output_var)
  find_program(Z80ASM z80asm REQUIRED)
  get_filename_component(stem ${source} NAME_WE)
  string(TOUPPER ${stem} upper)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${upper}.COM)
  add_custom_command(OUTPUT ${out}
    COMMAND ${Z80ASM} -o ${out} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMENT "z80asm ${source}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${out})
  set(${output_var} ${out} PARENT_SCOPE)
endfunction()
