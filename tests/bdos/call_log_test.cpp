// The call log's text over a memory image: one call per case and the line
// it gives, and the folding of runs of console calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bdos/call_log.h"

namespace orvell::test {
namespace {

constexpr uint16_t Stack = 0xFDFC;
constexpr uint16_t Fcb = 0x005C;

// A memory image whose stack holds the caller's return address.
struct Image {
    std::vector<uint8_t> memory = std::vector<uint8_t>(MemorySize, 0);
    explicit Image(uint16_t caller = 0x0103) { SetCaller(caller); }
    void SetCaller(uint16_t caller) {
        memory[Stack] = uint8_t(caller);
        memory[Stack + 1] = uint8_t(caller >> 8);
    }
    void Put(uint16_t address, const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) memory[address + i] = uint8_t(bytes[i]);
    }
    // An FCB for drive code drive and the 11 bytes of name and type.
    void PutFcb(uint8_t drive, const std::string& name11) {
        memory[Fcb] = drive;
        Put(Fcb + 1, name11);
    }
};

CpuRegisters Registers(uint8_t c, uint16_t de, uint8_t a = 0, uint16_t hl = 0) {
    CpuRegisters r;
    r.C = c;
    r.SetDE(de);
    r.A = a;
    r.SetHL(hl);
    r.SP = Stack;
    return r;
}

struct Log {
    std::string text;
    CallLogFormatter formatter{[](void* self, const char* t, size_t n) { static_cast<Log*>(self)->text.append(t, n); },
                               this};
};

CallRecord Bdos(const Image& image, const CpuRegisters& entry, const CpuRegisters& exit,
                const uint8_t* fcbBefore = nullptr) {
    CallRecord call;
    call.kind = CallKind::Bdos;
    call.number = entry.C;
    call.entry = entry;
    call.exit = exit;
    call.memory = image.memory.data();
    call.fcbBefore = fcbBefore;
    return call;
}

CallRecord Bios(const Image& image, uint8_t trapNumber, const CpuRegisters& entry, const CpuRegisters& exit) {
    CallRecord call = Bdos(image, entry, exit);
    call.kind = CallKind::Bios;
    call.number = trapNumber;
    return call;
}

std::string OneLine(const CallRecord& call) {
    Log log;
    log.formatter.Add(call);
    log.formatter.Flush();
    return log.text;
}

TEST(CallLog, NamesOfTheFunctionsAndEntries) {
    const struct {
        uint8_t number;
        const char* name;
    } bdos[] = {{0, "RESET"},     {1, "CONIN"},     {9, "PRINT"},      {10, "READLN"},   {11, "CONSTAT"},
                {15, "OPEN"},     {20, "READ"},     {33, "READRND"},   {36, "SETRND"},   {37, "RESETDRV"},
                {38, "ACCDRV"},   {40, "WRITEZF"},  {41, "UNDEFINED"}, {108, "RETCODE"}, {255, "UNDEFINED"}};
    for (const auto& c : bdos) EXPECT_STREQ(BdosFunctionName(c.number), c.name) << int(c.number);
    EXPECT_EQ(BiosEntryName(trap::Bdos), nullptr);
    EXPECT_EQ(BiosEntryName(trap::Extension), nullptr);
    EXPECT_STREQ(BiosEntryName(trap::WarmBoot), "WBOOT");
    EXPECT_STREQ(BiosEntryName(trap::ConsoleInput), "CONIN");
    EXPECT_STREQ(BiosEntryName(trap::ReaderInput), "READER");
    EXPECT_EQ(BiosEntryName(trap::Count), nullptr);
}

TEST(CallLog, FileFunctionsShowTheFcbAndWhatTheCallChanged) {
    Image image;
    image.PutFcb(2, "SIEVE   C  ");
    uint8_t before[FcbBytes];
    std::memcpy(before, image.memory.data() + Fcb, FcbBytes);
    image.memory[Fcb + 15] = 0x05;   // the open set RC
    EXPECT_EQ(OneLine(Bdos(image, Registers(15, Fcb), Registers(15, Fcb, 0x00, 0x0000), before)),
              "     1 0103 F15 OPEN       005C B:SIEVE.C EX=00 CR=00 R=000000 -> A=00 HL=0000 RC=05\n");

    // A read: its DMA address, and CR and the random record as they moved.
    std::memcpy(before, image.memory.data() + Fcb, FcbBytes);
    image.memory[Fcb + 32] = 0x01;
    image.memory[Fcb + 33] = 0x34;
    image.memory[Fcb + 35] = 0x01;
    CallRecord read = Bdos(image, Registers(20, Fcb), Registers(20, Fcb, 0x00), before);
    read.dmaAddress = 0x2000;
    EXPECT_EQ(OneLine(read), "     1 0103 F20 READ       005C B:SIEVE.C EX=00 CR=00 R=000000 DMA=2000 -> A=00 "
                             "HL=0000 CR=01 R=010034\n");

    // Drive 0 is the current drive; attribute bits show as their names;
    // the rename shows the new name.
    Image rename;
    rename.PutFcb(0, std::string("OLD     TX") + char('T' | 0x80));
    rename.Put(Fcb + 17, "NEW     TXT");
    EXPECT_EQ(OneLine(Bdos(rename, Registers(23, Fcb), Registers(23, Fcb, 0xFF, 0x00FF))),
              "     1 0103 F23 RENAME     005C OLD.TXT[ARC] > NEW.TXT -> A=FF HL=00FF\n");

    // A search shows the name it found in the DMA buffer.
    Image search;
    search.PutFcb(0, "????????COM");
    search.Put(0x0080 + 32 + 1, "PIP     COM");
    EXPECT_EQ(OneLine(Bdos(search, Registers(17, Fcb), Registers(17, Fcb, 0x01, 0x0001))),
              "     1 0103 F17 SFIRST     005C ????????.COM EX=00 CR=00 R=000000 -> A=01 HL=0001 PIP.COM\n");
}

TEST(CallLog, OtherFunctionsDecodeTheirArguments) {
    Image image;
    image.Put(0x0180, "Hello, world\r\n$");
    image.Put(0x0200, std::string(50, 'x') + "$");
    image.Put(0x0080, std::string("\x7F\x03" "dir", 5));
    const struct {
        CpuRegisters entry, exit;
        std::string line;
    } cases[] = {
        {Registers(9, 0x0180), Registers(9, 0x0180, 0x24),
         "     1 0103 F9 PRINT       0180 \"Hello, world\\r\\n\" -> A=24 HL=0000\n"},
        {Registers(9, 0x0200), Registers(9, 0x0200), "     1 0103 F9 PRINT       0200 \"" + std::string(40, 'x') +
                                                          "\"... -> A=00 HL=0000\n"},
        {Registers(10, 0x0080), Registers(10, 0x0080), "     1 0103 F10 READLN     0080 max=7F -> \"dir\"\n"},
        {Registers(14, 0x0001), Registers(14, 0x0001), "     1 0103 F14 SELDSK     E=01 B: -> A=00 HL=0000\n"},
        {Registers(12, 0), Registers(12, 0, 0x22, 0x0022), "     1 0103 F12 VERSION     -> A=22 HL=0022\n"},
        {Registers(26, 0x8000), Registers(26, 0x8000), "     1 0103 F26 SETDMA     8000 -> A=00 HL=0000\n"},
        {Registers(99, 0x1234, 0x55), Registers(99, 0x1234, 0x55),
         "     1 0103 F99 UNDEFINED  DE=1234 -> A=55 HL=0000\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(OneLine(Bdos(image, c.entry, c.exit)), c.line);

    // Calls that do not come back: the end needs no result, a break
    // inside a call says that it ended the program, a wait left for the
    // debugger says so.
    CallRecord reset = Bdos(image, Registers(0, 0), Registers(0, 0));
    reset.returned = false;
    EXPECT_EQ(OneLine(reset), "     1 0103 F0 RESET\n");
    CallRecord boot = Bios(image, trap::WarmBoot, Registers(0, 0), Registers(0, 0));
    boot.returned = false;
    EXPECT_EQ(OneLine(boot), "     1 0103 BIOS WBOOT\n");
    CallRecord broken = Bdos(image, Registers(1, 0), Registers(1, 0));
    broken.returned = false;
    EXPECT_EQ(OneLine(broken), "     1 0103 F1 CONIN        -> program ended\n");
    broken.interrupted = true;
    EXPECT_EQ(OneLine(broken), "     1 0103 F1 CONIN        -> interrupted, to the debugger\n");
}

TEST(CallLog, RunsOfConsoleCallsFoldIntoOneLine) {
    Image image(0x0110);
    Log log;
    // Five characters written from one place: one line with the text.
    for (char c : std::string("Hi!\r\n")) {
        CpuRegisters r = Registers(2, uint8_t(c));
        log.formatter.Add(Bdos(image, r, r));
    }
    // A polling loop: equal results fold, a change starts a new line.
    for (int i = 0; i < 1234; ++i) log.formatter.Add(Bdos(image, Registers(11, 0), Registers(11, 0, 0x00)));
    log.formatter.Add(Bdos(image, Registers(11, 0), Registers(11, 0, 0xFF)));
    // The key is read through the BIOS; the same entry from another place
    // is a run of its own.
    log.formatter.Add(Bios(image, trap::ConsoleInput, Registers(0, 0), Registers(0, 0, 'y')));
    image.SetCaller(0x0120);
    log.formatter.Add(Bios(image, trap::ConsoleInput, Registers(0, 0), Registers(0, 0, '\x1b')));
    // Function 6: input polls and output are runs of their own kinds.
    log.formatter.Add(Bdos(image, Registers(6, 0xFF), Registers(6, 0xFF, 0x00)));
    log.formatter.Add(Bdos(image, Registers(6, 0xFF), Registers(6, 0xFF, 0x00)));
    log.formatter.Add(Bdos(image, Registers(6, 'A'), Registers(6, 'A')));
    // Any other call ends the run before its own line.
    log.formatter.Add(Bdos(image, Registers(25, 0), Registers(25, 0, 0x01, 0x0001)));
    // A long run shows its first 40 characters.
    for (int i = 0; i < 45; ++i) {
        CpuRegisters r = Registers(0, 0);
        r.C = uint8_t('a' + i % 26);
        log.formatter.Add(Bios(image, trap::ConsoleOutput, r, r));
    }
    log.formatter.Flush();
    EXPECT_EQ(log.text,
              "     1 0110 F2 CONOUT      x5 \"Hi!\\r\\n\"\n"
              "     6 0110 F11 CONSTAT    x1234 -> A=00\n"
              "  1240 0110 F11 CONSTAT    -> A=FF\n"
              "  1241 0110 BIOS CONIN     -> \"y\"\n"
              "  1242 0120 BIOS CONIN     -> \"\\x1B\"\n"
              "  1243 0120 F6 DIRIO       input x2 -> A=00\n"
              "  1245 0120 F6 DIRIO       \"A\"\n"
              "  1246 0120 F25 CURDSK      -> A=01 HL=0001\n"
              "  1247 0120 BIOS CONOUT    x45 \"abcdefghijklmnopqrstuvwxyzabcdefghijklmn\"...\n");
    EXPECT_EQ(log.formatter.Count(), 1291u);

    // A new program counts from 1 again.
    log.text.clear();
    log.formatter.Restart();
    log.formatter.Add(Bdos(image, Registers(25, 0), Registers(25, 0)));
    EXPECT_EQ(log.text.substr(0, 7), "     1 ");
}

TEST(CallLog, CallTextForTheDebugger) {
    Image image;
    image.PutFcb(2, "SIEVE   C  ");
    image.memory[Fcb + 32] = 0x07;
    char text[CallLogFormatter::LineCapacity];
    const size_t length =
        FormatCallText(text, sizeof text, CallKind::Bdos, 15, Registers(15, Fcb), image.memory.data(), 0x80);
    EXPECT_EQ(length, std::strlen(text));
    EXPECT_STREQ(text, "F15 OPEN       005C B:SIEVE.C EX=00 CR=07 R=000000");
    FormatCallText(text, sizeof text, CallKind::Bios, trap::ConsoleInput, Registers(0, 0), image.memory.data(), 0x80);
    EXPECT_STREQ(text, "BIOS CONIN");
    // A small buffer is cut, never overrun.
    char small[8];
    EXPECT_EQ(FormatCallText(small, sizeof small, CallKind::Bdos, 15, Registers(15, Fcb), image.memory.data(), 0x80),
              7u);
    EXPECT_STREQ(small, "F15 OPE");
}

}  // namespace
}  // namespace orvell::test
