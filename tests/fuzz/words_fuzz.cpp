// Command words and path arguments on random text: ParsePathArgument and
// the helpers after it, FillFcb and FormatNameField, MakeTargetName, the
// wildcard matcher (against a plain recursive matcher), keyword lookup and
// the drive prefix. Drives A: and B: are temporary directories.
//
// Input: a selector byte, then the text(s) of the case.
#include <cstring>
#include <memory>
#include <vector>

#include "ccp/filecmd_commands.h"
#include "console/prompt.h"
#include "ccp/state.h"
#include "ccp/words.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/search.h"
#include "machine/cpu.h"
#include "tests/fuzz/fuzz_drives.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/machine.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

// Made once in LLVMFuzzerInitialize and kept from run to run: the FuzzDrives constructor changes
// the environment and the working directory of the whole process.
fuzz::FuzzDrives* drives = nullptr;

// A NUL-terminated copy in a buffer of its own size, so that a read past
// the NUL is a sanitizer report.
std::unique_ptr<char[]> Line(const std::string& text, size_t most = CommandLineSize - 1) {
    // With the default for most, the text and its NUL together take at most CommandLineSize bytes.
    std::string t = text.substr(0, std::min(text.size(), most));
    auto line = std::make_unique<char[]>(t.size() + 1);
    std::memcpy(line.get(), t.c_str(), t.size() + 1);   // an inner NUL ends it early
    return line;
}

// strnlen gives the full array size when no NUL is found, so an unterminated field fails its check
// instead of being read past its end. dirEnd may equal the path's length, where the part after the
// directory is empty.
void CheckArgument(const PathArgument& arg) {
    const size_t pathLength = strnlen(arg.path, PathSize);
    FUZZ_CHECK(pathLength < PathSize);
    FUZZ_CHECK(strnlen(arg.name, NameSize) < NameSize);
    FUZZ_CHECK(arg.dirEnd <= pathLength);
}

// The scan position may rest on the terminating NUL but not beyond it. strlen counts up to the
// first NUL, so bytes after an inner NUL are out of bounds too.
void CheckScan(const char* line, const char* scan) {
    FUZZ_CHECK(scan >= line && scan <= line + std::strlen(line));
}

void PathCase(FuzzInput& in) {
    const uint8_t how = in.Byte();
    auto line = Line(in.Rest());
    const char* scan = line.get();
    PathArgument arg;
    uint16_t error;
    switch (how % 3) {
    case 0:
        error = ParsePathArgument(scan, arg);
        CheckScan(line.get(), scan);
        CheckArgument(arg);
        FUZZ_CHECK(error == 0 || error == 3 || error == 15);
        if (error != 0) return;
        if (RequireName(arg) == 0) {
            // DefaultToAllFiles gets a copy, so that its changes do not reach CompleteWithOwnName,
            // which is tried on the argument as parsed.
            PathArgument copy = arg;
            if (DefaultToAllFiles(copy) == 0) {
                CheckArgument(copy);
                FUZZ_CHECK(copy.name[0] != '\0');
            }
        }
        if (CompleteWithOwnName(arg) == 0) {
            FUZZ_CHECK(strnlen(arg.path, PathSize) < PathSize);
            // On success the path from dirEnd on is exactly the name: with dirEnd 7 and the name
            // X.TXT, path + 7 reads X.TXT.
            FUZZ_CHECK(std::strcmp(arg.path + arg.dirEnd, arg.name) == 0);
        }
        // Reached after a failed completion as well, which must still leave the argument well
        // formed.
        CheckArgument(arg);
        // The next word parses from where this one ended.
        if (*scan != '\0') {
            // Any error is accepted for the second word; only the scan position and the argument's
            // bounds are checked.
            PathArgument second;
            ParsePathArgument(scan, second);
            CheckScan(line.get(), scan);
            CheckArgument(second);
        }
        break;
    case 1:
        error = ParseSingleFile(scan, arg);
        CheckScan(line.get(), scan);
        CheckArgument(arg);
        break;
    default:
        error = ParseSourcePattern(scan, arg);
        CheckScan(line.get(), scan);
        CheckArgument(arg);
        if (error == 0) FUZZ_CHECK(arg.name[0] != '\0');
        break;
    }
}

void FcbCase(FuzzInput& in) {
    const uint16_t address = in.Word();
    const int extraBlanks = in.Byte() % 4;
    auto line = Line(in.Rest());
    Machine& m = TheMachine();
    static std::vector<uint8_t> before(MemorySize);
    // The image depends only on the address, so an input repeats exactly. Its random bytes make a
    // stray write, or a byte of the FCB left unwritten, likely to show.
    fuzz::FillRandom(m.memory, MemorySize, address);
    std::memcpy(before.data(), m.memory, MemorySize);

    const char* scan = line.get();
    FillFcb(scan, address);
    CheckScan(line.get(), scan);
    for (unsigned i = 0; i < MemorySize; ++i) {
        // The 16-bit difference follows an FCB that wraps past the end of memory. With address
        // 0xFFF0, i = 0x0003 gives 19, inside the 36 bytes, and i = 0x0014 gives 36, the first
        // byte after them.
        const bool inFcb = uint16_t(i - address) < 36;
        if (!inFcb) FUZZ_CHECK(m.memory[i] == before[i]);
    }
    for (unsigned i = 12; i < 36; ++i) FUZZ_CHECK(m.memory[(address + i) & 0xFFFF] == 0);
    // Bytes 1 to 11 are the name and type: no lower case, no NUL, and no * either, since an FCB
    // spells it out as question marks.
    for (unsigned i = 1; i < 12; ++i) {
        const uint8_t c = m.memory[(address + i) & 0xFFFF];
        FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
        FUZZ_CHECK(c != '*' && c != '\0');
    }

    // The listing form of the same word, with the blanks between the fields.
    char field[8 + 3 + 3 + 1];
    // The # bytes are guards. Name, type and at most 3 blanks take 14 of the 15 bytes, so at least
    // the last one must survive, and a terminating NUL would be noticed.
    std::memset(field, '#', sizeof field);
    scan = line.get();
    FormatNameField(scan, field, extraBlanks);
    CheckScan(line.get(), scan);
    for (int i = 0; i < extraBlanks; ++i) FUZZ_CHECK(field[8 + i] == ' ');
    for (size_t i = 8 + 3 + extraBlanks; i < sizeof field; ++i) FUZZ_CHECK(field[i] == '#');
}

