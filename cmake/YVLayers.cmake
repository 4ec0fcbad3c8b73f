# yv_forbid_includes(<target> <folder>...): the build of the target fails
# while a file of its source folder includes a header of one of the folders
# named. Includes are rooted at the repository, so the compiler would find
# them: this is what keeps a lower layer from reaching into a higher one.
# The check runs again whenever a file of the folder changes or is added.
function(yv_forbid_includes target)
  set(folders ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  string(REPLACE ";" "," list "${folders}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DYV_DIR=${CMAKE_CURRENT_SOURCE_DIR} "-DYV_FORBIDDEN=${list}" -DYV_STAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/YVCheckIncludes.cmake
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/YVCheckIncludes.cmake
    COMMENT "Checking that ${target} includes nothing of ${list}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
