// The platform seam, both ways. First every DOS, BIOS, mouse-driver and
// hardware operation the program uses, one function each: the program (app/,
// keyboard/, mouse/, toolkit/) reaches the machine only through these, and
// two backends fill them, platform/dos (the real interrupts, ports and far
// memory of a PC) and platform/model (a software PC for the tests and the
// Linux program). Then the few things the program provides, the only places
// where a backend calls into the program.
//
// Map:  far memory - ports and interrupt flag - keyboard BIOS (INT 16h) -
//       video BIOS (INT 10h) - mouse driver (INT 33h) - DOS (INT 21h) -
//       the critical-error entry (INT 24h) - what the program provides (its
//       entry, the critical-error flag and handler).
//
// Register values go in and out as the PC defines them; DOS calls answer with
// the carry flag and AX.
#ifndef TACTIMO_PLATFORM_H
#define TACTIMO_PLATFORM_H

#include <stdint.h>

// Far memory: a byte or a word at segment:offset (the interrupt vector table,
// the BIOS data area at 0040h, text screen memory at B000h and B800h).
uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);

// I/O ports and the maskable-interrupt flag (CLI / STI).
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
void DisableInterrupts();
void EnableInterrupts();

// Keyboard BIOS, INT 16h.
// Function 01h: true (zero flag clear) when a keystroke is waiting; it stays
// in the buffer.
bool BiosKeyWaiting();
// Function 00h: waits for a keystroke and removes it; AH = scan code (high
// byte), AL = character code (low byte).
uint16_t BiosReadKey();
// Function 03h, subfunction 05h: BH = delay code, BL = rate code.
void BiosSetTypematic(uint8_t delayCode, uint8_t rateCode);

// Video BIOS, INT 10h.
// Function 0Fh: AL = current mode, AH = character columns.
void BiosGetVideoMode(uint8_t& mode, uint8_t& columns);
// AX = 1A00h: AL comes back 1Ah when supported (00h otherwise), BL = active
// display code.
void BiosDisplayCombination(uint8_t& al, uint8_t& bl);
// AH = 12h, BL = 10h: BL stays 10h when no EGA-class BIOS answers; otherwise
// BH = 0 colour / 1 monochrome, CL = switch settings.
void BiosEgaInformation(uint8_t& bh, uint8_t& bl, uint8_t& cl);
// AX = 1003h: BL = 0 background intensity, 1 blinking.
void BiosSetBlinkIntensity(uint8_t bl);
// The whole screen to blanks in attribute 07h, output cursor at the top left
// (INT 10h function 06h with AL = 0, then function 02h).
void BiosClearScreen();
// Function 03h (CH, CL = start and end line) and function 01h. A start line
// with bit 5 set hides the cursor.
uint16_t BiosGetCursorShape();
void BiosSetCursorShape(uint16_t shape);

// Mouse driver, INT 33h: one software interrupt with AX, BX, CX, DX in and out.
void MouseInterrupt(uint16_t& ax, uint16_t& bx, uint16_t& cx, uint16_t& dx);

// DOS, INT 21h. Each call answers with the carry flag and AX.
struct DosResult {
    bool Carry;    // set: the call failed and Ax holds the DOS error code
    uint16_t Ax;
};
enum : uint16_t {
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosAccessDenied = 5,
    DosNoMoreFiles = 18,
};
// Function 1Ah: DS:DX = disk transfer area (the 43-byte search record).
DosResult DosSetDiskTransferArea(uint8_t* area);
// Functions 4Eh and 4Fh: CX = attribute mask, DS:DX = zero-terminated pattern.
DosResult DosFindFirst(const char* pattern, uint16_t attributes);
DosResult DosFindNext();
// Functions 35h and 25h: AL = vector number; ES:BX and DS:DX the far address.
DosResult DosGetVector(uint8_t vector, uint16_t& segment, uint16_t& offset);
DosResult DosSetVector(uint8_t vector, uint16_t segment, uint16_t offset);
// Function 41h (DS:DX = zero-terminated name), 3Ch (CX = attributes; AX =
// handle on success), 3Eh (BX = handle).
DosResult DosDelete(const char* name);
DosResult DosCreate(const char* name, uint16_t attributes);
DosResult DosClose(uint16_t handle);
// Function 40h: BX = handle, CX = count, DS:DX = bytes.
DosResult DosWrite(uint16_t handle, const char* bytes, uint16_t count);
// Function 4400h: true when the handle is the console device (bit 7 device,
// and bit 0 for standard input or bit 1 for standard output).
bool DosHandleIsConsole(uint16_t handle);
// Function 4Ch: ends the program with the exit code. Never returns.
[[noreturn]] void DosExit(uint8_t code);

// The far address of the platform's INT 24h entry. The entry records a
// critical error by setting CriticalErrorFlag (below) and answers "ignore"
// (AL = 0).
void CriticalErrorEntry(uint16_t& segment, uint16_t& offset);

// ---- What the program provides to the platform -----------------------------
// Defined by the program; a backend uses nothing else of it. C linkage, since
// the DOS start-up code and INT 24h entry reach these from assembly. The
// program's variables are zero whenever an entry starts: the platform clears
// their section (PROGRAM_STATE, toolkit/state.h) first.
extern "C" {

// The program's entries. Each ends the program through DosExit and never
// returns. ProgramEntry: the start-up sequence, then the main menu (the one
// the DOS start-up code calls). ApplyEntry, for the Linux program's --apply:
// only the control-file part of start-up (the constants, the mouse reset,
// DiscoverControlFiles), then the end with exit code 0; it touches neither
// the screen nor the keys.
[[noreturn]] void ProgramEntry();
[[noreturn]] void ApplyEntry();

// Set to 1 by the INT 24h entry during a failing DOS call; the directory
// search sees and clears it.
extern volatile uint8_t CriticalErrorFlag;

}

// What the INT 24h entry does, for a backend whose entry is not assembly (the
// model's DOS calls it during the failing call): sets CriticalErrorFlag and
// answers "ignore" (0).
uint8_t CriticalErrorHandler();

#endif
