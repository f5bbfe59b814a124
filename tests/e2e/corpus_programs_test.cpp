// Real CP/M 2.2 programs of the corpus run through the orvell binary under a
// pseudo-terminal: the assemblers, LOAD, DUMP, PIP, STAT, ED, SUBMIT and DDT
// on temporary drives. Their results are checked on the host.
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

constexpr size_t Record = 128;

// A CP/M text file as it lies on a disk: the bytes, then 0x1A up to the end
// of the last 128-byte record.
std::string Padded(std::string bytes) {
    while (bytes.size() % Record != 0) bytes += '\x1a';
    return bytes;
}

std::string UpToCtrlZ(const std::string& text) { return text.substr(0, text.find('\x1a')); }

std::string Hex2(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(value >> 4) & 15], digits[value & 15]};
}

// What DUMP writes for a file: per 16 bytes a line break, the 4-digit
// offset and the bytes in hex; a line break at the end.
std::string DumpListing(const std::string& bytes) {
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        out += "\r\n" + Hex2(unsigned(at >> 8)) + Hex2(unsigned(at));
        for (size_t i = at; i < at + 16 && i < bytes.size(); ++i) out += " " + Hex2(uint8_t(bytes[i]));
    }
    return out + "\r\n";
}

// The memory image an Intel HEX file describes, from 0x0100 up to its
// highest address; every record's checksum must hold.
std::string HexImage(const std::string& hex) {
    std::string image;
    size_t at = 0;
    while ((at = hex.find(':', at)) != std::string::npos) {
        auto byteAt = [&](size_t i) { return unsigned(std::stoul(hex.substr(at + 1 + 2 * i, 2), nullptr, 16)); };
        unsigned count = byteAt(0), address = byteAt(1) << 8 | byteAt(2);
        unsigned sum = 0;
        for (unsigned i = 0; i < count + 5; ++i) sum += byteAt(i);
        EXPECT_EQ(sum & 0xFF, 0u) << "checksum of the record at " << at;
        if (count == 0) break;
        EXPECT_GE(address, 0x100u);
        if (image.size() < address - 0x100 + count) image.resize(address - 0x100 + count, '\0');
        for (unsigned i = 0; i < count; ++i) image[address - 0x100 + i] = char(byteAt(4 + i));
        at += 11 + 2 * count;
    }
    return image;
}

// Equal byte strings; on a difference, where it is (the strings themselves
// can be tens of kilobytes).
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    auto around = [at](const std::string& s) { return ::testing::PrintToString(s.substr(at, 40)); };
    return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                         << ", first difference at " << at << ": " << around(actual)
                                         << " instead of " << around(expected);
}

// The source text column of an assembler listing: each line from column 17
// on, without the blank lines before the first and the 0x1A fill.
std::string ListingSource(const std::string& prn) {
    std::string text = UpToCtrlZ(prn), out;
    size_t at = text.find_first_not_of("\r\n");
    while (at != std::string::npos && at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        if (end - at > 16) out += text.substr(at + 16, end - at - 16);
        out += "\r\n";
        at = end + 2;
    }
    return out;
}

// Whether text holds before, blanks, a decimal number and after, in a row.
bool HasNumberBetween(const std::string& text, const std::string& before, const std::string& after) {
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        size_t i = at + before.size();
        while (i < text.size() && text[i] == ' ') ++i;
        size_t digits = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i > digits && text.compare(i, after.size(), after) == 0) return true;
    }
    return false;
}

// The blank-separated fields of the output line that ends with the text.
std::vector<std::string> FieldsOfLineEndingIn(const std::string& text, const std::string& end) {
    size_t stop = text.find(end + "\r\n");
    if (stop == std::string::npos) return {};
    size_t start = text.rfind('\n', stop);
    start = start == std::string::npos ? 0 : start + 1;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(start, stop + end.size() - start)) {
        if (c != ' ') {
            field += c;
        } else if (!field.empty()) {
            fields.push_back(field);
            field.clear();
        }
    }
    if (!field.empty()) fields.push_back(field);
    return fields;
}

