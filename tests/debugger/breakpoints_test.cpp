// Breakpoint planting and removal, step preparation and the stop points of
// a break: one HALT per address, and every program byte comes back.
#include <gtest/gtest.h>

#include <vector>

#include "debugger/breakpoints.h"
#include "debugger_fixture.h"

namespace orvell {
namespace {

using test::DebuggerTest;

// Turns the number of a user breakpoint, counted from 0, into its index in the table, which also
// holds the temporary breakpoints. The number is not checked.
constexpr int User(int n) { return FirstUserBreakpoint + n; }

class Planting : public DebuggerTest {
protected:
    // Byte a is a * 7 + 3 modulo 256, so neighbours differ and a value repeats only after 256
    // addresses. HALT, 76h, falls on addresses ending in 35h (35h * 7 + 3 = 176h). The tests plant
    // elsewhere, so a HALT found there was planted or put there by the test.
    void SetUp() override {
        DebuggerTest::SetUp();
        // A recognisable program image, so that a lost byte shows.
        for (uint32_t a = 0; a < MemorySize; ++a) Memory()[a] = uint8_t(a * 7 + 3);
    }
    // Copies the whole memory. Take it after the test has laid down its program and before
    // anything is planted, or the comparison at the end blames the wrong side.
    static std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(Memory(), Memory() + MemorySize); }
    // Reports the first differing address and gives up, so that a badly damaged image yields one
    // failure instead of thousands.
    static bool SameAs(const std::vector<uint8_t>& image) {
        for (uint32_t a = 0; a < MemorySize; ++a)
            if (Memory()[a] != image[a]) {
                // The hex setting stays on for the rest of the message, so both bytes are in hex
                // as well. They are cast to int because a uint8_t would print as a character.
                ADD_FAILURE() << "byte at " << std::hex << a << " is " << int(Memory()[a]) << ", was "
                              << int(image[a]);
                return false;
            }
        return true;
    }
    // Adds one for each listed address that holds a HALT, whether it was planted or belongs to the
    // program.
    static int Halts(std::initializer_list<uint16_t> addresses) {
        int n = 0;
        for (uint16_t a : addresses) n += Memory()[a] == HaltOpcode;
        return n;
    }
    // Writes the entry straight into the table and plants nothing; whatever the entry held is
    // overwritten. The saved byte of 0 is a filler until planting stores the real one. Pass
    // Defined alone for a disabled breakpoint.
    static void DefineUser(int n, uint16_t address, uint8_t flags = BreakpointFlag::Active) {
        Breakpoints().table[User(n)] = {address, 0, flags};
    }
};

TEST_F(Planting, PlantAndRemoveRestoresTheByte) {
    const auto image = Snapshot();
    PlantBreakpoint(TemporaryBreakpoint0, 0x0100);
    const BreakpointEntry& e = Breakpoints().table[TemporaryBreakpoint0];
    EXPECT_EQ(e.address, 0x0100);
    EXPECT_EQ(e.flags, BreakpointFlag::Active);
    // The pattern gives 0100h * 7 + 3 = 703h, so the byte saved here is 03.
    EXPECT_EQ(e.savedByte, image[0x0100]);
    EXPECT_EQ(Memory()[0x0100], HaltOpcode);
    EXPECT_TRUE(AnyBreakpointPlanted());
    RemoveBreakpoints();
    EXPECT_FALSE(AnyBreakpointPlanted());
    EXPECT_TRUE(SameAs(image));
    // Removing twice changes nothing, even after the program wrote there.
    Memory()[0x0100] = 0x55;
    // The byte saved earlier was 03. If the first removal had left its record standing, this call
    // would write 03 over the 55.
    RemoveBreakpoints();
    EXPECT_EQ(Memory()[0x0100], 0x55);
}

TEST_F(Planting, FindBreakpointTakesTheFirstDefinedEntryOfTheRange) {
    // Three entries set the trap: a temporary and a user one share 0200, so the range decides
    // which is found, and the one at 0300 has an address but is not defined.
    Breakpoints().table[TemporaryBreakpoint1] = {0x0200, 0, BreakpointFlag::Active};
    DefineUser(4, 0x0200, BreakpointFlag::Defined);   // disabled, still found
    DefineUser(1, 0x0300, BreakpointFlag::Enabled);   // not defined: free
    EXPECT_EQ(FindBreakpoint(0x0200, BreakpointRange::All), TemporaryBreakpoint1);
    EXPECT_EQ(FindBreakpoint(0x0200, BreakpointRange::User), User(4));
    EXPECT_EQ(FindBreakpoint(0x0300, BreakpointRange::All), -1);
    EXPECT_EQ(FindBreakpoint(0x0400, BreakpointRange::All), -1);
    ClearBreakpoints();
    EXPECT_EQ(FindBreakpoint(0x0200, BreakpointRange::All), -1);
    // Goes over the flags of the whole table, which takes in the entry at 0300 that the search
    // passed over although its Enabled flag was set.
    for (const BreakpointEntry& e : Breakpoints().table) EXPECT_EQ(e.flags, 0);
}

TEST_F(Planting, GoPlantsActiveEntriesAndATemporaryGivesWayToAUserBreakpoint) {
    const auto image = Snapshot();
    DefineBreakpoint(TemporaryBreakpoint0, 0x0200);   // G ,200
    DefineUser(0, 0x0200);
    DefineUser(1, 0x0300);
    DefineUser(2, 0x0400, BreakpointFlag::Defined);   // disabled: not planted
    // The step mode decides what InstallBreakpoints plants: Go takes the active user breakpoints
    // too, Trace leaves them out.
    Breakpoints().stepMode = StepMode::Go;
    InstallBreakpoints();
    // Both wanted 0200. The temporary entry is freed altogether, so the stop there counts as user
    // breakpoint 0, which alone holds the saved byte.
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint0].flags, 0);
    EXPECT_FALSE(Breakpoints().planted[TemporaryBreakpoint0]);
    EXPECT_TRUE(Breakpoints().planted[User(0)]);
    EXPECT_EQ(Breakpoints().table[User(0)].savedByte, image[0x0200]);
    EXPECT_EQ(Halts({0x0200, 0x0300}), 2);
    EXPECT_EQ(Memory()[0x0400], image[0x0400]);
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));
}

