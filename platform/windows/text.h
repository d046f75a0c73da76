// Text between the program's UTF-8 and Windows' UTF-16, and text on the
// standard streams as Windows takes it: UTF-16 to a console, the console's
// code page (the OEM code page when there is no console) to a file or pipe.
#ifndef TACTIMO_WINDOWS_TEXT_H
#define TACTIMO_WINDOWS_TEXT_H

#include <cstdio>
#include <string>

namespace windows {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The bytes of `wide` in code page `codePage`; a character it lacks becomes
// the code page's nearest one or "?".
std::string InCodePage(const std::wstring& wide, unsigned codePage);
// What a Win32 error code means, in UTF-8, without the line end.
std::string ErrorText(unsigned long error);

// Writes UTF-8 text to stdout or stderr; false when it did not all go.
bool WriteStream(std::FILE* stream, const std::string& utf8);

}  // namespace windows

#endif
