# Checks that no file in src/ includes a module above its own:
#   base <- document <- selector <- main
#   base <- cells <- terminal <- explorer <- main
#   base <- net <- main
# Run as `cmake -DSRC=<src folder> -P check_layers.cmake`; fails listing every
# include that goes up or sideways, and every folder the rules do not know.

cmake_minimum_required(VERSION 3.22)

set(allowed_base base)
set(allowed_document base document)
set(allowed_selector base document selector)
set(allowed_cells base cells)
set(allowed_terminal base cells terminal)
set(allowed_explorer base cells terminal explorer)
set(allowed_net base net)
set(allowed_main base document selector cells terminal explorer net main)

if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "check_layers: SRC must name the src folder")
endif()
get_filename_component(SRC "${SRC}" ABSOLUTE)

set(problems "")
file(GLOB modules LIST_DIRECTORIES true RELATIVE "${SRC}" "${SRC}/*")
foreach(module IN LISTS modules)
  if(NOT IS_DIRECTORY "${SRC}/${module}")
    continue()
  endif()
  if(NOT DEFINED allowed_${module})
    string(APPEND problems "  src/${module}: a module the layering rules do not know\n")
    continue()
  endif()
  file(GLOB_RECURSE files "${SRC}/${module}/*.hpp" "${SRC}/${module}/*.cpp" "${SRC}/${module}/*.inc")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(line MATCHES "\"([^/\"]+)/")
        set(target "${CMAKE_MATCH_1}")
        if(NOT target IN_LIST allowed_${module})
          file(RELATIVE_PATH rel "${SRC}/.." "${file}")
          string(STRIP "${line}" line)
          string(APPEND problems "  ${rel}: ${line} (${module} may include only: ${allowed_${module}})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes that break the layering:\n${problems}")
endif()
