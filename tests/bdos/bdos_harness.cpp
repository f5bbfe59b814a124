#include "tests/bdos/bdos_harness.h"

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>

#include "bdos/call_watch.h"
#include "bdos/fcb.h"
#include "bdos/resume.h"
#include "console/console.h"
#include "host/drives.h"
#include "machine/image.h"
#include "tests/support/machine.h"

namespace orvell::test {

int ScriptTerminal::ReadByte(int timeoutMs) {
    if (timeoutMs < 0) {
        // NoKey entries are meant for polls. With NoKey and 'k' queued, a wait returns 'k', while
        // a poll returns -1 and leaves 'k' for the next read.
        ++waits;
        while (!input.empty() && input.front() == NoKey) input.pop_front();
    }
    if (input.empty()) {
        if (timeoutMs < 0) throw ScriptExhausted{};
        return -1;
    }
    int b = input.front();
    input.pop_front();
    // raise returns only after the handler has run, so the break is already recorded when the
    // caller receives -2.
    if (b == Interrupt) std::raise(SIGINT);
    return b;
}

void ScriptTerminal::Write(const void* data, size_t length) {
    output.append(static_cast<const char*>(data), length);
    if (onWrite) onWrite(std::string(static_cast<const char*>(data), length));
}

void ScriptTerminal::Type(const std::string& bytes) {
    // The unsigned step matters: as a signed char, 0xFF would become -1 and read as NoKey.
    for (unsigned char c : bytes) input.push_back(c);
}

TempDrives::TempDrives() {
    mkdir(A().c_str(), 0777);
    mkdir(B().c_str(), 0777);
    setenv("ORVELL_DRIVE_A", A().c_str(), 1);
    setenv("ORVELL_DRIVE_B", B().c_str(), 1);
    EXPECT_EQ(host::InitDrives(), host::err::None);
}

TempDrives::~TempDrives() {
    unsetenv("ORVELL_DRIVE_A");
    unsetenv("ORVELL_DRIVE_B");
    // root is destroyed after this body, so the drives are mapped anew before the temporary
    // directory goes.
    host::InitDrives();
}

void WriteHostFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool HostFileExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

const char* Describe(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Ended: return "ended";
    case RunOutcome::Stopped: return "stopped";
    case RunOutcome::DebugBreak: return "debug break";
    case RunOutcome::CallStop: return "stop before a call";
    }
    return "?";
}

void BdosTest::SetUp() {
    MirroredMachine().Reset();
    TheBdos().Reset();
    TheConsole().Reset();
    InstallBdos();
    host::SetTerminal(&terminal);
}

void BdosTest::TearDown() {
    terminal.onWrite = nullptr;
    EndProgram();
    ResetCallWatch();
    TheMachine().runFlags.store(0);
    TheBdos().abortRequested = false;
    host::SetTerminal(nullptr);
}

void FillTestFcb(uint16_t address, const std::string& word) {
    uint8_t* f = TheMachine().memory + address;
    std::memset(f, 0, fcb::Size);
    std::memset(f + fcb::Name, ' ', fcb::KeySize);
    size_t i = 0;
    if (word.size() >= 2 && word[1] == ':') {
        // 'A' is 0x41, so "a:" gives 1 and "B:" gives 2; without a prefix the byte stays 0.
        f[0] = uint8_t(std::toupper(static_cast<unsigned char>(word[0])) - 0x40);
        i = 2;
    }
    // Consumes the word up to the next dot, even past the field's width, so that the type is found
    // after a long name: LONGFILENAME.TXT gives LONGFILE and TXT. A star fills the rest of the
    // field and what follows it is dropped: A*B gives A and seven question marks.
    auto field = [&](int offset, int width) {
        int col = 0;
        while (i < word.size() && word[i] != '.') {
            char c = word[i++];
            if (c == '*') {
                while (col < width) f[offset + col++] = '?';
                continue;
            }
            if (col < width) f[offset + col++] = uint8_t(std::toupper(static_cast<unsigned char>(c)));
        }
    };
    field(fcb::Name, 8);
    if (i < word.size() && word[i] == '.') {
        ++i;
        field(fcb::Type, 3);
    }
}

