// The fatal report's error numbers as one table: each cause, the number the
// program gives for it on every disk, and the words the manual page and
// --help give that number. The tests of each disk make every cause on a real
// folder and look for its number here; the manual's and --help's test checks
// their lists against the same rows.
#ifndef TACTIMO_TESTS_ERROR_TABLE_H
#define TACTIMO_TESTS_ERROR_TABLE_H

#include <string>

namespace harness {

enum class Cause {
    FileGone,              // the delete finds no such file
    DirectoryUnreadable,   // the search cannot read the directory (a disk error on DOS)
    CreateRefused,         // a create fails for any reason but access to a file of that name
    AccessDenied,          // a read-only control file, or a directory where nothing may be deleted
    DirectoryGone,         // the directory was removed while the program ran
};

struct ErrorNumber {
    harness::Cause Cause;
    int Number;
    const char* Words;   // as the manual's list and --help's give them
};

inline const ErrorNumber ErrorNumbers[] = {
    {Cause::FileGone, 53, "the file is gone"},
    {Cause::DirectoryUnreadable, 57, "the directory could not be read"},
    {Cause::CreateRefused, 67, "the file cannot be created"},
    {Cause::AccessDenied, 75, "access denied"},
    {Cause::DirectoryGone, 76, "the directory is not there"},
};

inline int NumberFor(Cause cause) {
    for (const ErrorNumber& row : ErrorNumbers)
        if (row.Cause == cause) return row.Number;
    return -1;
}

// The report's first line: "Error 57 occurred while searching for *.KBS".
inline std::string Report(Cause cause, const std::string& where) {
    return "Error " + std::to_string(NumberFor(cause)) + " occurred while " + where;
}

}  // namespace harness

#endif
