// NOTREADY.COM: a resident DOS program for the tests that makes the current
// drive answer every directory search (INT 21h function 4Eh) as a drive that
// is not ready does: DOS raises INT 24h (AH = 38h: a disk read, with fail,
// retry and ignore allowed; AL = the drive, 2 for C:; DI = 2, drive not
// ready; BP:SI = the block device's header; DS and ES its own segment, not
// the caller's: here this program's 64K, kept resident, so that a handler
// writing through DS writes there) and then completes the call as
// the handler answered: after "ignore" (AL = 0) as a search that read
// nothing (carry, "no more files", 18), after any other answer as failed
// ("fail on INT 24h", 83). Every other call goes to DOS unchanged. DOSBox
// itself raises no INT 24h for any drive it mounts.
        .code16
        .text
        .globl  _start
_start:
        jmp     install

dos_vector:
        .word   0, 0
device_header:                          // a block device: attribute word 0
        .word   0xffff, 0xffff, 0, 0, 0
        .byte   1, 0, 0, 0, 0, 0, 0, 0

entry:
        cmp     $0x4e, %ah
        je      not_ready
        ljmp    *%cs:dos_vector

not_ready:
        sti
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %di
        push    %bp
        push    %ds
        push    %es
        mov     $0x3802, %ax
        mov     $0x0002, %di
        mov     %cs, %bp
        mov     %bp, %ds
        mov     %bp, %es
        mov     $device_header, %si
        int     $0x24
        cmp     $0, %al
        mov     $18, %ax                // no more files
        je      1f
        mov     $83, %ax                // fail on INT 24h
1:      pop     %es
        pop     %ds
        pop     %bp
        pop     %di
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        stc
        lret    $2                      // the caller's flags dropped: carry set

install:
        mov     $0x3521, %ax
        int     $0x21
        mov     %bx, dos_vector
        mov     %es, dos_vector + 2
        mov     $0x2521, %ax
        mov     $entry, %dx
        int     $0x21
        mov     $0x3100, %ax            // resident: the whole 64K segment
        mov     $0x1000, %dx
        int     $0x21