class CorpusProgram : public ::testing::Test {
protected:
    void SetUp() override { ORVELL_REQUIRE_CORPUS(); }
    // Copies a corpus file onto drive A: (writable, as a user's copy is).
    void Install(const std::string& relative, std::string as = "") {
        if (as.empty()) as = relative.substr(relative.rfind('/') + 1);
        a_.Write(as, ReadFileBytes(CorpusPath(relative)));
    }

    std::map<std::string, std::string> Environment() const {
        std::map<std::string, std::string> env = DefaultEnvironment(a_.Path());
        env["ORVELL_DRIVE_B"] = b_.Path();
        return env;
    }

    // orvell /C command: the program runs, then orvell ends.
    std::unique_ptr<PtySession> Start(const std::string& command) {
        return std::make_unique<PtySession>(ORVELL_BINARY, std::vector<std::string>{"/C", command}, a_.Path(),
                                            Environment());
    }

    // Runs one command and returns what was written after the banner.
    std::string Run(const std::string& command) {
        auto s = Start(command);
        EXPECT_EQ(s->Wait(10s), 1) << command << ":\n" << s->Output();
        return AfterBanner(*s);
    }

    static std::string AfterBanner(const PtySession& s) {
        const std::string& out = s.Output();
        EXPECT_EQ(out.compare(0, Banner.size(), Banner), 0) << out;
        return out.size() >= Banner.size() ? out.substr(Banner.size()) : out;
    }

    static bool Writable(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return (st.st_mode & S_IWUSR) != 0;
    }

    TempDir a_, b_;
};

// ---- ASM, MAC, LOAD and DUMP ---------------------------------------------------------------

TEST_F(CorpusProgram, AsmAndLoadBuildADumpThatDumpsLikeTheOriginal) {
    Install("cpm22/ASM.COM");
    Install("cpm22/LOAD.COM");
    Install("cpm22/DUMP.ASM");
    Install("cpm22/DUMP.COM", "OLDDUMP.COM");

    std::string out = Run("asm dump");
    EXPECT_NE(out.find("CP/M ASSEMBLER - VER 2.0\r\n0257\r\n"), std::string::npos) << out;   // next address
    EXPECT_NE(out.find("END OF ASSEMBLY\r\n"), std::string::npos) << out;
    ASSERT_TRUE(a_.Exists("DUMP.HEX") && a_.Exists("DUMP.PRN"));

    // The listing: every source line, with addresses and code before it.
    const std::string source = a_.Read("DUMP.ASM"), prn = a_.Read("DUMP.PRN");
    EXPECT_TRUE(SameBytes(ListingSource(prn), source));
    EXPECT_NE(prn.find(" 0100 210000    \tLXI\tH,0\r\n"), std::string::npos);
    EXPECT_NE(prn.find(" 0257           \tEND\r\n"), std::string::npos);
    EXPECT_EQ(prn.size() % Record, 0u);

    // The object code is the code of the distributed DUMP.COM (whose bytes
    // from 0x113 on are left-over memory).
    const std::string image = HexImage(a_.Read("DUMP.HEX"));
    ASSERT_EQ(image.size(), 0x113u);
    EXPECT_EQ(image, ReadFileBytes(CorpusPath("cpm22/DUMP.COM")).substr(0, 0x113));

    out = Run("load dump");
    EXPECT_NE(out.find("FIRST ADDRESS 0100\r\nLAST  ADDRESS 0212\r\nBYTES READ    0113\r\nRECORDS WRITTEN 03\r\n"),
              std::string::npos)
        << out;
    const std::string com = a_.Read("DUMP.COM");
    ASSERT_EQ(com.size(), 3 * Record);
    EXPECT_EQ(com.substr(0, image.size()), image);

    // The new program and the original dump a file alike, record by record.
    const std::string expected = DumpListing(Padded(source));
    EXPECT_TRUE(SameBytes(Run("dump dump.asm"), expected));
    EXPECT_TRUE(SameBytes(Run("olddump dump.asm"), expected));
    EXPECT_EQ(Run("dump b:dump.asm"), "\r\nNO INPUT FILE PRESENT ON DISK\r\n");
}

