# Checks that no file in src/ includes a module above its own:
#   base <- document <- selector <- main
#   base <- cells <- terminal <- explorer <- main
#   base <- net <- main
# and that a module includes of another module only the headers that module
# offers (its public headers, listed below); the rest of its headers are its
# own business. Run as `cmake -DSRC=<src folder> -P check_layers.cmake`;
# fails listing every include that goes up or sideways, every include of
# another module's internal header, every listed header that does not
# exist, and every folder the rules do not know.

cmake_minimum_required(VERSION 3.22)

set(allowed_base base)
set(allowed_document base document)
set(allowed_selector base document selector)
set(allowed_cells base cells)
set(allowed_terminal base cells terminal)
set(allowed_explorer base cells terminal explorer)
set(allowed_net base net)
set(allowed_main base document selector cells terminal explorer net main)

# The public headers of each module, one a line.
set(public_base
  ascii.hpp
  big_memory.hpp
  environment.hpp
  error.hpp
  fd.hpp
  format_message.hpp
  locale.hpp
  stop_signal.hpp
  text_buffer.hpp
  thread.hpp
  utf8.hpp
)

set(public_document
  dom.hpp
  parse.hpp
  serialize.hpp
  tag.hpp
)

set(public_selector
  compile.hpp
  document_index.hpp
  query.hpp
  search.hpp
)

set(public_cells
  cells.hpp
  wrap.hpp
)

set(public_terminal
  cell_grid.hpp
  events.hpp
  screen.hpp
)

set(public_explorer
  event_loop.hpp
  explorer_screen.hpp
  pane_text.hpp
  result_pane.hpp
  selector_input.hpp
)

set(public_net
  fetch_page.hpp
  http_url.hpp
)

# The top module: nothing includes it.
set(public_main "")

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
  if(NOT DEFINED allowed_${module} OR NOT DEFINED public_${module})
    string(APPEND problems "  src/${module}: a module the layering rules do not know\n")
    continue()
  endif()
  foreach(header IN LISTS public_${module})
    if(NOT EXISTS "${SRC}/${module}/${header}")
      string(APPEND problems "  src/${module}/${header}: listed as public but missing\n")
    endif()
  endforeach()
  file(GLOB_RECURSE files "${SRC}/${module}/*.hpp" "${SRC}/${module}/*.cpp" "${SRC}/${module}/*.inc")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^/\"]+)/([^\"]+)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      file(RELATIVE_PATH rel "${SRC}/.." "${file}")
      string(STRIP "${line}" line)
      if(NOT target IN_LIST allowed_${module})
        list(JOIN allowed_${module} " " allowed)
        string(APPEND problems "  ${rel}: ${line} (${module} may include only: ${allowed})\n")
      elseif(NOT target STREQUAL module AND NOT header IN_LIST public_${target})
        list(JOIN public_${target} " " offered)
        string(APPEND problems "  ${rel}: ${line} (an internal header of ${target}; it offers: ${offered})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "includes that break the layering:\n${problems}")
endif()
