# The texts of the Windows zip (install-windows.cmake): the manual page
# rendered as plain text, and the README from "## Tactimo on Windows" to the
# next section, both with CR LF line ends.
#   cmake -DGROFF=... -DSOURCE=... -DMANUAL=... -DREADME=... -P windows-texts.cmake
execute_process(COMMAND ${GROFF} -man -t -Tutf8 -P-cbou ${SOURCE}/doc/tactimo.1
  OUTPUT_VARIABLE page RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "groff could not render doc/tactimo.1")
endif()
string(REPLACE "\n" "\r\n" page "${page}")
file(WRITE ${MANUAL} "${page}")

file(READ ${SOURCE}/README.md readme)
string(FIND "${readme}" "## Tactimo on Windows" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no section \"## Tactimo on Windows\"")
endif()
string(SUBSTRING "${readme}" ${start} -1 part)
string(FIND "${part}" "\n## " end)
string(SUBSTRING "${part}" 0 ${end} part)
string(REPLACE "\n" "\r\n" part "${part}\n")
file(WRITE ${README} "${part}")
