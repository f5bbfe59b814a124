// The guard of the command processor's file slots: closed at the end of its
// scope, closed when a break unwinds the command, handed over by Release.
#include "bdos/bdos.h"
#include "bdos/resume.h"
#include "ccp/state.h"
#include "ccp_test.h"

namespace orvell {
namespace {

// Opens small files on a temporary drive, lets HeldFile guards put their handles into the two file
// slots of the shared command state, and then looks at both sides: the slot must read 0 again, and
// host::IsOpen tells what became of the file itself. OpenFile supplies the handles. The guards end
// by leaving their block, by the exception that ServiceBreak throws, or after Release.
class HeldFileTest : public test::DriveTest {
protected:
    host::Handle OpenFile(const char* name) {
        WriteFile('A', name, "x");
        host::Handle handle = 0;
        uint16_t action = 0;
        EXPECT_EQ(host::Open(std::string("A:") + name, handle, action, 0, 0, host::openflag::OpenIfExists,
                             host::openmode::ReadOnly | host::openmode::DenyNone),
                  host::err::None);
        return handle;
    }
};

TEST_F(HeldFileTest, ClosesAtTheEndOfItsScopeOrWhenABreakUnwindsIt) {
    CommandState& state = TheCommandProcessor();
    const host::Handle one = OpenFile("ONE.TXT");
    {
        HeldFile held(state.fileSlot1, one);
        EXPECT_EQ(state.fileSlot1, one);
    }
    EXPECT_EQ(state.fileSlot1, 0);
    EXPECT_FALSE(host::IsOpen(one));

    const host::Handle source = OpenFile("SOURCE.TXT");
    const host::Handle destination = OpenFile("DEST.TXT");
    test::ScriptedTerminal terminal("");
    test::OutputCapture capture;
    TheBdos().abortRequested = true;   // a Ctrl-C while the command works
    bool transferred = false;
    try {
        HeldFile heldSource(state.fileSlot1, source);
        HeldFile heldDestination(state.fileSlot2, destination);
        // With abortRequested set this throws ResumeTransfer, so both guards are destroyed by
        // stack unwinding; without the throw, transferred stays false and the test fails.
        ServiceBreak();
    } catch (const ResumeTransfer&) {
        transferred = true;
    }
    capture.Stop();
    EXPECT_TRUE(transferred);
    EXPECT_EQ(capture.Text(), "^C\r\n");
    EXPECT_EQ(state.fileSlot1, 0);
    EXPECT_EQ(state.fileSlot2, 0);
    EXPECT_FALSE(host::IsOpen(source));
    EXPECT_FALSE(host::IsOpen(destination));
}

TEST_F(HeldFileTest, ReleaseHandsTheOpenFileOver) {
    CommandState& state = TheCommandProcessor();
    const host::Handle file = OpenFile("BATCH.SUB");
    host::Handle taken = 0;
    {
        HeldFile held(state.fileSlot1, file);
        taken = held.Release();
        held.Close();   // nothing left to close
    }
    EXPECT_EQ(taken, file);
    EXPECT_EQ(state.fileSlot1, 0);
    EXPECT_TRUE(host::IsOpen(file));
    // After Release no guard owns the handle any more, so the test closes it itself.
    host::Close(file);
}

}  // namespace
}  // namespace orvell
