// Text conversions and the standard streams (see text.h).
#include "platform/windows/text.h"

#include <windows.h>

#include <io.h>

namespace windows {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    return InCodePage(wide, CP_UTF8);
}

std::string InCodePage(const std::wstring& wide, unsigned codePage) {
    if (wide.empty()) return {};
    int length = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::string ErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(text, length) : L"";
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.' ||
                                message.back() == L' '))
        message.pop_back();
    if (message.empty()) return "error " + std::to_string(error);
    return Utf8(message);
}

bool WriteStream(std::FILE* stream, const std::string& utf8) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // A console takes UTF-16 whatever its code page; what the stream
        // holds goes first.
        std::fflush(stream);
        std::wstring wide = Wide(utf8);
        for (size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (!WriteConsoleW(handle, wide.data() + done, DWORD(wide.size() - done), &written, nullptr) ||
                written == 0)
                return false;
            done += written;
        }
        return true;
    }
    // A file or a pipe: the code page a console shows it in, as the DOS
    // program's bytes are; the stream's text mode ends lines in CR LF.
    unsigned codePage = GetConsoleOutputCP();
    if (codePage == 0) codePage = GetOEMCP();
    std::string bytes = InCodePage(Wide(utf8), codePage);
    return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace windows
