# What `cmake --install build --prefix P` puts where, and the Debian package
# that `cmake --build build --target package` makes of the same files:
#   P/bin/tactimo                     the Linux program (--strip drops its
#                                     debugging information)
#   P/share/man/man1/tactimo.1        its manual page
#   P/share/doc/tactimo/README.md     the README
#   P/share/doc/tactimo/examples/tactimo-watch.desktop
#                                     an autostart entry for the watcher
#                                     (tactimo --apply --watch), not enabled
#   P/share/tactimo/TACTIMO.COM       the DOS program
# The package has what Debian asks on top (tools/package-extras.cmake): the
# manual page as tactimo.1.gz, and share/doc/tactimo/copyright and
# changelog.gz from doc/.
include(GNUInstallDirs)

install(TARGETS tactimo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/doc/tactimo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tactimo)
# An example only: copied to ~/.config/autostart it starts the watcher at
# login; where it is installed it starts nothing.
install(FILES ${CMAKE_SOURCE_DIR}/doc/tactimo-watch.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tactimo/examples)
install(FILES ${CMAKE_BINARY_DIR}/TACTIMO.COM DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tactimo)

set(CPACK_PACKAGE_NAME tactimo)
set(CPACK_PACKAGE_VERSION 1.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test and set the keyboard repeat and the mouse sensitivity")
set(CPACK_PACKAGE_DESCRIPTION "A full-screen text-mode utility that sets the keyboard's repeat delay and
speed and the mouse's horizontal and vertical sensitivity, lets you try them
on the spot, and keeps them as the names of two empty files. tactimo --apply
puts them back from a login script. The DOS program, TACTIMO.COM, is included.")
# The project has no mail host: .invalid is the name reserved for one that
# never delivers anywhere.
set(CPACK_PACKAGE_CONTACT "Tactimo developers <tactimo@tactimo.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The program without its debugging information.
set(CPACK_STRIP_FILES ON)
# tactimo_1.0_amd64.deb, and only that, from the package target.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_TACTIMO_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/tools/package-extras.cmake)
# Depends from the shared libraries the program is linked with (ncurses,
# libc; the C++ runtime is linked in), as dpkg-shlibdeps finds them on the machine that builds
# the package. libX11 and libXi (the X server's key repeat and pointer),
# GLib (the desktops' own settings) and libgpm (the console's mouse through
# gpm) are loaded at run time when they are there, so they are only
# recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libx11-6, libxi6, libglib2.0-0, libgpm2")
include(CPack)