TEST_F(Planting, TracePlantsOnlyTheTemporaryBreakpoints) {
    const auto image = Snapshot();
    DefineUser(0, 0x0200);
    Registers().PC = 0x0100;
    Put(0x0100, {0x00});   // NOP
    Breakpoints().stepMode = StepMode::Trace;
    Breakpoints().stepCount = 1;
    EXPECT_EQ(PrepareStep(M()), DebuggerResult::Resume);
    InstallBreakpoints();
    // NOP is one byte long, so the step ends at 0101. The user breakpoint at 0200 stays out of
    // memory although it is active, because the mode is Trace.
    EXPECT_EQ(Memory()[0x0101], HaltOpcode);
    EXPECT_NE(Memory()[0x0200], HaltOpcode);
    RemoveBreakpoints();
    // The NOP was put in after the snapshot, so it is the test's own change and has to be undone
    // before the comparison.
    Memory()[0x0100] = image[0x0100];
    EXPECT_TRUE(SameAs(image));
}

TEST_F(Planting, TemporaryAndUserAtPcInGoPlantTheUserBreakpointThere) {
    Put(0x0100, {0x3E, 0x01});
    const auto image = Snapshot();
    Registers().PC = 0x0100;
    DefineUser(5, 0x0100);
    Breakpoints().stepMode = StepMode::Go;
    InstallBreakpoints();
    EXPECT_EQ(Memory()[0x0100], HaltOpcode);   // G stops at once at PC
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));
}

