// The control files. The settings live in the names of two empty files in the
// current directory, D<delay>R<level>.KBS and H<horizontal>V<vertical>.MSS:
// read once at start-up from fixed positions of the name, written once at
// exit by deleting the old file and creating one with the new name.
#include "app/controlfiles.h"

#include "app/settings.h"
#include "app/shell.h"
#include "keyboard/services.h"
#include "mouse/mouse.h"
#include "platform/platform.h"
#include "toolkit/filesearch.h"
#include "toolkit/state.h"

PROGRAM_STATE CountedString SearchPattern;
PROGRAM_STATE CountedString FoundName;
PROGRAM_STATE CountedString KeyboardFileName;
PROGRAM_STATE CountedString MouseFileName;

// The constants, set up at start-up.
PROGRAM_STATE static CountedString KeyboardPattern, MousePattern, KeyboardExtension, MouseExtension;
PROGRAM_STATE static CountedString ZeroPrefix, DelayLetter, RateLetter, HorizontalLetter, VerticalLetter;
PROGRAM_STATE static CountedString KeyboardLineHead, MouseLineHead, AbortMessage;

enum : uint16_t { NameLength = 12, NameCapacity = 16 };
PROGRAM_STATE static char FoundNameChars[NameLength];
PROGRAM_STATE static char KeyboardFileNameChars[NameCapacity];
PROGRAM_STATE static char MouseFileNameChars[NameCapacity];
// The zero-terminated name of the file that the exit sequence deleted, kept
// so that the file can be put back when its successor cannot be created.
PROGRAM_STATE static char DeletedName[NameLength + 1];

enum : uint8_t { AbortExitCode = 1, FatalExitCode = 2 };
enum : int16_t {
    DeviceError = 57,
    FileNotFoundError = 53,
    TooManyFilesError = 67,
    AccessError = 75,
    PathNotFoundError = 76,
};

void SetUpControlFileConstants() {
    KeyboardPattern = Literal("*.KBS");
    MousePattern = Literal("*.MSS");
    KeyboardExtension = Literal(".KBS");
    MouseExtension = Literal(".MSS");
    ZeroPrefix = Literal("000");
    DelayLetter = Literal("D");
    RateLetter = Literal("R");
    HorizontalLetter = Literal("H");
    VerticalLetter = Literal("V");
    KeyboardLineHead = Literal("KBSens: ");
    MouseLineHead = Literal("MSSens: ");
    AbortMessage = Literal("More than one control file found: ");
    FoundName = CountedString{NameLength, FoundNameChars};
    KeyboardFileName = CountedString{0, KeyboardFileNameChars};
    MouseFileName = CountedString{0, MouseFileNameChars};
}

void DiscoverControlFiles() {
    SearchPattern = KeyboardPattern;
    if (FileCount(SearchPattern) > 1) AbortMoreThanOne();
    SearchPattern = MousePattern;
    if (FileCount(SearchPattern) > 1) AbortMoreThanOne();
    if (MousePresent != 0) {
        if (FileCount(MousePattern) == 0) {
            MouseHorizontal = 8;
            MouseVertical = 16;
        } else {
            LoadMouseFile();
        }
    }
    if (FileCount(KeyboardPattern) == 0) {
        KeyboardDelay = 1;
        KeyboardRate = 10;
    } else {
        LoadKeyboardFile();
    }
}

void GetFirstMatch() {
    for (uint16_t i = 0; i < NameLength; ++i) FoundNameChars[i] = ' ';
    FoundName = CountedString{NameLength, FoundNameChars};
    ReadFileNames(SearchPattern, &FoundName, 1);
}

void LoadKeyboardFile() {
    SearchPattern = KeyboardPattern;
    GetFirstMatch();
    KeyboardDelay = StrToInt(MidView(FoundName, 2, 1));
    KeyboardRate = StrToInt(MidView(FoundName, 4, 2));
    SetTypematic(KeyboardDelay, KeyboardRate);
}

void LoadMouseFile() {
    SearchPattern = MousePattern;
    GetFirstMatch();
    MouseHorizontal = StrToInt(MidView(FoundName, 2, 3));
    MouseVertical = StrToInt(MidView(FoundName, 6, 3));
    MouseSetMickeys(MouseHorizontal, MouseVertical);
}

// Copies a name into a zero-terminated buffer of NameLength + 1 bytes,
// without its trailing blanks.
static void ZeroTerminatedName(const CountedString& name, char* target) {
    uint16_t length = name.Length < uint16_t(NameLength) ? name.Length : uint16_t(NameLength);
    while (length > 0 && name.Chars[length - 1] == ' ') --length;
    for (uint16_t i = 0; i < length; ++i) target[i] = name.Chars[i];
    target[length] = 0;
}

static CountedString ZeroTerminatedView(const char* name) {
    uint16_t length = 0;
    while (name[length] != 0) ++length;
    return CountedString{length, const_cast<char*>(name)};
}

