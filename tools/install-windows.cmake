# The Windows program's zip, from `cpack -G ZIP` in build-windows:
#   tactimo-1.0-windows-x64/tactimo.exe          the program
#   tactimo-1.0-windows-x64/TACTIMO.TXT          the Windows manual (doc/tactimo-windows.txt)
#   tactimo-1.0-windows-x64/README-WINDOWS.TXT   the README for the zip (doc/readme-windows.txt)
# Both texts in UTF-8 with Windows' line ends.
set(manual ${CMAKE_BINARY_DIR}/TACTIMO.TXT)
set(readme ${CMAKE_BINARY_DIR}/README-WINDOWS.TXT)
add_custom_command(OUTPUT ${manual} ${readme}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DMANUAL=${manual} -DREADME=${readme}
    -P ${CMAKE_SOURCE_DIR}/tools/windows-texts.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/doc/tactimo-windows.txt ${CMAKE_SOURCE_DIR}/doc/readme-windows.txt
    ${CMAKE_SOURCE_DIR}/tools/windows-texts.cmake
  COMMENT "The Windows manual and README with Windows' line ends")
add_custom_target(windows_texts ALL DEPENDS ${manual} ${readme})

install(TARGETS tactimo RUNTIME DESTINATION .)
install(FILES ${manual} ${readme} DESTINATION .)

set(CPACK_PACKAGE_NAME tactimo)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_PACKAGE_FILE_NAME tactimo-1.0-windows-x64)
set(CPACK_GENERATOR ZIP)
include(CPack)