TEST_F(Planting, CallToTheNextInstructionPlantsOneHalt) {
    Put(0x0100, {0xCD, 0x03, 0x01});   // CALL 0103
    const auto image = Snapshot();
    Registers().PC = 0x0100;
    Breakpoints().stepMode = StepMode::Trace;
    Breakpoints().stepCount = 1;
    ASSERT_EQ(PrepareStep(M()), DebuggerResult::Resume);
    // The CALL takes three bytes from 0100, so the next instruction and the call target are both
    // 0103, and the two temporaries meet there.
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint0].address, 0x0103);
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint1].address, 0x0103);
    InstallBreakpoints();
    EXPECT_TRUE(Breakpoints().planted[TemporaryBreakpoint0]);
    EXPECT_FALSE(Breakpoints().planted[TemporaryBreakpoint1]);
    // The second entry stays active but has no HALT of its own. Planted as well, it would have
    // saved the first one's HALT as the program's byte.
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint1].flags, BreakpointFlag::Active);
    EXPECT_EQ(Memory()[0x0103], HaltOpcode);
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));
}

TEST_F(Planting, AProgramHaltUnderABreakpointAndARepeatedInstallKeepTheProgramBytes) {
    Put(0x0200, {HaltOpcode});
    // The image holds the program's own HALT at 0200, so removal has to leave a HALT there while
    // it takes the one at 0300 away.
    const auto image = Snapshot();
    DefineUser(0, 0x0200);
    DefineUser(1, 0x0300);
    Breakpoints().stepMode = StepMode::Go;
    InstallBreakpoints();
    InstallBreakpoints();   // must not save a planted HALT as the program's byte
    // 0300h * 7 + 3 ends in 03. A second save would have read the planted 76 instead, and the
    // removal would then leave a HALT in the program.
    EXPECT_EQ(Breakpoints().table[User(1)].savedByte, image[0x0300]);
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));
}

TEST_F(Planting, EndOfProgramForgetsTheFlagsButRemovalStillRestores) {
    const auto image = Snapshot();
    DefineBreakpoint(TemporaryBreakpoint0, 0x0105);
    DefineBreakpoint(TemporaryBreakpoint1, 0x0900);
    Breakpoints().stepMode = StepMode::Trace;
    InstallBreakpoints();
    // Frees the table entries but not the record of what is planted. Removal goes by that record
    // and the saved bytes, not by the flags, so 0105 and 0900 still come back.
    ForgetTemporaryBreakpoints();
    EXPECT_EQ(FindBreakpoint(0x0105, BreakpointRange::All), -1);
    EXPECT_TRUE(AnyBreakpointPlanted());
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));
}

// A start with DEBUG ON that a Ctrl-C abandoned before it ran leaves its
// start HALT on record; the next program read over it must neither lose its
// own start stop nor get the old program's byte put back.
TEST_F(Planting, ClearingBeforeTheNextStartForgetsAHaltOfAnAbandonedStart) {
    PlantBreakpoint(TemporaryBreakpoint0, 0x0100);   // the abandoned start
    Memory()[0x0100] = 0x3E;                          // the next program's first byte
    // Taken after the new byte is in place, so the image expects 3E at 0100. The old program's
    // byte there was 03.
    const auto image = Snapshot();
    // Drops the record without touching memory. RemoveBreakpoints in its place would write the old
    // 03 over the new program's 3E.
    ClearBreakpoints();
    EXPECT_FALSE(AnyBreakpointPlanted());
    PlantBreakpoint(TemporaryBreakpoint0, 0x0100);    // DEBUG ON again
    EXPECT_EQ(Memory()[0x0100], HaltOpcode);
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));

    // DEBUG OFF for the next start: a later removal leaves the new byte.
    PlantBreakpoint(TemporaryBreakpoint0, 0x0100);
    Memory()[0x0100] = 0x3E;
    ClearBreakpoints();
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));
}

