# Proves that check_layers.cmake catches what it is for: it runs the check
# over copies of the src folder, each with one file added or changed, and
# expects it to pass or fail, naming the offending line.
# Run as `cmake -DSRC=<src folder> -DCHECK=<check_layers.cmake>
# -DSCRATCH=<scratch folder> -P check_layers_test.cmake`.

cmake_minimum_required(VERSION 3.22)

foreach(var SRC CHECK SCRATCH)
  if(NOT ${var})
    message(FATAL_ERROR "check_layers_test: ${var} must be given")
  endif()
endforeach()

set(failures "")

# Runs the check over a copy of the src folder with `file` (relative to
# src) holding `content`, or removed when `content` is "-"; expects it to
# pass when `expected` is empty, else to fail with a message that holds
# `expected`.
function(expect_check name file content expected)
  set(tree "${SCRATCH}/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(COPY "${SRC}/" DESTINATION "${tree}/src")
  if(content STREQUAL "-")
    file(REMOVE "${tree}/src/${file}")
  else()
    file(WRITE "${tree}/src/${file}" "${content}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${tree}/src -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      string(APPEND failures "  ${name}: expected to pass, failed with:\n${err}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "  ${name}: expected to fail naming \"${expected}\", passed\n")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "  ${name}: expected a failure naming \"${expected}\", got:\n${err}\n")
    endif()
  endif()
  file(REMOVE_RECURSE "${tree}")
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect_check(public_header main/layers_probe.cpp "#include \"selector/search.hpp\"\n" "")
expect_check(own_internal_header selector/layers_probe.cpp "#include \"selector/chain_memo.hpp\"\n" "")
expect_check(internal_header main/layers_probe.cpp "#include \"selector/chain_memo.hpp\"\n"
             "src/main/layers_probe.cpp: #include \"selector/chain_memo.hpp\" (an internal header of selector")
expect_check(internal_header_in_a_header explorer/layers_probe.hpp "#pragma once\n#include \"terminal/tty.hpp\"\n"
             "src/explorer/layers_probe.hpp: #include \"terminal/tty.hpp\" (an internal header of terminal")
expect_check(upward document/layers_probe.cpp "#include \"selector/search.hpp\"\n"
             "src/document/layers_probe.cpp: #include \"selector/search.hpp\" (document may include only")
expect_check(sideways net/layers_probe.cpp "#include \"cells/cells.hpp\"\n"
             "src/net/layers_probe.cpp: #include \"cells/cells.hpp\" (net may include only")
expect_check(missing_public_header net/http_url.hpp "-" "src/net/http_url.hpp: listed as public but missing")
expect_check(unknown_module widgets/layers_probe.cpp "\n" "src/widgets: a module the layering rules do not know")

if(failures)
  message(FATAL_ERROR "the layer check does not do its job:\n${failures}")
endif()
