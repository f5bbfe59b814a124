// The debugger as a user meets it: orvell under a pseudo-terminal, a
// program that stops, and the debugger's commands typed at its prompt.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;

const std::string Interruption = "\r\nProgrammunterbrechung!\r\nKurzanleitung mit 'H'\r\n";

// A listing line: address and bytes, the mnemonic at column 20.
std::string Listing(const std::string& bytes, const std::string& instruction) {
    std::string line = bytes;
    line.resize(20, ' ');
    return line + instruction;
}

class DebugSession : public OrvellTest {
protected:
    void Start(std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> env = DefaultEnvironment(drive.Path(), {"CPU", "PORTS"});
        for (auto& [k, v] : extra) env[k] = v;
        s = std::make_unique<PtySession>(ORVELL_BINARY, std::vector<std::string>{}, drive.Path(), env);
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    }
    // Types line and returns what the system writes after the line's echo up
    // to the next prompt (which is not part of the result).
    std::string Type(const std::string& line, const std::string& prompt = DebuggerPrompt) {
        const size_t mark = s->Output().size();
        s->Type(line + "\r");
        const std::string echo = line + "\r\n";
        EXPECT_TRUE(s->Expect(echo)) << line << ":\n" << s->Output().substr(mark);
        const size_t begin = s->Output().find(echo, mark) + echo.size();
        EXPECT_TRUE(s->Expect(prompt)) << line << ":\n" << s->Output().substr(mark);
        const size_t end = s->Output().find(prompt, begin);
        return s->Output().substr(begin, end - begin);
    }

    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    std::unique_ptr<PtySession> s;
};