TEST_F(Planting, PrepareStepSetsTheTemporaryBreakpointsByMode) {
    struct StepCase {
        const char* what;
        std::vector<uint8_t> bytes;
        StepMode mode;
        uint16_t next;
        // An int, since a uint16_t has no value to spare for "none": all of 0000 to FFFF are
        // addresses.
        int target;   // -1: temporary breakpoint 1 stays free
    };
    // The next address is 0100 plus the length of the instruction, and the target is where it may
    // go instead: JR NZ with 10 gives 0102 + 10 = 0112. Proceed drops the target of CALL and RST,
    // whose routine is to run through, but keeps that of a jump or a return, because the program
    // may not come back to the next address.
    const std::vector<StepCase> cases = {
        {"T on CALL", {0xCD, 0x34, 0x12}, StepMode::Trace, 0x0103, 0x1234},
        {"P on CALL", {0xCD, 0x34, 0x12}, StepMode::Proceed, 0x0103, -1},
        {"P on RST", {0xFF}, StepMode::Proceed, 0x0101, -1},
        {"T on RST 38H", {0xFF}, StepMode::Trace, 0x0101, 0x0038},
        {"T on RET", {0xC9}, StepMode::Trace, 0x0101, 0x5678},
        {"P on RET NZ", {0xC0}, StepMode::Proceed, 0x0101, 0x5678},
        {"T on JP (HL)", {0xE9}, StepMode::Trace, 0x0101, 0x4321},
        {"P on JR NZ", {0x20, 0x10}, StepMode::Proceed, 0x0102, 0x0112},
        {"T on LD A,n", {0x3E, 0x00}, StepMode::Trace, 0x0102, -1},
    };
    for (const StepCase& c : cases) {
        Reset();
        for (size_t i = 0; i < c.bytes.size(); ++i) Memory()[0x0100 + i] = c.bytes[i];
        Registers().PC = 0x0100;
        Registers().SetHL(0x4321);
        Registers().SP = 0x8000;
        // The return address for the RET cases, low byte first as the Z80 keeps it: 78 56 at SP
        // reads as 5678.
        Put(0x8000, {0x78, 0x56});
        Breakpoints().stepMode = c.mode;
        Breakpoints().stepCount = 3;
        EXPECT_EQ(PrepareStep(M()), DebuggerResult::Resume) << c.what;
        // Preparing a step uses it up, so 3 becomes 2 before the program has run.
        EXPECT_EQ(Breakpoints().stepCount, 2) << c.what;
        const BreakpointEntry& t0 = Breakpoints().table[TemporaryBreakpoint0];
        const BreakpointEntry& t1 = Breakpoints().table[TemporaryBreakpoint1];
        EXPECT_EQ(t0.flags, BreakpointFlag::Active) << c.what;
        EXPECT_EQ(t0.address, c.next) << c.what;
        if (c.target < 0) {
            EXPECT_EQ(t1.flags, 0) << c.what;
        } else {
            EXPECT_EQ(t1.flags, BreakpointFlag::Active) << c.what;
            EXPECT_EQ(t1.address, c.target) << c.what;
        }
        EXPECT_FALSE(AnyBreakpointPlanted()) << c.what;   // planting happens on resume
    }
}

TEST_F(Planting, PrepareStepWithNoStepsLeftChangesNothing) {
    Put(0x0100, {0xCD, 0x34, 0x12});
    Registers().PC = 0x0100;
    Breakpoints().stepMode = StepMode::Trace;
    // No step count is set in this test, so it relies on a count of zero after SetUp. Done instead
    // of Resume keeps the program from running on with no stop prepared.
    EXPECT_EQ(PrepareStep(M()), DebuggerResult::Done);
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint0].flags, 0);
    EXPECT_EQ(Breakpoints().table[TemporaryBreakpoint1].flags, 0);
    Breakpoints().stepCount = 5;
    ClearStepCount();
    EXPECT_EQ(Breakpoints().stepCount, 0);
}

