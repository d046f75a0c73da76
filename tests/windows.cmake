# tactimo.exe's tests, built with the cross compiler and run under Wine
# (tools/wine is ctest's emulator): the unit and scenario tests that concern
# the model, the program, the host program and the Windows front end (the
# Linux front end's stay in the Linux build), and the end-to-end runs of
# tactimo.exe through a driver of its own (e2e/windows/).
add_executable(tactimo_driver e2e/windows/driver.cpp)
target_compile_options(tactimo_driver PRIVATE -Wall -Wextra)