TEST_F(DebugSession, WalkThroughTheCommands) {
    Install("PROG.COM", "DEBUG_MAIN");
    Start();

    // The HALT at 0105 stops the program: message, register line, listing line.
    EXPECT_EQ(Type("prog"), Interruption +
                                "F=S0Z0A0P0C0 A=02 BC=0000 DE=0000 HL=0000 PC=0105 SP=FDFE IFF=0\r\n" +
                                Listing("0105 76", "HALT    ") + "\r\n");

    EXPECT_EQ(Type("D 120 L 10"),
              "0120\t48 45 4C 4C 4F 2C 20 44-45 42 55 47 47 45 52 21 HELLO, DEBUGGER!\r\n");
    EXPECT_EQ(Type("l 100 105"), Listing("0100 3E 01", "LD      A,01") + "\r\n" +
                                     Listing("0102 CD 10 01", "CALL    0110") + "\r\n" +
                                     Listing("0105 76", "HALT    ") + "\r\n");

    // E, F, M and S, each checked with a dump.
    EXPECT_EQ(Type("E 130 'abc' 1234"), "");
    EXPECT_EQ(Type("D 130 L 5").substr(0, 20), "0130\t61 62 63 34 12 ");
    EXPECT_EQ(Type("F 140 L 6 'xy'"), "");
    EXPECT_EQ(Type("M 140 L 3 150"), "");
    EXPECT_EQ(Type("D 140 L 20").substr(0, 25), "0140\t78 79 78 79 78 79 00");
    EXPECT_EQ(Type("S 100 L 60 'xy'"), "0140\r\n0142\r\n0144\r\n0150\r\n");
    EXPECT_EQ(Type("M 140 L 3"), "Syntax - Fehler\r\n");

    // Breakpoints.
    EXPECT_EQ(Type("BP 111"), "");
    EXPECT_EQ(Type("BP 111"), "Breakpoint bereits definiert\r\n");
    EXPECT_EQ(Type("bl"), "0 e 0111\r\n");
    EXPECT_EQ(Type("BC 0"), "");
    EXPECT_EQ(Type("BL"), "");

    // G to a breakpoint: no message, the marker on the listing line.
    EXPECT_EQ(Type("R PC 100"), "");
    EXPECT_EQ(Type("BP 110"), "");
    std::string marked = Listing("0110 3C", "INC     A");
    marked.resize(40, ' ');
    EXPECT_EQ(Type("G"), "F=S0Z0A0P0C0 A=01 BC=0000 DE=0000 HL=0000 PC=0110 SP=FDFC IFF=0\r\n" + marked +
                             ";Br 0 (e)\r\n");
    EXPECT_EQ(Type("BC"), "");   // the one at PC

    // T steps into the called routine, P runs it through.
    EXPECT_EQ(Type("R PC 102"), "");
    std::string traced = Type("T");
    EXPECT_NE(traced.find("PC=0110"), std::string::npos) << traced;
    EXPECT_NE(traced.find(Listing("0110 3C", "INC     A") + "\r\n"), std::string::npos) << traced;
    EXPECT_EQ(Type("R PC 102"), "");
    std::string proceeded = Type("P");
    EXPECT_NE(proceeded.find("PC=0105"), std::string::npos) << proceeded;
    EXPECT_EQ(Count(proceeded, "Programmunterbrechung"), 0u);

    // T 3: three register displays, then one prompt.
    EXPECT_EQ(Type("R PC 100"), "");
    std::string steps = Type("T 3");
    EXPECT_EQ(Count(steps, "F=S"), 3u) << steps;
    const size_t p1 = steps.find("PC=0102"), p2 = steps.find("PC=0110"), p3 = steps.find("PC=0111");
    ASSERT_TRUE(p1 != std::string::npos && p2 != std::string::npos && p3 != std::string::npos) << steps;
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);

    // R with its flag and name forms; O.
    EXPECT_EQ(Type("RF"), "Syntax - Fehler\r\n");
    EXPECT_EQ(Type("RA=FF"), "");
    EXPECT_EQ(Type("R PC 100"), "");
    EXPECT_EQ(Type("rsp=fdfe"), "");
    EXPECT_EQ(Type("O"), "");
    EXPECT_EQ(Type("R"), "F=S0Z0A0P0C0 A=FF BC=0000 DE=0000 HL=0000 PC=0102 SP=FDFE IFF=0\r\n" +
                             Listing("0102 CD 10 01", "CALL    0110") + "\r\n");
    EXPECT_EQ(Type("X"), "Syntax - Fehler\r\n");
    EXPECT_EQ(Type("T 1x"), "zu gro\xC3\x9F" "e oder falsche Zahl\r\n");

    // The program ends by JP 0: one line says so, then the debugger's prompt.
    EXPECT_EQ(Type("R PC 106"), "");
    EXPECT_EQ(Type("G"), "Programm beendet\r\n");

    // Q: the command prompt again.
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(DebugSession, GoFromALoopBreakpointAndStopLinesOfTheirOwn) {
    Install("LOOP.COM", "DEBUG_LOOP");
    Start({{"DEBUG", "ON"}});
    EXPECT_NE(Type("loop").find("PC=0100"), std::string::npos);
    EXPECT_EQ(Type("BP 103"), "");
    // Once per round at the breakpoint: A holds the rounds counted so far.
    for (const char* a : {" A=00 ", " A=01 ", " A=02 "}) {
        const std::string stop = Type("G");
        EXPECT_EQ(stop.substr(0, 3), "F=S") << stop;
        EXPECT_NE(stop.find(a), std::string::npos) << a << " in " << stop;
        EXPECT_NE(stop.find("PC=0103"), std::string::npos) << stop;
    }
    // P from a breakpoint on a CALL returns after the call; the text the
    // call wrote leaves its line open, so the register line starts a new one.
    EXPECT_EQ(Type("BP 10F"), "");
    EXPECT_NE(Type("G").find(" A=03 BC=0009 DE=011E HL=012A PC=010F"), std::string::npos);
    const std::string proceeded = Type("P");
    EXPECT_EQ(proceeded.substr(0, 16), "drei Runden\r\nF=S") << proceeded;
    EXPECT_NE(proceeded.find("PC=0112 SP=FDFE"), std::string::npos) << proceeded;
    // The end of the program: its text, a line of its own saying so, the prompt.
    EXPECT_EQ(Type("R PC 113"), "");
    EXPECT_EQ(Type("G"), "drei Runden\r\nProgramm beendet\r\n");
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(DebugSession, SymbolsOfAProgramAssembledWithMac) {
    ORVELL_REQUIRE_CORPUS();
    drive.Write("MAC.COM", ReadFileBytes(CorpusPath("programs/MAC.COM")));
    drive.Write("LOAD.COM", ReadFileBytes(CorpusPath("cpm22/LOAD.COM")));
    drive.Write("TEST.ASM",
                "\tORG\t100H\r\n"
                "START:\tLXI\tH,COUNT\r\n"
                "LOOP:\tINR\tM\r\n"
                "\tMOV\tA,M\r\n"
                "\tCPI\t3\r\n"
                "\tJNZ\tLOOP\r\n"
                "\tCALL\tDONE\r\n"
                "\tJMP\t0\r\n"
                "DONE:\tRET\r\n"
                "COUNT:\tDB\t0\r\n"
                "BUFFER:\tDS\t16\r\n"
                "\tEND\tSTART\r\n\x1a");
    Start();
    EXPECT_NE(Type("mac test", Prompt).find("END OF ASSEMBLY"), std::string::npos);
    Type("load test", Prompt);
    ASSERT_TRUE(drive.Exists("TEST.COM") && drive.Exists("TEST.SYM"));

    // Loaded with the program; the register display shows no symbols.
    Type("set debug=on", Prompt);
    const std::string start = Type("test");
    EXPECT_EQ(start, "F=S0Z0A0P0C0 A=00 BC=0000 DE=0000 HL=0000 PC=0100 SP=FDFE IFF=0\r\n" +
                         Listing("0100 21 11 01", "LD      HL,0111") + "\r\n");
    auto commented = [](const std::string& bytes, const std::string& instruction, const std::string& name) {
        std::string line = Listing(bytes, instruction);
        line.resize(40, ' ');
        return line + ";" + name + "\r\n";
    };
    EXPECT_EQ(Type("L 100 110"), "START:\r\n" + commented("0100 21 11 01", "LD      HL,0111", "COUNT") +
                                     "LOOP:\r\n" + Listing("0103 34", "INC     (HL)") + "\r\n" +
                                     Listing("0104 7E", "LD      A,(HL)") + "\r\n" +
                                     Listing("0105 FE 03", "CP      03") + "\r\n" +
                                     commented("0107 C2 03 01", "JP      NZ,0103", "LOOP") +
                                     commented("010A CD 10 01", "CALL    0110", "DONE") +
                                     Listing("010D C3 00 00", "JP      0000") + "\r\n" + "DONE:\r\n" +
                                     Listing("0110 C9", "RET     ") + "\r\n");
    EXPECT_EQ(Type("Y"), "0100 START\r\n0103 LOOP\r\n0110 DONE\r\n0111 COUNT\r\n0112 BUFFER\r\n");

    // BP .LOOP and G stop there, once per round; BL names the place.
    EXPECT_EQ(Type("BP .LOOP"), "");
    EXPECT_EQ(Type("BP .DONE+0"), "");
    EXPECT_EQ(Type("BP .COUNT-2"), "");
    EXPECT_EQ(Type("BL"), "0 e 0103 .LOOP\r\n1 e 0110 .DONE\r\n2 e 010F .LOOP+C\r\n");
    EXPECT_EQ(Type("BC 1"), "");
    EXPECT_EQ(Type("BC 2"), "");
    EXPECT_NE(Type("G").find(" A=00 BC=0000 DE=0000 HL=0111 PC=0103"), std::string::npos);
    EXPECT_NE(Type("G").find(" A=01 "), std::string::npos);
    EXPECT_EQ(Type("D .COUNT L 1").substr(0, 20), "0110\t   01          ");
    EXPECT_EQ(Type("G .NOWHERE"), "zu gro\xC3\x9F" "e oder falsche Zahl\r\n");

    // A malformed file loads what it can; a file that is no symbol file
    // loads nothing, silently; a missing one is reported.
    drive.Write("BAD.SYM", "0100 START\tZZZZ OOPS\t0105 LOST\r\n0200 KEPT\r\nnonsense\r\n0300\r\n\x1a");
    EXPECT_EQ(Type("Y bad.sym"), "");
    EXPECT_EQ(Type("Y"), "0100 START\r\n0200 KEPT\r\n");
    EXPECT_EQ(Type("Y TEST.COM"), "");
    EXPECT_EQ(Type("Y"), "");
    EXPECT_NE(Type("Y NOPE.SYM").find("SYS"), std::string::npos);
    EXPECT_EQ(Type("Y TEST.SYM"), "");
    EXPECT_EQ(Type("Y-"), "");
    EXPECT_EQ(Type("L 100 L 1"), commented("0100 21 11 01", "LD      HL,0111", "COUNT").substr(0, 35) + "\r\n");
    Type("Q", Prompt);

    // RUN loads them as well.
    EXPECT_NE(Type("run test.com").find("PC=0100"), std::string::npos);
    EXPECT_EQ(Type("Y").substr(0, 12), "0100 START\r\n");
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(DebugSession, Z80ProgramStopsWithAHintUntilSetCpuZ80) {
    Install("Z80HI.COM", "Z80_HELLO");
    Start();
    const std::string stop = Type("z80hi");
    EXPECT_EQ(stop.substr(0, Interruption.size()), Interruption) << stop;
    const std::string hint =
        "Z80-Befehl: mit SET CPU=Z80 laufen Z80-Programme,\r\n"
        "mit SET CPU=AUTO wechseln 8080-Programme beim ersten Z80-Befehl\r\n";
    EXPECT_EQ(stop.substr(Interruption.size(), hint.size()), hint) << stop;
    EXPECT_NE(stop.find(Listing("0100 18 0B", "JR      010D")), std::string::npos) << stop;
    EXPECT_EQ(Type("Q", Prompt), "\r\n");

    // The setting holds from the next program on.
    EXPECT_EQ(Type("SET CPU=z80", Prompt), "\r\n");
    EXPECT_NE(Type("SET", Prompt).find("CPU=z80"), std::string::npos);
    EXPECT_EQ(Type("z80hi", Prompt), "Z80 aktiv\r\n\r\n");

    // In the debugger the program steps as a Z80, with the second register line.
    EXPECT_EQ(Type("SET DEBUG=ON", Prompt), "\r\n");
    const std::string start = Type("z80hi");
    EXPECT_NE(start.find("\r\nIX=0000 IY=0000 AF'="), std::string::npos) << start;
    const std::string steps = Type("T 2");
    EXPECT_NE(steps.find("PC=010D"), std::string::npos) << steps;
    EXPECT_NE(steps.find("IX=0102 IY="), std::string::npos) << steps;
    EXPECT_EQ(Type("G"), "Z80 aktiv\r\nProgramm beendet\r\n");
    EXPECT_EQ(Type("Q", Prompt), "\r\n");
}

// CPU=AUTO and PORTS=IGNORE from the environment: the programs run to their
// end without a stop; PORTS=STOP and CPU=8080 stop them again at once.
TEST_F(DebugSession, CpuAutoAndPortsIgnoreRunWithoutAStop) {
    Install("AUTO.COM", "STOP_AUTO");
    Install("PORTS.COM", "STOP_PORTS");
    Start({{"CPU", "auto"}, {"PORTS", "Ignore"}});
    EXPECT_EQ(Type("auto", Prompt), "46\r\n");
    EXPECT_EQ(Type("ports", Prompt), "FF!\r\n");
    EXPECT_EQ(Type("SET PORTS=STOP", Prompt), "\r\n");
    EXPECT_NE(Type("ports").find(Listing("0102 D3 10", "OUT     (10),A")), std::string::npos);
    EXPECT_EQ(Type("Q", Prompt), "\r\n");
    EXPECT_EQ(Type("SET CPU=8080", Prompt), "\r\n");
    EXPECT_NE(Type("auto").find("SET CPU=AUTO"), std::string::npos);
    EXPECT_EQ(Type("Q", Prompt), "\r\n");
}

TEST_F(DebugSession, DebugOnInTheEnvironmentStartsInTheDebugger) {
    Install("PROG.COM", "DEBUG_MAIN");
    Start({{"DEBUG", "ON"}, {"DEB-PROMPT", "deb$G"}});
    EXPECT_EQ(Type("prog", "deb>"), "F=S0Z0A0P0C0 A=00 BC=0000 DE=0000 HL=0000 PC=0100 SP=FDFE IFF=0\r\n" +
                                        Listing("0100 3E 01", "LD      A,01") + "\r\n");
    EXPECT_EQ(Type("D 100 L 2", "deb>").substr(0, 11), "0100\t3E 01 ");   // the program's own byte
    EXPECT_EQ(Type("G", "deb>").substr(0, Interruption.size()), Interruption);   // the HALT at 0105
    Type("q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(DebugSession, RunWithDebugOnStopsAtTheStartAddress) {
    Install("PROG.COM", "DEBUG_MAIN");
    Start({{"DEBUG", "ON"}});
    // Loaded at 8000, started at 8002: the stop is before the first
    // instruction, without the interruption message, with RUN's SP.
    EXPECT_EQ(Type("run prog.com 8000 8002"),
              "F=S0Z0A0P0C0 A=00 BC=0000 DE=0000 HL=0000 PC=8002 SP=FFFF IFF=0\r\n" +
                  Listing("8002 CD 10 01", "CALL    0110") + "\r\n");
    EXPECT_EQ(Type("D 8002 L 1").substr(0, 14), "8000\t      CD ");   // the program's own byte
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(DebugSession, DebuggerPromptCanDrawTheStatusLine) {
    Install("PROG.COM", "DEBUG_MAIN");
    Start({{"DEBUG", "ON"}, {"DEB-PROMPT", "$Jdbg$G"}});
    const std::string start = Type("prog", "dbg>");
    EXPECT_EQ(start.substr(0, 3), "F=S") << start;
    const size_t line = start.find("\x1b[s\x1b[1;1H");
    ASSERT_NE(line, std::string::npos) << start;
    EXPECT_NE(start.find(" Z80 - Debugger      Strg+Esc = Programmauswahl", line), std::string::npos);
    EXPECT_EQ(start.substr(start.size() - 3), "\x1b[u");   // the prompt's text follows the line
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(DebugSession, DebugSetWithSetTakesEffectAtTheNextStart) {
    Install("PROG.COM", "DEBUG_MAIN");
    Start();
    Type("set debug=on", Prompt);
    std::string start = Type("prog");
    EXPECT_EQ(start.substr(0, 3), "F=S") << start;
    EXPECT_NE(start.find("PC=0100"), std::string::npos) << start;
    Type("Q", Prompt);
    Type("set debug=off", Prompt);
    EXPECT_EQ(Type("prog").substr(0, Interruption.size()), Interruption);
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

TEST_F(DebugSession, CtrlCWithDebugOnStopsAnEndlessLoop) {
    Install("SPIN.COM", "DEBUG_SPIN");
    Start({{"DEBUG", "ON"}});
    EXPECT_NE(Type("spin").find("PC=0100"), std::string::npos);
    for (int round = 0; round < 2; ++round) {
        s->Type("G\r");
        ASSERT_TRUE(s->Expect("G\r\n")) << s->Output();
        s->Drain(200ms);
        EXPECT_EQ(s->Recent(), "");   // running
        s->Type("\x03");
        ASSERT_TRUE(s->Expect(DebuggerPrompt)) << s->Output();
        const std::string& out = s->Output();
        const std::string stop = out.substr(out.rfind("G\r\n") + 3);
        EXPECT_EQ(stop.substr(0, 3), "F=S") << stop;   // no message, no ^C
        const size_t pc = stop.find("PC=");
        ASSERT_NE(pc, std::string::npos);
        EXPECT_EQ(stop.substr(pc, 6), "PC=010") << stop;
        EXPECT_GE(stop[pc + 6], '0');
        EXPECT_LE(stop[pc + 6], '2');
        EXPECT_EQ(stop.substr(stop.find("\r\n") + 2, 3), "010") << stop;   // the listing line
        EXPECT_NE(stop.find("HL="), std::string::npos);
    }
    // A Ctrl-C at the prompt: "^C", a new line, the prompt again.
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("^C\r\n" + DebuggerPrompt)) << s->Output();
    EXPECT_EQ(Type("bl"), "");
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

// With DEBUG ON, Ctrl-C while a program waits for a key stops it at once,
// before the waiting call: the registers on the call's trap and the call
// itself; going on waits again.
TEST_F(DebugSession, CtrlCWithDebugOnDuringAConsoleWaitStopsAtOnce) {
    Install("WAIT.COM", "DEBUG_WAIT");        // function 1 in a loop, called at 0102
    Install("LINE.COM", "BDOS_WAITLINE");     // "S", function 10 called at 0111
    Install("BIOSW.COM", "BDOS_BIOSWAIT");    // "S", the BIOS input called at 0105
    Start({{"DEBUG", "ON"}});
    // G, the keys, Ctrl-C once the run has written what it writes first;
    // returns the stop's text.
    auto interrupt = [this](const std::string& keys, const std::string& written) {
        s->Type("G\r");
        EXPECT_TRUE(s->Expect("G\r\n")) << s->Output();
        s->Type(keys);
        EXPECT_TRUE(s->Expect(written)) << s->Output();
        s->Drain(200ms);
        EXPECT_EQ(s->Recent(), "");   // waiting
        s->Type("\x03");
        EXPECT_TRUE(s->Expect(DebuggerPrompt, 3s)) << s->Output();
        const std::string& out = s->Output();
        const size_t begin = out.rfind("G\r\n") + 3 + written.size();
        return out.substr(begin, out.size() - DebuggerPrompt.size() - begin);
    };
    auto checkStop = [](const std::string& stop, const std::string& call) {
        EXPECT_EQ(stop.find("^C"), std::string::npos) << stop;
        EXPECT_EQ(stop.find("Programmunterbrechung"), std::string::npos) << stop;
        EXPECT_NE(stop.find("F=S"), std::string::npos) << stop;
        const size_t registers = stop.find("F=S");
        const size_t listing = stop.find("\r\n", registers) + 2;
        const size_t callLine = stop.find("\r\n", listing) + 2;
        EXPECT_EQ(stop.substr(callLine), call + "\r\n") << stop;
        return stop.substr(registers, listing - registers);
    };

    EXPECT_NE(Type("wait").find("PC=0100"), std::string::npos);
    for (int round = 0; round < 2; ++round) {
        // The second time a key goes first: the call carried out anew reads it.
        const std::string stop = round == 0 ? interrupt("", "") : interrupt("x", "x");
        const std::string registers = checkStop(stop, "wartet, Aufruf aus 0105: F1 CONIN");
        EXPECT_NE(registers.find("01 DE="), std::string::npos) << registers;   // C = 1
        EXPECT_NE(registers.find("PC=FE00 SP=FDFC"), std::string::npos) << registers;
    }
    Type("Q", Prompt);

    EXPECT_NE(Type("line").find("PC=0100"), std::string::npos);
    s->Type("G\r");
    ASSERT_TRUE(s->Expect("G\r\nS")) << s->Output();
    s->Type("ab");
    ASSERT_TRUE(s->Expect("ab")) << s->Output();
    s->Type("\x03");
    ASSERT_TRUE(s->Expect(DebuggerPrompt, 3s)) << s->Output();
    const std::string lineStop = s->Output().substr(s->Output().rfind("Sab") + 3);
    checkStop(lineStop.substr(0, lineStop.size() - DebuggerPrompt.size()),
              "wartet, Aufruf aus 0114: F10 READLN     0040 max=08");
    // The line is read anew: "cd" and Enter, then the program's "X".
    s->Type("G\r");
    ASSERT_TRUE(s->Expect("G\r\n")) << s->Output();
    s->Type("cd\r");
    ASSERT_TRUE(s->Expect("cd\rX")) << s->Output();
    ASSERT_TRUE(s->Expect("Programm beendet\r\n" + DebuggerPrompt)) << s->Output();
    EXPECT_EQ(Type("D 40 L 4").substr(0, 16), "0040\t08 02 63 64");
    Type("Q", Prompt);

    EXPECT_NE(Type("biosw").find("PC=0100"), std::string::npos);
    const std::string stop = interrupt("", "S");
    // On the stub behind the BIOS jump table.
    EXPECT_NE(checkStop(stop, "wartet, Aufruf aus 0108: BIOS CONIN").find(" PC=FF"), std::string::npos) << stop;
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

// BF with DEBUG ON from the program's start: the stop before the function
// shows the call as the log would; T, G and P carry it out. The log (TRACE)
// has each call once.
TEST_F(DebugSession, FunctionStopsBeforeTheBdosCarriesTheCallOut) {
    Install("TRACE.COM", "TRACE_CALLS");
    drive.Write("DATA.TXT", std::string(200, 'd'));
    const std::string log = drive.Join("calls.log");
    Start({{"DEBUG", "ON"}, {"TRACE", log}});
    EXPECT_NE(Type("trace data.txt").find("PC=0100"), std::string::npos);
    EXPECT_EQ(Type("BF 9,15"), "");
    EXPECT_EQ(Type("BF"), "F9 PRINT\r\nF15 OPEN\r\n");
    // The registers, the listing line of the trap, the call.
    auto stopAt = [](const std::string& stop, const std::string& registers, const std::string& call) {
        EXPECT_EQ(stop.substr(0, registers.size() + 2), registers + "\r\n") << stop;
        const size_t listing = registers.size() + 2;
        EXPECT_EQ(stop.substr(listing, 13), "FE00 ED ED 00") << stop;
        EXPECT_EQ(stop.substr(stop.find("\r\n", listing) + 2), call + "\r\n") << stop;
    };
    stopAt(Type("G"), "F=S0Z0A0P0C0 A=00 BC=0009 DE=0131 HL=0000 PC=FE00 SP=FDFC IFF=0",
           "Aufruf aus 0108: F9 PRINT       0131 \"Hello\"");
    const std::string traced = Type("T");
    EXPECT_EQ(traced.substr(0, 7), "Hello\r\n") << traced;
    EXPECT_NE(traced.find("PC=FE03"), std::string::npos) << traced;
    const std::string open = Type("G");
    EXPECT_EQ(open.substr(0, 4), "ok\r\n") << open;
    stopAt(open.substr(4), "F=S0Z1A0P1C0 A=00 BC=000F DE=005C HL=0139 PC=FE00 SP=FDFC IFF=0",
           "Aufruf aus 0124: F15 OPEN       005C DATA.TXT EX=00 CR=00 R=000000");
    const std::string proceeded = Type("P");
    EXPECT_NE(proceeded.find(" A=00 "), std::string::npos) << proceeded;
    EXPECT_NE(proceeded.find("PC=FE03"), std::string::npos) << proceeded;
    EXPECT_EQ(Type("BF-"), "");
    EXPECT_EQ(Type("G"), "Programm beendet\r\n");
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);

    const std::string text = drive.Read("calls.log");
    EXPECT_EQ(Count(text, "F9 PRINT"), 1u) << text;
    EXPECT_EQ(Count(text, "F15 OPEN"), 1u) << text;
    EXPECT_NE(text.find("     6 0131 F0 RESET\n"), std::string::npos) << text;
}

TEST_F(DebugSession, BreakOnEndsAResumedProgramAndTheDebuggerPromptFollows) {
    Install("PROG.COM", "DEBUG_MAIN");
    Start({{"BREAK", "ON"}});
    Type("prog");   // stops at its HALT
    EXPECT_EQ(Type("R PC 0"), "");
    EXPECT_EQ(Type("E 0 C3 00 01"), "");   // JP 0100 ...
    EXPECT_EQ(Type("E 100 23 C3 01 01"), "");   // ... INC HL, JP 0101: computes for ever
    s->Type("G\r");
    ASSERT_TRUE(s->Expect("G\r\n")) << s->Output();
    s->Drain(200ms);
    EXPECT_EQ(s->Recent(), "");   // running
    s->Type("\x03");
    ASSERT_TRUE(s->Expect("^C\r\n" + DebuggerPrompt)) << s->Output();
    EXPECT_EQ(s->Recent(), "");
    EXPECT_EQ(Type("D 100 L 4").substr(0, 16), "0100\t23 C3 01 01");
    Type("Q", Prompt);
    s->Type("exit\r");
    EXPECT_EQ(s->Wait(), 1);
}

}  // namespace
}  // namespace orvell::test