void TargetCase(FuzzInput& in) {
    // At least 1, so that there is room for a NUL. The output buffer has exactly this size, which
    // makes a write past it a sanitizer report.
    const size_t room = 1 + in.Byte() % PathSize;
    const std::string pattern = in.Until(0);
    const std::string found = in.Rest();
    auto p = Line(pattern, 40), f = Line(found, 40);
    auto output = std::make_unique<char[]>(room);
    const uint16_t error = MakeTargetName(p.get(), f.get(), output.get(), room);
    FUZZ_CHECK(error == 0 || error == 206 || error == 208);
    if (error != 0) return;
    const size_t length = strnlen(output.get(), room);
    FUZZ_CHECK(length < room);
    FUZZ_CHECK(length <= MaxNameLength);
}

// The matching rules in their plainest form.
char Fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
// True for an empty rest as well, which lets a ? at the very end of a pattern match nothing.
bool OnlyWild(const char* p, const char* end) {
    for (; p < end; ++p)
        if (*p != '?' && *p != '*') return false;
    return true;
}
bool MatchPart(const char* p, const char* pe, const char* t, const char* te) {
    if (p == pe) return t == te;
    if (*p == '*') return MatchPart(p + 1, pe, t, te) || (t < te && MatchPart(p, pe, t + 1, te));
    if (*p == '?') return (t < te && MatchPart(p + 1, pe, t + 1, te)) || (OnlyWild(p + 1, pe) && MatchPart(p + 1, pe, t, te));
    return t < te && Fold(*p) == Fold(*t) && MatchPart(p + 1, pe, t + 1, te);
}
// Splits both at the first dot and matches the two parts separately. A missing extension equals an
// empty one, so A. matches A, and *.* matches a name without a dot. A text that starts with a dot
// is not split.
bool PlainMatch(const std::string& pattern, const std::string& name) {
    auto split = [](const std::string& s) {
        size_t dot = s.empty() || s[0] == '.' ? std::string::npos : s.find('.');
        if (dot == std::string::npos) return std::make_pair(s, std::string());
        return std::make_pair(s.substr(0, dot), s.substr(dot + 1));
    };
    auto [pn, pe] = split(pattern);
    auto [nn, ne] = split(name);
    return MatchPart(pn.data(), pn.data() + pn.size(), nn.data(), nn.data() + nn.size()) &&
           MatchPart(pe.data(), pe.data() + pe.size(), ne.data(), ne.data() + ne.size());
}

void MatchCase(FuzzInput& in) {
    // MatchPart backtracks, and its time grows steeply with the number of * in the pattern; 14
    // characters keep it short.
    std::string pattern = in.Until(0).substr(0, 14);
    std::string name = in.Rest().substr(0, 14);
    FUZZ_CHECK(host::MatchPattern(pattern, name) == PlainMatch(pattern, name));
    FUZZ_CHECK(host::MatchPattern("*.*", name));
    // Without wildcards a pattern is a plain name and must match itself.
    if (pattern.find_first_of("*?") == std::string::npos) FUZZ_CHECK(host::MatchPattern(pattern, pattern));
}

void KeywordCase(FuzzInput& in) {
    auto line = Line(in.Rest());
    const std::optional<uint16_t> onOff = LookupWord(line.get(), OnOffTable);
    if (onOff) FUZZ_CHECK(*onOff <= 1);
    (void)LookupWord(line.get(), AsciiSizeTable, NoDelimiters);
    const DriveCheck check = CheckDrivePrefix(line.get());
    FUZZ_CHECK(check.drive <= 26);
    // Drive 1 is bit 0 of the map, so drive 3 needs bit 2. A drive of 0 names none and is not
    // looked up.
    if (check.drive != 0) FUZZ_CHECK(check.error == 0 && (TheCommandProcessor().driveMap >> (check.drive - 1) & 1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Comes before InitDrives because the constructor sets ORVELL_DRIVE_A and ORVELL_DRIVE_B.
    drives = new fuzz::FuzzDrives;
    if (host::InitDrives() != host::err::None) fuzz::Fail("InitDrives");
    TheCommandProcessor().Reset();
    // Filled in after Reset, so that Reset cannot undo it, and after InitDrives; KeywordCase
    // checks drive prefixes against this map.
    TheCommandProcessor().driveMap = host::DriveMap();
    test::MirroredMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    switch (in.Byte() % 5) {
    case 0: PathCase(in); break;
    case 1: FcbCase(in); break;
    case 2: TargetCase(in); break;
    case 3: MatchCase(in); break;
    default: KeywordCase(in); break;
    }
    return 0;
}
