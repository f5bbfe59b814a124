# Headers are named from the project root ("bdos/bdos.h"); that root is
# declared once, here, and every subsystem library carries it.
add_library(orvell_source_root INTERFACE)
target_include_directories(orvell_source_root INTERFACE ${PROJECT_SOURCE_DIR})

# orvell_subsystem(NAME DEPENDS ...): a static library orvell_NAME from the
# .cpp files of the current directory (not its subdirectories), linked with
# the libraries it uses. DEPENDS names only libraries below this one: the
# layers are host <- console <- machine <- bdos <- debugger <- ccp.
#
# Beside the library, orvell_NAME_layer links all of its objects into a
# shared object that may leave no symbol undefined: a call into a library
# that is not among DEPENDS (a call upwards) fails the build there. (Not in
# the fuzz build: clang links the sanitizer runtimes into executables only.)
function(orvell_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(orvell_${name} STATIC ${sources})
  target_link_libraries(orvell_${name} PUBLIC orvell_source_root ${ARG_DEPENDS})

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
