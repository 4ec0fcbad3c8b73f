# Run by `cmake --install`: writes the files that name the installed program
# by its path (the prefix is known only now, --prefix may change it), then
# refreshes the desktop's caches of MIME types and desktop entries.
#
# Set before: YV_BINDIR, YV_DATADIR (relative to the prefix).

set(yv_program "${CMAKE_INSTALL_PREFIX}/${YV_BINDIR}/yolvane")
set(yv_data "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${YV_DATADIR}")

# The bus reads Exec as a shell-like command line: quoted when it holds a
# blank, with ", $, ` and \ escaped inside the quotes.
set(yv_bus_exec "${yv_program}")
if(yv_program MATCHES "[ \t\"'$`\\\\]")
  string(REPLACE "\\" "\\\\" yv_bus_exec "${yv_bus_exec}")
  string(REPLACE "\"" "\\\"" yv_bus_exec "${yv_bus_exec}")
  string(REPLACE "$" "\\$" yv_bus_exec "${yv_bus_exec}")
  string(REPLACE "`" "\\`" yv_bus_exec "${yv_bus_exec}")
  set(yv_bus_exec "\"${yv_bus_exec}\"")
endif()

# A desktop entry's value is unescaped once as a string before its Exec
# quoting is read, so each escaping backslash is written twice; a "%" is
# written "%%".
set(yv_desktop_exec "${yv_program}")
string(REPLACE "%" "%%" yv_desktop_exec "${yv_desktop_exec}")
if(yv_program MATCHES "[ \t\"'$`\\\\]")
  string(REPLACE "\\" "\\\\\\\\" yv_desktop_exec "${yv_desktop_exec}")
  string(REPLACE "\"" "\\\\\"" yv_desktop_exec "${yv_desktop_exec}")
  string(REPLACE "$" "\\\\$" yv_desktop_exec "${yv_desktop_exec}")
  string(REPLACE "`" "\\\\`" yv_desktop_exec "${yv_desktop_exec}")
  set(yv_desktop_exec "\"${yv_desktop_exec}\"")
endif()

set(yv_service "${yv_data}/dbus-1/services/Yolvane.Application.service")
message(STATUS "Installing: ${yv_service}")
file(WRITE "${yv_service}" "[D-BUS Service]\nName=Yolvane.Application\nExec=${yv_bus_exec} --automation\n")

set(yv_desktop "${yv_data}/applications/yolvane.desktop")
message(STATUS "Installing: ${yv_desktop}")
file(WRITE "${yv_desktop}"
     "[Desktop Entry]\n"
     "Type=Application\n"
     "Name=Yolvane\n"
     "Exec=${yv_desktop_exec} %f\n"
     "Icon=yolvane\n"
     "MimeType=application/x-yolvane-base;application/x-yolvane-backup;application/x-yolvane-reader;\n"
     "Categories=Office;\n"
     "Terminal=false\n")

# The caches, when the programs are there (desktop-file-utils,
# shared-mime-info).
find_program(yv_update_mime update-mime-database)
if(yv_update_mime)
  # Quiet: it warns about XDG_DATA_DIRS for any folder outside the defaults.
  execute_process(COMMAND "${yv_update_mime}" "${yv_data}/mime" RESULT_VARIABLE yv_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT yv_result EQUAL 0)
    message(WARNING "update-mime-database ${yv_data}/mime failed: ${yv_result}")
  endif()
endif()
find_program(yv_update_desktop update-desktop-database)
if(yv_update_desktop)
  execute_process(COMMAND "${yv_update_desktop}" "${yv_data}/applications" RESULT_VARIABLE yv_result)
  if(NOT yv_result EQUAL 0)
    message(WARNING "update-desktop-database ${yv_data}/applications failed: ${yv_result}")
  endif()
endif()
