# The texts of the Windows zip (install-windows.cmake): the Windows manual
# and the README for someone who has only unzipped it, both written as plain
# text in doc/, given Windows' CR LF line ends.
#   cmake -DSOURCE=... -DMANUAL=... -DREADME=... -P windows-texts.cmake
foreach(pair "tactimo-windows.txt;${MANUAL}" "readme-windows.txt;${README}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  file(READ ${SOURCE}/doc/${from} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endforeach()