TEST_F(CorpusProgram, MacAndAsmAgreeOnEveryDrive) {
    Install("cpm22/ASM.COM");
    Install("programs/MAC.COM");
    Install("cpm22/DUMP.ASM");
    Run("asm dump");
    const std::string fromAsm = a_.Read("DUMP.HEX");
    ASSERT_FALSE(fromAsm.empty());
    a_.Write("DUMP.HEX", "");

    const std::string out = Run("mac dump");
    EXPECT_NE(out.find("CP/M MACRO ASSEM 2.0\r\n0257\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("END OF ASSEMBLY\r\n"), std::string::npos) << out;
    EXPECT_EQ(a_.Read("DUMP.HEX"), fromAsm);
    EXPECT_TRUE(a_.Exists("DUMP.SYM"));

    // ASM's options in the type: source and object on B:, no listing (Z).
    b_.Write("DUMP.ASM", a_.Read("DUMP.ASM"));
    Run("asm dump.bbz");
    EXPECT_EQ(b_.Read("DUMP.HEX"), fromAsm);
    EXPECT_FALSE(b_.Exists("DUMP.PRN"));
}

// The call log of MAC assembling DUMP.ASM: every file it works on, every
// call numbered (a folded run counting as its calls), the end last.
TEST_F(CorpusProgram, MacsCallLogIsComplete) {
    Install("programs/MAC.COM");
    Install("cpm22/DUMP.ASM");
    const std::string log = b_.Join("mac.log");
    auto s = std::make_unique<PtySession>(ORVELL_BINARY, std::vector<std::string>{"/C", "mac dump"}, a_.Path(),
                                          [&] {
                                              auto env = Environment();
                                              env["TRACE"] = log;
                                              return env;
                                          }());
    ASSERT_EQ(s->Wait(20s), 1) << s->Output();
    EXPECT_NE(s->Output().find("END OF ASSEMBLY\r\n"), std::string::npos) << s->Output();
    const std::string text = b_.Read("mac.log");
    ASSERT_EQ(text.substr(0, 2), "# ") << text;
    for (const char* call : {" F15 OPEN ", " DUMP.ASM EX=00 CR=00 ", " F22 MAKE ", " DUMP.HEX ", " DUMP.PRN ",
                             " DUMP.SYM ", " F20 READ ", " F21 WRITE ", " F16 CLOSE "})
        EXPECT_NE(text.find(call), std::string::npos) << call << "\n" << text.substr(0, 4000);

    const std::regex line(R"(^ *(\d+) [0-9A-F]{4} (?:F\d+|BIOS) \S+(?: +(?:input )?(?:x(\d+) )?.*)?$)");
    uint64_t expected = 1;
    std::string last;
    size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the last line is cut off";
        last = text.substr(at, end - at);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(last, m, line)) << last;
        ASSERT_EQ(std::stoull(m[1]), expected) << last;
        expected += m[2].matched ? std::stoull(m[2]) : 1;
        at = end + 1;
    }
    EXPECT_GT(expected, 100u);
    EXPECT_TRUE(last.find(" BIOS WBOOT") != std::string::npos || last.find(" F0 RESET") != std::string::npos)
        << last;
}

// ---- PIP -----------------------------------------------------------------------------------

// A text of several extents (more than 16 KiB) that no record repeats.
std::string LongText() {
    std::string text;
    for (int i = 0; text.size() < 40000; ++i)
        text += "Zeile " + std::to_string(i) + " eines langen Textes, der mehrere Extents belegt.\r\n";
    return text + "\x1a";
}

