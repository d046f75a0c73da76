// The platform seam on a real PC under DOS: each function is the interrupt,
// port access or far-memory access itself, in a few lines of inline assembly.
//
// The compiled code assumes DS = ES = SS = the program's segment and uses
// 32-bit offsets below 64K. Far memory is reached through FS, which nothing
// else uses; DS and ES change only inside an asm statement that puts them
// back. Services that may clobber BP (some video BIOSes do in function 06h)
// run with BP saved around the interrupt.
//
// Map:  far memory - ports, interrupt flag - INT 16h - INT 10h - INT 33h -
//       INT 21h - the INT 24h entry.
#include "platform/platform.h"

// ---- Far memory ------------------------------------------------------------

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
    return value;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value) : "r"(segment), "r"(uint32_t(offset)) : "memory");
    return value;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)"
                 : : "r"(segment), "r"(uint32_t(offset)), "q"(value) : "memory");
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
                 : : "r"(segment), "r"(uint32_t(offset)), "r"(value) : "memory");
}

// ---- Ports and the interrupt flag ------------------------------------------

uint8_t PortIn(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %0" : "=a"(value) : "d"(port));
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %w1" : : "a"(value), "d"(port));
}

void DisableInterrupts() { asm volatile("cli" : : : "memory"); }
void EnableInterrupts() { asm volatile("sti" : : : "memory"); }

// ---- Keyboard BIOS, INT 16h ------------------------------------------------
// These calls and those of the video BIOS read and write none of the
// program's memory, so the compiler may keep values in registers across them.

bool BiosKeyWaiting() {
    bool waiting;
    uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "=@ccnz"(waiting), "+a"(ax));
    return waiting;
}

uint16_t BiosReadKey() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax));
    return ax;
}

void BiosSetTypematic(uint8_t delayCode, uint8_t rateCode) {
    uint16_t ax = 0x0305;
    uint16_t bx = uint16_t(delayCode << 8 | rateCode);
    asm volatile("int $0x16" : "+a"(ax), "+b"(bx));
}

// ---- Video BIOS, INT 10h ---------------------------------------------------

// Each call loads only the registers its function reads and takes every
// general register as changed: BIOSes differ in what they keep. BP is saved
// around the interrupt (the original PC's scroll loses it).
#define VIDEO_INTERRUPT "pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"

void BiosGetVideoMode(uint8_t& mode, uint8_t& columns) {
    uint16_t ax = 0x0f00;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi");
    mode = uint8_t(ax);
    columns = uint8_t(ax >> 8);
}

void BiosDisplayCombination(uint8_t& al, uint8_t& bl) {
    uint16_t ax = 0x1a00, bx;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "=b"(bx) : : "ecx", "edx", "esi", "edi");
    al = uint8_t(ax);
    bl = uint8_t(bx);
}

void BiosEgaInformation(uint8_t& bh, uint8_t& bl, uint8_t& cl) {
    uint16_t ax = 0x1200, bx = 0x0010, cx;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "+b"(bx), "=c"(cx) : : "edx", "esi", "edi");
    bh = uint8_t(bx >> 8);
    bl = uint8_t(bx);
    cl = uint8_t(cx);
}

void BiosSetBlinkIntensity(uint8_t bl) {
    uint16_t ax = 0x1003, bx = bl;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "+b"(bx) : : "ecx", "edx", "esi", "edi");
}

void BiosClearScreen() {
    uint16_t ax = 0x0600, bx = 0x0700, cx = 0, dx = 0x184f;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "esi", "edi");
    // Then the cursor to row 0, column 0 of the active page (BH from 0Fh).
    ax = 0x0f00;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "=b"(bx) : : "ecx", "edx", "esi", "edi");
    ax = 0x0200;
    dx = 0;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "+b"(bx), "+d"(dx) : : "ecx", "esi", "edi");
}

uint16_t BiosGetCursorShape() {
    uint16_t ax = 0x0300, bx = 0, cx;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "+b"(bx), "=c"(cx) : : "edx", "esi", "edi");
    return cx;
}

void BiosSetCursorShape(uint16_t shape) {
    uint16_t ax = 0x0100, cx = shape;
    asm volatile(VIDEO_INTERRUPT : "+a"(ax), "+c"(cx) : : "ebx", "edx", "esi", "edi");
}

// ---- Mouse driver, INT 33h -------------------------------------------------