void BdosTest::LoadProgram(const std::string& bytes, const std::string& arguments) {
    Machine& m = TheMachine();
    // The limit ends the copy at 0xFDFF, just below the BDOS entry at 0xFE00.
    std::memcpy(m.memory + 0x0100, bytes.data(), std::min<size_t>(bytes.size(), 0xFD00));
    CopyResidentImage(m);
    // 0xC3 is a jump with the low address byte first: 0x0000 leads to 0xFF03, and 0x0005 to
    // 0xFE00.
    Poke(0x0000, {0xC3, 0x03, 0xFF});
    Poke(0x0005, {0xC3, 0x00, 0xFE});
    // Default Fcbs from the first two words; the second is written after the first.
    std::vector<std::string> words;
    size_t p = 0;
    while (p < arguments.size()) {
        while (p < arguments.size() && arguments[p] == ' ') ++p;
        size_t e = arguments.find(' ', p);
        if (e == std::string::npos) e = arguments.size();
        if (e > p) words.push_back(arguments.substr(p, e - p));
        p = e;
    }
    // The Fcbs start 16 bytes apart but are 36 long, so the second replaces the first from byte 16
    // on. It also reaches 0x008F, which is why the command tail must be stored afterwards.
    FillTestFcb(0x005C, words.size() > 0 ? words[0] : "");
    FillTestFcb(0x006C, words.size() > 1 ? words[1] : "");
    // For blank arguments the search returns npos, and min turns that into an empty tail.
    std::string tail = arguments.substr(std::min(arguments.find_first_not_of(' '), arguments.size()));
    // With 126 characters from 0x0081 the closing zero falls on 0x00FF, the last byte before the
    // program.
    if (tail.size() > 126) tail.resize(126);
    for (char& c : tail) c = char(std::toupper(static_cast<unsigned char>(c)));
    m.memory[0x0080] = uint8_t(tail.size());
    std::memcpy(m.memory + 0x0081, tail.data(), tail.size());
    m.memory[0x0081 + tail.size()] = 0;
    m.memory[0x0050] = 0;
    // A zero word on the stack lets a program end with a plain RET, which goes to the jump at
    // 0x0000.
    m.memory[0xFDFE] = m.memory[0xFDFF] = 0;
    m.cpuRegisters.SP = 0xFDFE;
    m.cpuRegisters.PC = 0x0100;
    TheBdos().dmaAddress = 0x0080;
}

RunOutcome BdosTest::Run() {
    try {
        ProgramStop stop = RunProgram();
        if (stop == ProgramStop::CallStop) return RunOutcome::CallStop;
        return stop == ProgramStop::DebugBreak ? RunOutcome::DebugBreak : RunOutcome::Stopped;
    } catch (const ResumeTransfer&) {
        return RunOutcome::Ended;
    } catch (const ScriptExhausted&) {
        ADD_FAILURE() << "the program waited for a key after the end of the keyboard script";
        EndProgram();
        return RunOutcome::Stopped;
    }
}

RunOutcome BdosTest::RunAsm(const std::string& name, const std::string& arguments) {
    LoadProgram(AsmProgram(name), arguments);
    return Run();
}

CpuRegisters BdosTest::Sentinel(uint8_t c, uint16_t de) {
    CpuRegisters r;
    r.A = 0x5A;
    // 0xD7 has all five 8080 flags set, together with bit 1, which is constantly 1.
    r.F = 0xD7;
    r.B = 0x3C;
    r.C = c;
    r.SetDE(de);
    r.H = 0xA5;
    r.L = 0x96;
    r.SP = 0xFDFC;
    r.PC = 0xFE00;
    return r;
}

CpuRegisters BdosTest::Call(uint8_t c, uint16_t de) {
    CpuRegisters live = Sentinel(c, de);
    Machine& m = TheMachine();
    m.Set(RunFlag::Running);
    BdosCall(m, live);
    m.Clear(RunFlag::Running);
    return live;
}

void BdosTest::Poke(uint16_t address, const std::string& bytes) {
    // The 16-bit address wraps: two bytes poked at 0xFFFF land at 0xFFFF and 0x0000. Peek wraps
    // the same way.
    for (char c : bytes) TheMachine().memory[address++] = uint8_t(c);
}

void BdosTest::Poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t c : bytes) TheMachine().memory[address++] = c;
}

std::string BdosTest::Peek(uint16_t address, size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += char(TheMachine().memory[uint16_t(address + i)]);
    return s;
}

void BdosTest::MakeFcb(uint16_t address, const std::string& name) {
    FillTestFcb(address, name);
}

}  // namespace orvell::test
