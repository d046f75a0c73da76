/* Link map of TACTIMO.COM: one segment, code and data from 0100h (after the
   PSP), the BSS last and not in the file, the stack at the top where DOS
   puts it. The start-up code clears the BSS, program-wide state included. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* Room kept between the end of the BSS and the lowest the stack may reach. */
STACK_SIZE = 0x1000;

SECTIONS
{
    . = 0x100;
    .text : {
        *(.startup)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        *(tactimo_state)
        __bss_end = .;
    }
    __stack_floor = __bss_end + STACK_SIZE;
    ASSERT(__stack_floor <= 0xFFF0, "TACTIMO.COM and its stack no longer fit in one 64K segment")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) *(.init_array*) *(.ctors*) }
}
