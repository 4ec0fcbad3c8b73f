# yv_warnings(<target>): the project's warning level for our own code.
function(yv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