TEST_F(CorpusProgram, PipCopiesBetweenDrivesAndConcatenates) {
    Install("cpm22/PIP.COM");
    Install("cpm22/DUMP.COM");
    const std::string x = "Hello world\r\nSecond line\r\n\x1a", y = "Other file\r\n\x1a";
    const std::string longText = LongText();
    a_.Write("X.TXT", x);
    a_.Write("Y.TXT", y);
    a_.Write("LONG.TXT", longText);

    EXPECT_EQ(Run("pip b:=a:x.txt"), "");
    EXPECT_EQ(b_.Read("X.TXT"), Padded(x));
    Run("pip new.txt=x.txt");
    EXPECT_EQ(a_.Read("NEW.TXT"), Padded(x));
    Run("pip cat.txt=x.txt,y.txt");
    EXPECT_EQ(a_.Read("CAT.TXT"), Padded(UpToCtrlZ(x) + UpToCtrlZ(y) + "\x1a"));
    Run("pip b:=long.txt");
    EXPECT_TRUE(SameBytes(b_.Read("LONG.TXT"), Padded(longText)));
    EXPECT_FALSE(b_.Exists("LONG.$$$"));

    // A wildcard copy of programs, byte for byte; the copy runs.
    const std::string out = Run("pip b:=*.com");
    EXPECT_NE(out.find("COPYING -\r\nDUMP.COM\r\nPIP.COM\r\n"), std::string::npos) << out;
    EXPECT_EQ(b_.Read("PIP.COM"), a_.Read("PIP.COM"));
    EXPECT_EQ(b_.Read("DUMP.COM"), a_.Read("DUMP.COM"));
    EXPECT_EQ(Run("b:dump x.txt"), DumpListing(Padded(x)));

    // To the console.
    EXPECT_EQ(Run("pip con:=y.txt"), "Other file\r\n");
}

