# The warning set shared by every target. With SIVO_WERROR (the default)
# every warning fails the build; without it, a switch over one of our enums
# without a case for every enumerator and a missing return still do.
function(sivo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wswitch -Werror=switch -Werror=return-type
    -Wno-missing-field-initializers)
  if(SIVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