// The fatal error report: the error number and where it happened; a wait for
// a key only when someone at the console can press one.
[[noreturn]] static void FatalError(int16_t number, const CountedString& action, const CountedString& name) {
    PrintText(Literal("Error "));
    PrintText(IntToStr(number));
    PrintText(Literal(" occurred "));
    PrintText(action);
    PrintLine(name);
    if (DosHandleIsConsole(0) && DosHandleIsConsole(1)) {
        PrintLine(Literal("Hit any key to return to system"));
        GetKey();
    }
    EndProgram(FatalExitCode);
}

// A search at exit that the directory did not answer may have missed the old
// file: nothing may be deleted or created after it.
static void StopIfTheSearchFailed() {
    if (Search.Failure == 0) return;
    int16_t number = Search.Failure == DosPathNotFound ? PathNotFoundError
                     : Search.Failure == DosAccessDenied ? AccessError
                                                         : DeviceError;
    FatalError(number, Literal("while searching for "), SearchPattern);
}

void RemoveOldControlFile() {
    DeletedName[0] = 0;
    int16_t count = FileCount(SearchPattern);
    StopIfTheSearchFailed();
    if (count == 0) return;
    if (count > 1) AbortMoreThanOne();
    GetFirstMatch();
    StopIfTheSearchFailed();
    char name[NameLength + 1];
    ZeroTerminatedName(FoundName, name);
    DosResult result = DosDelete(name);
    if (result.Carry)
        FatalError(result.Ax == DosAccessDenied ? AccessError : FileNotFoundError, Literal("while deleting "),
                   ZeroTerminatedView(name));
    uint16_t i = 0;
    for (; name[i] != 0; ++i) DeletedName[i] = name[i];
    DeletedName[i] = 0;
}

// Creates the new control file, empty, and prints its line. When the create
// fails the deleted file is put back under its old name first, so a failed
// save never loses the settings that were on disk.
static void CreateControlFile(const CountedString& fileName, const CountedString& lineHead) {
    char name[NameCapacity + 1];
    uint16_t length = fileName.Length < uint16_t(NameCapacity) ? fileName.Length : uint16_t(NameCapacity);
    for (uint16_t i = 0; i < length; ++i) name[i] = fileName.Chars[i];
    name[length] = 0;
    DosResult result = DosCreate(name, 0);
    if (!result.Carry) {
        DosClose(result.Ax);
        PrintText(lineHead);
        PrintLine(fileName);
        return;
    }
    // DOS answers "access denied" both for a full directory and for a
    // read-only file of that name; only the second is an access error.
    int16_t number = TooManyFilesError;
    if (result.Ax == DosAccessDenied && FileCount(ZeroTerminatedView(name)) > 0) number = AccessError;
    if (DeletedName[0] != 0) {
        DosResult restored = DosCreate(DeletedName, 0);
        if (!restored.Carry) DosClose(restored.Ax);
    }
    FatalError(number, Literal("while creating "), ZeroTerminatedView(name));
}

// A number as the rightmost `width` characters of "000" and its decimal text.
static void AppendField(CountedString& name, int16_t value, int16_t width) {
    char digits[10];
    CountedString padded{0, digits};
    AppendString(padded, sizeof digits, ZeroPrefix);
    AppendString(padded, sizeof digits, IntToStr(value));
    AppendString(name, NameCapacity, RightView(padded, width));
}

void SaveKeyboardFile() {
    SearchPattern = KeyboardPattern;
    RemoveOldControlFile();
    KeyboardFileName.Length = 0;
    AppendString(KeyboardFileName, NameCapacity, DelayLetter);
    AppendString(KeyboardFileName, NameCapacity, IntToStr(KeyboardDelay));
    AppendString(KeyboardFileName, NameCapacity, RateLetter);
    AppendField(KeyboardFileName, KeyboardRate, 2);
    AppendString(KeyboardFileName, NameCapacity, KeyboardExtension);
    CreateControlFile(KeyboardFileName, KeyboardLineHead);
}

void SaveMouseFile() {
    // Without a mouse this run never read the mouse control file, so the one
    // on disk keeps the values it holds.
    if (MousePresent == 0) return;
    SearchPattern = MousePattern;
    RemoveOldControlFile();
    MouseFileName.Length = 0;
    AppendString(MouseFileName, NameCapacity, HorizontalLetter);
    AppendField(MouseFileName, MouseHorizontal, 3);
    AppendString(MouseFileName, NameCapacity, VerticalLetter);
    AppendField(MouseFileName, MouseVertical, 3);
    AppendString(MouseFileName, NameCapacity, MouseExtension);
    CreateControlFile(MouseFileName, MouseLineHead);
}

void AbortMoreThanOne() {
    PrintText(AbortMessage);
    PrintLine(SearchPattern);
    EndProgram(AbortExitCode);
}