// CP/M 2.2 programs never look at the result of a disk select: a drive
// nobody mapped must end them before they write to the drive that stays
// current (PIP rewrote A:T.TXT in place, STAT showed A: as C:).
TEST_F(CorpusProgram, ADriveNobodyMappedEndsTheProgramAndNothingIsWritten) {
    Install("cpm22/PIP.COM");
    Install("cpm22/STAT.COM");
    a_.Write("T.TXT", "fourteen bytes");
    struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, a_.Join("T.TXT").c_str(), old, 0), 0);
    const std::string message = "SYS0015: Das angegebene Laufwerk ist ung\xc3\xbcltig. (C:)\r\n";
    for (const char* command : {"pip c:=t.txt", "stat c:", "stat c:*.*"}) {
        const std::string out = Run(command);
        EXPECT_NE(out.find(message), std::string::npos) << command << ": " << out;
        EXPECT_EQ(out.find("Bytes Remaining"), std::string::npos) << command << ": " << out;
    }
    EXPECT_EQ(a_.Read("T.TXT"), "fourteen bytes");
    struct stat st {};
    ASSERT_EQ(stat(a_.Join("T.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_FALSE(a_.Exists("T.$$$"));
}

// A drive is an ordinary host directory and may hold names that are no
// CP/M names. A search must not report them: PIP would fail to open the
// file it was given, leave its temporary file behind and stop copying.
TEST_F(CorpusProgram, PipWildcardCopyPassesOverHostNamesThatAreNoCpmNames) {
    Install("cpm22/PIP.COM");
    a_.Write("X.TXT", "x\r\n\x1a");
    for (const char* odd : {"a.b.c", ".profile", "my file.txt", "longfilename.txt"}) a_.Write(odd, "odd\n");
    const std::string out = Run("pip b:=*.*");
    EXPECT_EQ(out.find("NO FILE"), std::string::npos) << out;
    ASSERT_TRUE(b_.Exists("PIP.COM") && b_.Exists("X.TXT")) << out;
    EXPECT_EQ(b_.Read("PIP.COM"), a_.Read("PIP.COM"));
    EXPECT_EQ(b_.Read("X.TXT"), Padded("x\r\n\x1a"));
    for (const char* leftOver : {"A.$$$", ".$$$", "MY.$$$"}) EXPECT_FALSE(b_.Exists(leftOver)) << leftOver;
}

// PIP's [V] re-reads every buffer it wrote with random reads and then
// rewrites the last record sequentially, relying on the random read having
// set the sequential position (the current record) to that record.
TEST_F(CorpusProgram, PipVerifiedCopyKeepsTheBytes) {
    Install("cpm22/PIP.COM");
    const std::string x = "Hello world\r\n\x1a", longText = LongText();
    a_.Write("X.TXT", x);
    a_.Write("LONG.TXT", longText);
    Run("pip b:=x.txt[v]");
    EXPECT_TRUE(SameBytes(b_.Read("X.TXT"), Padded(x)));
    Run("pip b:=long.txt[v]");
    EXPECT_TRUE(SameBytes(b_.Read("LONG.TXT"), Padded(longText)));
}

// ---- STAT ----------------------------------------------------------------------------------

TEST_F(CorpusProgram, StatShowsSpaceAndSizesAndSetsReadOnly) {
    Install("cpm22/STAT.COM");
    Install("cpm22/DUMP.ASM");
    a_.Write("X.TXT", std::string(300, 'x'));

    std::string out = Run("stat");
    EXPECT_TRUE(HasNumberBetween(out, "A: R/W, Space: ", "k\r\nB: R/W, Space: ")) << out;

    out = Run("stat *.*");
    EXPECT_NE(out.find(" Recs  Bytes  Ext Acc\r\n"), std::string::npos) << out;
    // Records, kilobytes (of the block size), extents, access, name.
    using Fields = std::vector<std::string>;
    Fields dump = FieldsOfLineEndingIn(out, "A:DUMP.ASM"), x = FieldsOfLineEndingIn(out, "A:X.TXT");
    ASSERT_EQ(dump.size(), 5u) << out;
    ASSERT_EQ(x.size(), 5u) << out;
    EXPECT_EQ(Fields({dump[0], dump[2], dump[3]}), Fields({"33", "1", "R/W"})) << out;
    EXPECT_EQ(Fields({x[0], x[2], x[3]}), Fields({"3", "1", "R/W"})) << out;
    EXPECT_EQ(dump[1].back(), 'k');
    EXPECT_TRUE(HasNumberBetween(out, "\r\nBytes Remaining On A: ", "k\r\n")) << out;

    out = Run("stat dsk:");
    EXPECT_NE(out.find("A: Drive Characteristics\r\n"), std::string::npos) << out;
    EXPECT_TRUE(HasNumberBetween(out, "\r\n", ": Kilobyte Drive  Capacity\r\n")) << out;

    // $R/O and $R/W set and clear the host's write permission.
    EXPECT_NE(Run("stat x.txt $r/o").find("X.TXT set to R/O"), std::string::npos);
    EXPECT_FALSE(Writable(a_.Join("X.TXT")));
    EXPECT_EQ(FieldsOfLineEndingIn(Run("stat x.txt"), "A:X.TXT").at(3), "R/O");
    EXPECT_NE(Run("stat x.txt $r/w").find("X.TXT set to R/W"), std::string::npos);
    EXPECT_TRUE(Writable(a_.Join("X.TXT")));
    EXPECT_EQ(a_.Read("X.TXT"), std::string(300, 'x'));
}

// ---- ED ------------------------------------------------------------------------------------

// What to wait for before typing: ED's command prompt, or the line number
// of an inserted line.
constexpr char Command[] = ": *";
constexpr char Text[] = ":  ";

struct EdKeys {
    const char* after;
    std::string keys;
};

class CorpusEd : public CorpusProgram {
protected:
    void SetUp() override {
        CorpusProgram::SetUp();
        if (IsSkipped()) return;
        Install("cpm22/ED.COM");
    }

    // Starts ED on a file and types each key sequence once ED has shown
    // what it waits for (typed ahead, a key would stop ED's listings); ED
    // ends the process with its E command.
    std::string Edit(const std::string& file, const std::vector<EdKeys>& script) {
        auto s = Start("ed " + file);
        for (const EdKeys& step : script) {
            EXPECT_TRUE(s->Expect(step.after)) << s->Output();
            s->Type(step.keys);
        }
        EXPECT_EQ(s->Wait(10s), 1) << s->Output();
        return AfterBanner(*s);
    }
};

TEST_F(CorpusEd, InsertsIntoANewFile) {
    const std::string out =
        Edit("t.txt", {{Command, "i\r"}, {Text, "first line\r"}, {Text, "second line\r"}, {Text, "\x1a"},
                       {Command, "e\r"}});
    EXPECT_NE(out.find("NEW FILE\r\n"), std::string::npos) << out;
    EXPECT_EQ(a_.Read("T.TXT"), Padded("first line\r\nsecond line\r\n"));
    EXPECT_EQ(a_.Read("T.BAK"), "");   // ED makes the missing source file, then keeps it as the backup
    EXPECT_FALSE(a_.Exists("T.$$$"));
}

TEST_F(CorpusEd, EditsAFileAndKeepsTheOldOneAsBackup) {
    const std::string old = "alpha\r\nbeta\r\ngamma\r\n\x1a";
    a_.Write("T.TXT", old);
    // Append all, change a word, add a line at the end, copy the first two
    // lines through ED's temporary library file to the end, type it all.
    const std::string out = Edit("t.txt", {{Command, "#a\r"},
                                           {Command, "b#t\r"},
                                           {Command, "sbeta\x1a" "BETA\r"},
                                           {Command, "-bi\r"},
                                           {Text, "delta\r"},
                                           {Text, "\x1a"},
                                           {Command, "b2x\r"},
                                           {Command, "-br\r"},
                                           {Command, "b#t\r"},
                                           {Command, "e\r"}});
    EXPECT_NE(out.find("    2:  beta\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    2:  BETA\r\n    3:  gamma\r\n    4:  delta\r\n    5:  alpha\r\n    6:  BETA\r\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(a_.Read("T.TXT"), Padded("alpha\r\nBETA\r\ngamma\r\ndelta\r\nalpha\r\nBETA\r\n"));
    EXPECT_EQ(a_.Read("T.BAK"), old);
    EXPECT_FALSE(a_.Exists("T.$$$"));
    EXPECT_FALSE(a_.Exists("X$$$$$$$.LIB"));
}

// Every line ED reads ends on the screen with the CR of Enter alone; what
// follows is ED's own output, byte for byte as under CP/M 2.2 (no empty
// line after a command, the line number prompt right below an inserted line).
TEST_F(CorpusEd, ScreenShowsExactlyEdsOwnOutputAfterEachTypedLine) {
    const std::string out =
        Edit("t.txt", {{Command, "i\r"}, {Text, "first line\r"}, {Text, "second line\r"}, {Text, "\x1a"},
                       {Command, "b#t\r"}, {Command, "e\r"}});
    EXPECT_EQ(out,
              "\r\nNEW FILE\r\n"
              "     : *i\r\n"
              "    1:  first line\r\n"
              "    2:  second line\r\n"
              "    3:  \r\n"   // Ctrl-Z ends the insert and is not echoed
              "     : *b#t\r\n"
              "    1:  first line\r\n"
              "    2:  second line\r\n"
              "    1: *e\r\n");
}

// The Backspace key of a Linux terminal (DEL) reaches ED as the PC's BS: the
// character goes from the screen too, where a rubout would echo it again.
TEST_F(CorpusEd, BackspaceKeyErasesOnTheScreen) {
    const char* erase = "\b \b \b";   // the echo of BS, then ED's blank and BS
    const std::string out = Edit("t.txt", {{Command, "i\r"},
                                           {Text, "abcx"},
                                           {"abcx", "\x7f"},
                                           {erase, "d\r"},
                                           {Text, "\x1a"},
                                           {Command, "e\r"}});
    EXPECT_EQ(a_.Read("T.TXT"), Padded("abcd\r\n"));
    EXPECT_NE(out.find(std::string("    1:  abcx") + erase + "d\r\n"), std::string::npos) << out;
}

TEST_F(CorpusEd, RewritesAFileOfSeveralExtentsUnchanged) {
    const std::string longText = LongText();
    a_.Write("LONG.TXT", longText);
    Edit("long.txt", {{Command, "#a\r"}, {Command, "e\r"}});
    EXPECT_TRUE(SameBytes(a_.Read("LONG.TXT"), Padded(longText)));
    EXPECT_TRUE(SameBytes(a_.Read("LONG.BAK"), longText));
}

// ---- SUBMIT --------------------------------------------------------------------------------

// SUBMIT writes its job as $$$.SUB (one record per line, the last line
// first) and warm-boots; the command loop then runs the job's lines one
// after the other, each echoed after a prompt, and deletes the file with its
// last line. /C ends orvell only once the job is done.
TEST_F(CorpusProgram, SubmitRunsItsJobLineByLine) {
    Install("cpm22/SUBMIT.COM");
    a_.Write("JOB.SUB", "dir $1\r\ntype $2\r\n\x1a");
    a_.Write("X.TXT", "Inhalt von X\r\n");
    const std::string out = Run("submit job *.com x.txt");
    const size_t dir = out.find("\r\n(A:\\)DIR *.COM\r\n");
    const size_t type = out.find("\r\n(A:\\)TYPE X.TXT\r\nInhalt von X\r\n");
    ASSERT_NE(dir, std::string::npos) << out;
    ASSERT_NE(type, std::string::npos) << out;
    EXPECT_LT(dir, type) << out;
    EXPECT_NE(out.find("SUBMIT   COM", dir), std::string::npos) << out;
    EXPECT_EQ(out.find("$$$      SUB", type), std::string::npos) << out;
    EXPECT_FALSE(a_.Exists("$$$.SUB"));
}

// ---- program input from batch files -----------------------------------------------------

// Lines of a batch file that begin with "<" answer the line reads of the
// program the line before them starts, parameters substituted; the one
// that DDT never reads (it ends with G0) is dropped, not run.
TEST_F(CorpusProgram, BatchAnswerLinesDriveDdtAndEd) {
    Install("cpm22/DDT.COM");
    Install("cpm22/ED.COM");
    Install("cpm22/DUMP.COM");
    a_.Write("DRIVE.SUB",
             "ddt dump.com\r\n<d100,$1\r\n<g0\r\n<type never\r\n"
             "ed t.txt\r\n<ihello\r\n<iworld\r\n<b#t\r\n<e\r\n"
             "type t.txt\r\n");
    const std::string out = Run("drive 10f");
    EXPECT_NE(out.find("(A:\\)ddt dump.com\r\nDDT VERS 2.2\r\nNEXT  PC\r\n0300 0100\r\n"
                       "-d100,10f\r\r\n0100 21 00 00 39 22 15 02 31 57 02 CD C1 01 FE FF C2 !..9\"..1W.......\r\n"
                       "-g0\r\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("*b#t\r\n    1:  hello\r\n    2:  world\r\n    1: *e\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("(A:\\)type t.txt\r\nhello\r\nworld\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("never"), std::string::npos) << out;
    EXPECT_EQ(out.find("SYS"), std::string::npos) << out;
    EXPECT_EQ(a_.Read("T.TXT"), Padded("hello\r\nworld\r\n"));
}

// ---- DDT -----------------------------------------------------------------------------------

// The screen of a DDT session as under CP/M 2.2: the typed line ends with
// its CR alone, then DDT's own CR LF and the dump, with no empty line.
TEST_F(CorpusProgram, DdtScreenShowsExactlyDdtsOwnOutputAfterEachTypedLine) {
    Install("cpm22/DDT.COM");
    Install("cpm22/DUMP.COM");
    const std::string com = ReadFileBytes(CorpusPath("cpm22/DUMP.COM"));
    auto s = Start("ddt dump.com");
    ASSERT_TRUE(s->Expect("\r\n-")) << s->Output();
    s->Type("D100,17F\r");
    ASSERT_TRUE(s->Expect("\r\n-")) << s->Output();
    s->Type("G0\r");
    EXPECT_EQ(s->Wait(10s), 1) << s->Output();

    std::string dump;
    for (unsigned line = 0; line < 8; ++line) {
        dump += Hex2(0x01) + Hex2(line << 4);
        std::string shown;
        for (unsigned i = 0; i < 16; ++i) {
            auto byte = uint8_t(com[line * 16 + i]);
            dump += " " + Hex2(byte);
            shown += byte >= 0x20 && byte < 0x7F ? char(byte) : '.';
        }
        dump += " " + shown + "\r\n";
    }
    EXPECT_EQ(AfterBanner(*s), "DDT VERS 2.2\r\nNEXT  PC\r\n0300 0100\r\n"
                               "-D100,17F\r\r\n" + dump +
                               "-G0\r\r\n");
}

TEST_F(CorpusProgram, DdtLoadsListsTracesAndReturns) {
    Install("cpm22/DDT.COM");
    Install("cpm22/DUMP.COM");
    Install("cpm22/DUMP.ASM");
    auto s = Start("ddt dump.com");
    ASSERT_TRUE(s->Expect("DDT VERS 2.2\r\nNEXT  PC\r\n0300 0100\r\n-")) << s->Output();

    // A dump line, with the characters after the bytes.
    s->Type("d100,10f\r");
    ASSERT_TRUE(s->Expect("0100 21 00 00 39 22 15 02 31 57 02 CD C1 01 FE FF C2 !..9\"..1W.......\r\n-"))
        << s->Output();
    s->Type("l100\r");
    ASSERT_TRUE(s->Expect("  0100  LXI  H,0000\r\n  0103  DAD  SP\r\n  0104  SHLD 0215\r\n  0107  LXI  SP,0257\r\n"
                          "  010A  CALL 01C1\r\n"))
        << s->Output();
    ASSERT_TRUE(s->Expect("\r\n-"));

    // Trace two steps, then run to a breakpoint (DDT plants RST 7 there).
    s->Type("t2\r");
    ASSERT_TRUE(s->Expect("C0Z0M0E0I0 A=00 B=0000 D=0000 H=0000 S=0100 P=0100 LXI  H,0000\r\n"
                          "C0Z0M0E0I0 A=00 B=0000 D=0000 H=0000 S=0100 P=0103 DAD  SP*0104\r\n-"))
        << s->Output();
    s->Type("g,10a\r");
    ASSERT_TRUE(s->Expect("*010A\r\n-")) << s->Output();
    s->Type("x\r");
    ASSERT_TRUE(s->Expect("C0Z0M0E0I0 A=00 B=0000 D=0000 H=0100 S=0257 P=010A CALL 01C1\r\n-")) << s->Output();

    // Trace into the BDOS call of the program: DDT runs the call through to
    // the return.
    s->Type("tc\r");
    ASSERT_TRUE(s->Expect("P=01CA CALL 0005\r\n")) << s->Output();
    ASSERT_TRUE(s->Expect("*01CD\r\n-")) << s->Output();

    // Read a file through the BDOS: I names it, R loads it at 0x0100 (and
    // leaves PC where the program stopped).
    s->Type("idump.asm\r");
    ASSERT_TRUE(s->Expect("-"));
    s->Type("r\r");
    ASSERT_TRUE(s->Expect("NEXT  PC\r\n1180 01CD\r\n-")) << s->Output();
    s->Type("d100,10f\r");
    ASSERT_TRUE(s->Expect("0100 3B 09 46 49 4C 45 20 44 55 4D 50 20 50 52 4F 47 ;.FILE DUMP PROG\r\n-"))
        << s->Output();

    // G0 jumps to the warm boot: the program ends, and with it orvell /C.
    s->Type("g0\r");
    EXPECT_EQ(s->Wait(10s), 1) << s->Output();
}

}  // namespace
}  // namespace orvell::test