TEST_F(Planting, AMovedTemporaryHandsItsHaltToTheOtherOneAtTheSameAddress) {
    Put(0x0102, {0x00});
    Put(0x0501, {0x00});
    const auto image = Snapshot();
    PlantBreakpoint(TemporaryBreakpoint0, 0x0102);
    PlantBreakpoint(TemporaryBreakpoint1, 0x0102);   // one HALT per address
    ASSERT_TRUE(Breakpoints().planted[TemporaryBreakpoint0]);
    ASSERT_FALSE(Breakpoints().planted[TemporaryBreakpoint1]);
    // Temporary 0 moves on; temporary 1 still stops at 0102.
    PlantBreakpoint(TemporaryBreakpoint0, 0x0501);
    // Leaving 0102 must not lift the HALT, since temporary 1 still counts on it. It passes to
    // temporary 1 together with the program's byte 00, which the image check after the removal
    // proves.
    EXPECT_EQ(Memory()[0x0102], HaltOpcode);
    EXPECT_TRUE(Breakpoints().planted[TemporaryBreakpoint1]);
    EXPECT_EQ(Memory()[0x0501], HaltOpcode);
    RemoveBreakpoints();
    EXPECT_TRUE(SameAs(image));
}

// Steps run on the real interpreter.
class Stepping : public Planting {
protected:
    // One resume as the debugger does it: plant, run to the stop, remove.
    static void Resume() {
        InstallBreakpoints();
        // An ASSERT may stand here because Resume returns void. When it fails it leaves this
        // function alone; the calling test goes on.
        ASSERT_EQ(RunCpu(TheMachine()), CpuStop::Stopped);
        RemoveBreakpoints();
        // Comes after the removal and frees the two temporaries, so that the stops of this step do
        // not end the next resume as well.
        ForgetTemporaryBreakpoints();
    }
    void SetUp() override {
        Planting::SetUp();
        // 0100: CALL 0200 / 0103: NOP ... 0200: INC A / RET
        Put(0x0100, {0xCD, 0x00, 0x02, 0x00});
        Put(0x0200, {0x3C, 0xC9});
        Registers().PC = 0x0100;
        // The CALL pushes its return address 0103 below this, so it lands in EFFE and EFFF and SP
        // becomes EFFE.
        Registers().SP = 0xF000;
        Registers().A = 0;
    }
};

TEST_F(Stepping, TraceStepsIntoTheCallAndProceedRunsItThrough) {
    const auto image = Snapshot();
    Breakpoints().stepMode = StepMode::Trace;
    Breakpoints().stepCount = 1;
    ASSERT_EQ(PrepareStep(M()), DebuggerResult::Resume);
    Resume();
    EXPECT_EQ(Registers().PC, 0x0200);
    EXPECT_EQ(Registers().SP, 0xEFFE);

    // The trace stopped inside the routine with the return address still on the stack. PC and SP
    // go back to their start so that Proceed meets the same CALL.
    Registers().PC = 0x0100;
    Registers().SP = 0xF000;
    Breakpoints().stepMode = StepMode::Proceed;
    Breakpoints().stepCount = 1;
    ASSERT_EQ(PrepareStep(M()), DebuggerResult::Resume);
    Resume();
    EXPECT_EQ(Registers().PC, 0x0103);
    // The trace stopped at 0200 before INC A ran, so this 1 comes from Proceed, which ran the
    // routine exactly once.
    EXPECT_EQ(Registers().A, 1);
    EXPECT_EQ(Registers().SP, 0xF000);
    // The stack bytes the CALL pushed are the program's own doing.
    for (uint16_t a : {0xEFFE, 0xEFFF}) Memory()[a] = image[a];
    EXPECT_TRUE(SameAs(image));
}

TEST_F(Stepping, TraceRunsTheInstructionUnderAUserBreakpointAndGoStopsOnIt) {
    DefineUser(0, 0x0100);
    Breakpoints().stepMode = StepMode::Go;
    Resume();
    // The stop leaves PC on the breakpoint itself, not behind the HALT, so the instruction there
    // is still to be run.
    EXPECT_EQ(Registers().PC, 0x0100);
    EXPECT_EQ(Memory()[0x0100], 0xCD);

    // A further Go would halt at 0100 again. Trace does not plant user breakpoints, so the CALL
    // under this one can run and the step ends at 0200.
    Breakpoints().stepMode = StepMode::Trace;
    Breakpoints().stepCount = 1;
    ASSERT_EQ(PrepareStep(M()), DebuggerResult::Resume);
    Resume();
    EXPECT_EQ(Registers().PC, 0x0200);
}

}  // namespace
}  // namespace orvell
