# The warning set shared by every target. A switch over one of our enums
# without a case for every enumerator fails the build.
function(sivo_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wswitch -Werror=switch -Werror=return-type
    -Wno-missing-field-initializers)
endfunction()
