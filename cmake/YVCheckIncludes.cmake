# Run with cmake -P by yv_forbid_includes: fails, naming each file and line,
# when a file under YV_DIR includes a header of a folder of YV_FORBIDDEN (a
# comma-separated list); otherwise touches YV_STAMP.
string(REPLACE "," "|" alternatives "${YV_FORBIDDEN}")
file(GLOB_RECURSE sources ${YV_DIR}/*.h ${YV_DIR}/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${alternatives})/")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${YV_DIR}/.. ${source})
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "These files include a header of a folder above their own (${YV_FORBIDDEN}):${found}")
endif()
file(TOUCH ${YV_STAMP})
