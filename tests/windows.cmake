# tactimo.exe's tests, built with the cross compiler and run under Wine
# (tools/wine is ctest's emulator): the unit and scenario tests that concern
# the model, the program, the host program and the Windows front end (the
# Linux front end's stay in the Linux build), and the end-to-end runs of
# tactimo.exe through a driver of its own (e2e/windows/).
add_executable(tactimo_driver e2e/windows/driver.cpp)
target_compile_options(tactimo_driver PRIVATE -Wall -Wextra)
# NtQueryInformationProcess, for a process's console flags.
target_link_libraries(tactimo_driver PRIVATE ntdll)

# GoogleTest from the sources Debian's libgtest-dev ships.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The model's, the program's and the host program's tests, as on Linux; the
# ones that take the Linux front end or a POSIX directory stay there.
set(shared_tests apply cp437 fault_sweep filesearch foundation help keyboard_screen model mouse_screen mouse
  pointer_scale text typematic)
list(TRANSFORM shared_tests APPEND _test.cpp)
file(GLOB windows_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*.cpp)
add_executable(tactimo_tests ${shared_tests} harness/scenario.cpp ${windows_tests})
target_include_directories(tactimo_tests PRIVATE ${CMAKE_SOURCE_DIR})
# Wine finds the source folder under drive Z:, the Unix root.
target_compile_definitions(tactimo_tests PRIVATE TACTIMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(tactimo_tests PRIVATE tactimo_host tactimo_windows tactimo_model tactimo_pc tactimo_core
  gtest gtest_main gmock)

# Every test under Wine needs the prefix, made once per run and its server
# ended at the end.
set(wine_folder ${CMAKE_BINARY_DIR}/wine)
add_test(NAME windows.prefix COMMAND ${CMAKE_SOURCE_DIR}/tools/wine --make-prefix)
add_test(NAME windows.prefix.end COMMAND ${CMAKE_SOURCE_DIR}/tools/wine --end)
set_tests_properties(windows.prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 240)
set_tests_properties(windows.prefix.end PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

# A folder with a Unix link to a folder in it, for FolderDiskLinks.
set(links ${CMAKE_CURRENT_BINARY_DIR}/links)
add_test(NAME windows.links COMMAND sh -c "rm -rf '${links}' && mkdir -p '${links}/served' '${links}/target' && : > '${links}/target/KEEP.KBS' && ln -s ../target '${links}/served/LINK.KBS'")
set_tests_properties(windows.links PROPERTIES FIXTURES_SETUP links)
# A folder with a control file beside a pipe, a socket, a character and a
# block device (more pipes where mknod needs root), for FolderDiskSpecials.
set(specials ${CMAKE_CURRENT_BINARY_DIR}/specials)
add_test(NAME windows.specials COMMAND sh -c "rm -rf '${specials}' && mkdir -p '${specials}' && cd '${specials}' && : > D1R10.KBS && mkfifo D1R11.KBS && python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"D1R12.KBS\")' && { mknod D1R13.KBS c 1 3 2>/dev/null || mkfifo D1R13.KBS; } && \
{ mknod D1R14.KBS b 7 201 2>/dev/null || mkfifo D1R14.KBS; }")
set_tests_properties(windows.specials PROPERTIES FIXTURES_SETUP links)
add_test(NAME windows.unit COMMAND tactimo_tests)
set_tests_properties(windows.unit PROPERTIES FIXTURES_REQUIRED "wine;links" ENVIRONMENT
  "TACTIMO_WINE=${wine_folder};TACTIMO_LINKS=${links}/served;TACTIMO_SPECIALS=${specials}")

set(dir ${CMAKE_CURRENT_SOURCE_DIR}/e2e/windows)
file(GLOB steps CONFIGURE_DEPENDS ${dir}/*.steps)
foreach(step IN LISTS steps)
  get_filename_component(name ${step} NAME_WE)
  add_test(NAME e2e.windows.${name}
    COMMAND sh ${dir}/run.sh $<TARGET_FILE:tactimo_driver> $<TARGET_FILE:tactimo> ${step})
endforeach()

get_property(windows_tests_all DIRECTORY PROPERTY TESTS)
list(REMOVE_ITEM windows_tests_all windows.prefix windows.prefix.end windows.links windows.specials windows.unit)
set_tests_properties(${windows_tests_all} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
# One at a time: a setting sent to every window (SPIF_SENDCHANGE) waits on
# every program of the prefix, and a run reads back what it set.
set_tests_properties(${windows_tests_all} windows.unit PROPERTIES RESOURCE_LOCK wine_settings)
set_tests_properties(windows.prefix windows.prefix.end ${windows_tests_all} PROPERTIES
  ENVIRONMENT TACTIMO_WINE=${wine_folder})

# The zip cpack makes, read back: the program and the Windows texts.
add_test(NAME windows.zip COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/zip.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND}
  ${CMAKE_COMMAND})

# The command line, as on Linux; its --help against the Linux program's
# where tools/test has built it beside (build/tactimo).
add_test(NAME e2e.windows.options COMMAND sh ${dir}/options.sh $<TARGET_FILE:tactimo> ${CMAKE_SOURCE_DIR}/build/tactimo)
set_tests_properties(e2e.windows.options PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 120
  RESOURCE_LOCK wine_settings ENVIRONMENT TACTIMO_WINE=${wine_folder})
