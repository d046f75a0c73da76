# The flags of the DOS build (a 386 in real mode, no library underneath), and
# the check that keeps the program compiling with them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE GCC_FREESTANDING_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(DOS_CXX_FLAGS
  -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pie
  -fno-stack-protector -fcf-protection=none -fno-asynchronous-unwind-tables
  -fno-threadsafe-statics -fno-use-cxa-atexit -mpreferred-stack-boundary=2
  -fno-tree-loop-distribute-patterns --param=min-pagesize=0
  # Link-time optimisation shrinks TACTIMO.COM by a quarter; fat objects keep
  # ordinary code beside it for the check below. Without a frame pointer
  # (not the default with -m16) it loses 2% more.
  -flto -ffat-lto-objects -fomit-frame-pointer
  # Only the compiler's own freestanding headers (stdint.h and the like), and
  # no floating point registers: a hosted header or a float fails here.
  -nostdinc -isystem ${GCC_FREESTANDING_INCLUDE} -mgeneral-regs-only
  -Wall -Wextra -Werror)

add_library(tactimo_core_dos OBJECT ${CORE_SOURCES})
target_include_directories(tactimo_core_dos PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(tactimo_core_dos PRIVATE ${DOS_CXX_FLAGS})
set_target_properties(tactimo_core_dos PROPERTIES POSITION_INDEPENDENT_CODE OFF)

# Undefined symbols may only be the platform's functions (and memset/memcpy,
# which the DOS start-up code supplies); no static constructors; and what
# platform.h says the program provides must be there.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/freestanding.ok
  COMMAND ${CMAKE_SOURCE_DIR}/tools/check-freestanding
          ${CMAKE_SOURCE_DIR}/platform/platform.h $<TARGET_OBJECTS:tactimo_core_dos>
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/freestanding.ok
  DEPENDS tactimo_core_dos $<TARGET_OBJECTS:tactimo_core_dos>
          ${CMAKE_SOURCE_DIR}/tools/check-freestanding ${CMAKE_SOURCE_DIR}/platform/platform.h
  COMMAND_EXPAND_LISTS
  COMMENT "Checking that the program is freestanding")
add_custom_target(freestanding_check ALL DEPENDS ${CMAKE_BINARY_DIR}/freestanding.ok)
