// Start-up code of TACTIMO.COM and the few routines that must be plain
// assembly: the CPU check, the stack and BSS set-up, the call of the
// program's entry, the INT 24h entry, and memset/memcpy for the compiler.
//
// DOS loads the .COM at CS:0100h with CS = DS = ES = SS and SP near FFFEh.
// The compiled code (gcc -m16, i.e. .code16gcc) uses 32-bit registers and
// addresses, so everything from _start to cpu_is_386 must run on an 8086:
// only 8086 instructions and short conditional jumps (a test checks).

        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        // FLAGS bits 12-15 cannot be cleared on an 8086/186 and cannot be set
        // on a 286 in real mode; a 386 lets software change bits 12-14.
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      .Lold_cpu
        mov     %cx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %cx
        popf
        test    $0x7000, %ax
        jnz     cpu_is_386

.Lold_cpu:
        mov     $.Lold_cpu_text, %dx
.Lfail:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4c03, %ax              // exit code 3: the program cannot run here
        int     $0x21

        // A 386 from here on. The stack must lie above the BSS with room to
        // spare; DOS starts SP lower than FFFEh when less than 64K is free.
cpu_is_386:
        cmp     $__stack_floor, %sp
        jb      .Lno_memory
        movzwl  %sp, %esp               // the compiled code addresses the stack through ESP
        cld
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb                       // DOS does not clear memory for us
        calll   ProgramEntry            // never returns

.Lno_memory:
        mov     $.Lno_memory_text, %dx
        jmp     .Lfail

.Lold_cpu_text:
        .ascii  "Tactimo needs a 386 or later processor.\r\n$"
.Lno_memory_text:
        .ascii  "Tactimo needs more free memory.\r\n$"

// The INT 24h entry, installed by the directory search while it runs. DOS
// calls it with its own DS, so the flag is reached through CS (which equals
// the program's DS in a .COM). AL = 0 answers "ignore"; every other register
// is left as DOS passed it.
        .text
        .globl  CriticalErrorInterrupt
CriticalErrorInterrupt:
        sti
        movb    $1, %cs:CriticalErrorFlag
        xor     %al, %al
        iretw

// void* memset(void* dest, int value, size_t count), called by compiled
// code: a 32-bit return address, then the arguments. EBX, ESI, EDI and EBP
// belong to the caller. All offsets are below 64K and ES = DS, so the 16-bit
// string forms do.
        .globl  memset
memset:
        pushl   %edi
        movl    8(%esp), %edi
        movb    12(%esp), %al
        movl    16(%esp), %ecx
        movl    %edi, %edx
        rep stosb
        movl    %edx, %eax
        popl    %edi
        retl

// void* memcpy(void* dest, const void* source, size_t count)
        .globl  memcpy
memcpy:
        pushl   %edi
        pushl   %esi
        movl    12(%esp), %edi
        movl    16(%esp), %esi
        movl    20(%esp), %ecx
        movl    %edi, %eax
        rep movsb
        popl    %esi
        popl    %edi
        retl

        .section .note.GNU-stack, "", @progbits