void MouseInterrupt(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx) {
    asm volatile("pushl %%ebp\n\tint $0x33\n\tpopl %%ebp"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "esi", "edi", "memory");
}

// ---- DOS, INT 21h ----------------------------------------------------------

// INT 21h with AX and the registers the function reads; the carry flag and
// AX come back. DX carries a near pointer into the program's segment where
// the function wants DS:DX. DOS keeps every register it does not answer in.
#define DOS_INTERRUPT "clc\n\tint $0x21"

static uint16_t Near(const void* pointer) { return uint16_t(uintptr_t(pointer)); }

DosResult DosSetDiskTransferArea(uint8_t* area) {
    bool carry;
    uint16_t ax = 0x1a00;
    asm volatile(DOS_INTERRUPT : "=@ccc"(carry), "+a"(ax) : "d"(Near(area)) : "memory");
    return DosResult{carry, ax};
}

// Functions with CX and DS:DX in: find first, create.
static DosResult DosNamed(uint16_t ax, uint16_t cx, const char* name) {
    bool carry;
    asm volatile(DOS_INTERRUPT : "=@ccc"(carry), "+a"(ax) : "c"(cx), "d"(Near(name)) : "memory");
    return DosResult{carry, ax};
}

DosResult DosFindFirst(const char* pattern, uint16_t attributes) { return DosNamed(0x4e00, attributes, pattern); }

DosResult DosFindNext() {
    bool carry;
    uint16_t ax = 0x4f00;
    asm volatile(DOS_INTERRUPT : "=@ccc"(carry), "+a"(ax) : : "memory");
    return DosResult{carry, ax};
}

DosResult DosGetVector(uint8_t vector, uint16_t& segment, uint16_t& offset) {
    // The vector comes back in ES:BX; ES is the program's own again at once.
    uint16_t ax = uint16_t(0x3500 | vector), bx, es;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%cx\n\tpopw %%es"
                 : "+a"(ax), "=b"(bx), "=c"(es) : : "memory");
    segment = es;
    offset = bx;
    return DosResult{false, ax};
}

DosResult DosSetVector(uint8_t vector, uint16_t segment, uint16_t offset) {
    // The new vector goes in DS:DX; DS is put back before anything else runs.
    uint16_t ax = uint16_t(0x2500 | vector);
    asm volatile("pushw %%ds\n\tmovw %%cx, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "+a"(ax) : "c"(segment), "d"(offset) : "memory");
    return DosResult{false, ax};
}

DosResult DosDelete(const char* name) {
    bool carry;
    uint16_t ax = 0x4100;
    asm volatile(DOS_INTERRUPT : "=@ccc"(carry), "+a"(ax) : "d"(Near(name)) : "memory");
    return DosResult{carry, ax};
}

DosResult DosCreate(const char* name, uint16_t attributes) { return DosNamed(0x3c00, attributes, name); }

DosResult DosClose(uint16_t handle) {
    bool carry;
    uint16_t ax = 0x3e00;
    asm volatile(DOS_INTERRUPT : "=@ccc"(carry), "+a"(ax) : "b"(handle) : "memory");
    return DosResult{carry, ax};
}

DosResult DosWrite(uint16_t handle, const char* bytes, uint16_t count) {
    bool carry;
    uint16_t ax = 0x4000;
    asm volatile(DOS_INTERRUPT
                 : "=@ccc"(carry), "+a"(ax) : "b"(handle), "c"(count), "d"(Near(bytes)) : "memory");
    return DosResult{carry, ax};
}

bool DosHandleIsConsole(uint16_t handle) {
    bool carry;
    uint16_t ax = 0x4400, dx = 0;
    asm volatile(DOS_INTERRUPT : "=@ccc"(carry), "+a"(ax), "+d"(dx) : "b"(handle) : "memory");
    uint16_t console = handle == 0 ? 0x81 : 0x82;
    return !carry && (dx & console) == console;
}

[[noreturn]] void DosExit(uint8_t code) {
    asm volatile("int $0x21" : : "a"(uint16_t(0x4c00 | code)) : "memory");
    __builtin_unreachable();
}

// ---- The INT 24h entry (start.S) -------------------------------------------

extern "C" void CriticalErrorInterrupt();

void CriticalErrorEntry(uint16_t& segment, uint16_t& offset) {
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    segment = cs;
    offset = Near(reinterpret_cast<const void*>(&CriticalErrorInterrupt));
}
