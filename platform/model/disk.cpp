// The DOS name rules and the directory time stamp that both disks share.
#include <cstring>
#include <ctime>

#include "platform/model/disk.h"

namespace model {

bool IsDosName(const std::string& name) {
    // Split at the first dot, so a second one stays in the extension: "A.B.C" gives "A" and "B.C",
    // which fits in three characters but fails on the dot in the list below.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string::npos && extension.empty()) return false;
    for (unsigned char c : base + extension) {
        // Turning away NUL here also matters to strchr, which would find it as the list's
        // terminator.
        if (c <= ' ' || c >= 0x7F || (c >= 'a' && c <= 'z')) return false;
        if (std::strchr("\"*+,./:;<=>?[\\]|", c)) return false;
    }
    return true;
}

std::string DosUpper(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return upper;
}

void DosEntryForm(const char* name, char form[11]) {
    // No terminator is written, so the form's length must always be given, as the overload below
    // does.
    std::memset(form, ' ', 11);
    const char* dot = std::strchr(name, '.');
    size_t base = dot ? size_t(dot - name) : std::strlen(name);
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < base && i < 8; ++i) form[i] = upper(name[i]);
    for (size_t i = 0; dot && dot[1 + i] != '\0' && i < 3; ++i) form[8 + i] = upper(dot[1 + i]);
}

std::string DosEntryForm(const std::string& name) {
    char form[11];
    DosEntryForm(name.c_str(), form);
    return std::string(form, 11);
}

bool FitsTemplate(const std::string& pattern, const char form[11]) {
    // Reads eleven characters of the pattern unchecked; a shorter one must not be passed.
    for (size_t i = 0; i < 11; ++i)
        if (pattern[i] != '?' && pattern[i] != form[i]) return false;
    return true;
}

std::string HeldKind(const std::string& name) {
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // The comparison is case-sensitive: "D1R10.KBS" gives "KBS", "d1r10.kbs" gives "".
    return extension == "KBS" || extension == "MSS" ? extension : "";
}

void DosDateTime(int64_t unixSeconds, uint16_t& date, uint16_t& time) {
    std::time_t t = std::time_t(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    int year = local.tm_year - 80;
    // The year has seven bits, so years after 2107 are stored as 2107.
    if (year > 127) year = 127;
    date = uint16_t((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    // Five bits hold the seconds in steps of two: 59 is stored as 29 and reads back as 58.
    time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

}  // namespace model
