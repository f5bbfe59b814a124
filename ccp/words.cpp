// Command words, path arguments and name fields.
#include "ccp/words.h"

#include <algorithm>
#include <cstring>

#include "host/drives.h"
#include "machine/cpu.h"

namespace orvell {

namespace {

// Turns words of a command line into paths and Fcb name fields. ParsePathArgument splits a word
// into a directory part, whose length is dirEnd, and a last component; the helpers after it check,
// default or rejoin the two, and CompletePath writes a name at dirEnd. FormatNameField and FillFcb
// take a separate way that asks the host nothing about directories. The parsers move the caller's
// scan pointer, so arguments are read in the order they are typed.
constexpr uint16_t PathNotFound = 3;
constexpr uint16_t InvalidDrive = 15;
constexpr uint16_t SyntaxError = 1003;
constexpr size_t MaxDirectoryPart = 63;   // after the drive prefix and the root backslash

}  // namespace

DriveCheck CheckDrivePrefix(const char* scan) {
    // A one-letter word such as "b" stops here with drive 0 and no error.
    if (WordLength(scan, WordDelimiters) < 2 || scan[1] != ':') return {};
    int drive = host::DriveCode(scan[0]);
    // The range is tested before the shift, since code 0 would give a negative shift count. Drive
    // C has code 3 and tests bit 2, mask 4.
    if (drive < 1 || drive > 26 || !(TheCommandProcessor().driveMap & (uint32_t{1} << (drive - 1)))) {
        return {0, InvalidDrive};
    }
    return {static_cast<uint16_t>(drive), 0};
}

// Works on the copy p and moves scan only on success. With a directory "b:\dir", the word
// "b:\dir\foo.txt" gives Path "b:\dir\", dirEnd 7 and Name "foo.txt"; "b:\dir" alone gives Path
// "b:\dir", dirEnd 6 and an empty Name.
uint16_t ParsePathArgument(const char*& scan, PathArgument& arg) {
    DriveCheck check = CheckDrivePrefix(scan);
    if (check.error != 0) return check.error;

    const char* p = scan;
    size_t length = 0;
    arg.path[0] = '\0';
    arg.name[0] = '\0';
    arg.dirEnd = 0;
    // Appends one character to Path; false when Path (80 bytes) is full.
    auto put = [&](char c) {
        if (length + 1 >= PathSize) return false;
        arg.path[length++] = c;
        arg.path[length] = '\0';
        return true;
    };

    if (check.drive != 0) {
        put(p[0]);
        put(p[1]);
        p += 2;
    }
    if (*p == '\\') put(*p++);
    const size_t areaStart = length;

    // Walk the components while each one names a directory.
    size_t componentStart = length;
    // Remembers where the current component starts in the input, so that the last one can be read
    // again as the name.
    const char* componentScan = p;
    for (;;) {
        if (*p == '\\' && !put(*p++)) return PathNotFound;
        componentStart = length;
        componentScan = p;
        while (!IsDelimiter(*p, PathDelimiters)) {
            if (!put(*p++)) return PathNotFound;
        }
        // Nothing follows the last directory or backslash: the name stays empty.
        if (length == componentStart) break;
        if (host::IsDirectory(arg.path)) continue;
        if (*p == '\\') return PathNotFound;   // the path runs through something that is not a directory
        break;
    }

    // The last component becomes the name.
    arg.path[componentStart] = '\0';
    // Cuts off the component that is no directory; it was put into Path only for the host to test.
    arg.dirEnd = componentStart;
    p = componentScan;
    if (componentStart - areaStart > MaxDirectoryPart) return PathNotFound;

    size_t nameLength = WordLength(p, PathDelimiters);
    if (nameLength >= NameSize) return PathNotFound;
    std::memcpy(arg.name, p, nameLength);
    arg.name[nameLength] = '\0';
    arg.wordEnd = p + nameLength;
    scan = SkipDelimiters(arg.wordEnd, WordDelimiters);
    return 0;
}

// Expects arg as ParsePathArgument left it, with dirEnd at the end of Path. dirEnd moves past the
// added backslash, so that CompletePath puts names behind it: "b:\dir" becomes "b:\dir\", while
// "b:" stays as it is.
uint16_t DefaultToAllFiles(PathArgument& arg) {
    if (arg.name[0] != '\0') return 0;
    size_t length = std::strlen(arg.path);
    if (length != 0 && arg.path[length - 1] != ':' && arg.path[length - 1] != '\\') {
        // Path ends with a directory's name: every file inside it.
        if (arg.dirEnd + 1 >= PathSize) return PathNotFound;
        arg.path[arg.dirEnd++] = '\\';
        arg.path[arg.dirEnd] = '\0';
    }
    std::strcpy(arg.name, "*.*");
    return 0;
}

uint16_t RequireName(const PathArgument& arg) {
    if (arg.name[0] != '\0') return 0;
    size_t length = std::strlen(arg.path);
    if (length == 0 || arg.path[length - 1] == ':') return SyntaxError;
    return 0;
}

uint16_t CompletePath(PathArgument& arg, const char* name) {
    // The inner min keeps the unsigned subtraction from wrapping when dirEnd is beyond PathSize.
    // With 80 bytes and dirEnd 7, 73 remain, enough for 72 characters and the NUL.
    size_t room = std::min(PathSize - std::min(arg.dirEnd, PathSize), NameSize);
    size_t needed = std::strlen(name) + 1;
    if (needed > room) return PathNotFound;
    std::memcpy(arg.path + arg.dirEnd, name, needed);
    return 0;
}

uint16_t CompleteWithOwnName(PathArgument& arg) {
    char name[NameSize];
    std::memcpy(name, arg.name, NameSize);
    return CompletePath(arg, name);
}

// A directory passes as well: its empty Name leaves Path as the directory part alone.
uint16_t ParseSingleFile(const char*& scan, PathArgument& file) {
    if (uint16_t error = ParsePathArgument(scan, file)) return error;
    if (*scan != '\0') return SyntaxError;
    return CompleteWithOwnName(file);
}

uint16_t ParseSourcePattern(const char*& scan, PathArgument& source) {
    if (uint16_t error = ParsePathArgument(scan, source)) return error;
    // Must come before DefaultToAllFiles, which would fill the empty Name and let a bare "b:"
    // through as all files.
    if (uint16_t error = RequireName(source)) return error;
    return DefaultToAllFiles(source);
}

void FormatNameField(const char*& scan, char* output, int extraBlanks) {
    const char* p = scan;
    const bool splitAtDot = *p != '.';   // "." and ".." stay whole
    // One field: characters up to a word separator (or a dot when the name
    // part is split there), upper-cased; "*" fills the rest with "?";
    // characters beyond the width are skipped.
    auto field = [&p](char* out, int width, bool stopAtDot) {
        int column = 0;
        // Runs on past the width so that p reaches the dot or separator: "LONGFILENAME.TXT" gives
        // "LONGFILE" and still finds its type.
        while (!IsDelimiter(*p, WordDelimiters) && !(stopAtDot && *p == '.')) {
            if (column < width) {
                if (*p == '*') {
                    while (column < width) out[column++] = '?';
                } else {
                    out[column++] = UpperCase(*p);
                }
            }
            ++p;
        }
        while (column < width) out[column++] = ' ';
    };

    field(output, 8, splitAtDot);
    for (int i = 0; i < extraBlanks; ++i) output[8 + i] = ' ';
    char* type = output + 8 + extraBlanks;
    if (splitAtDot && *p == '.') {
        ++p;
        field(type, 3, false);
    } else {
        std::memset(type, ' ', 3);
    }
    scan = p;
}

void FillFcb(const char*& scan, uint16_t address) {
    uint8_t* memory = TheMachine().memory;
    uint8_t fcb[36] = {};
    if (!IsDelimiter(scan[0], WordDelimiters) && scan[1] == ':') {
        fcb[0] = static_cast<uint8_t>(host::DriveCode(scan[0]));
        scan += 2;
    }
    FormatNameField(scan, reinterpret_cast<char*>(fcb + 1), 0);
    // The mask wraps addresses at 64 KB: at FFF0h, 16 bytes go to the top of memory and the other
    // 20 to 0000h to 0013h.
    for (unsigned i = 0; i < sizeof fcb; ++i) memory[(address + i) & 0xFFFF] = fcb[i];
}

}  // namespace orvell
