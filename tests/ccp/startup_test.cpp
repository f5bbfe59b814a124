// The start-up switches and the start-up command.
#include "ccp/startup.h"

#include <cstring>
#include <string>

#include "ccp/state.h"
#include "ccp_test.h"

namespace orvell {
namespace {

using test::OutputCapture;

// Runs start-up argument strings through TakeStartArguments and checks what it leaves in the
// command processor's state: the start flags, the pending command text, and whether the message
// SYS1003 was printed. The state is one object shared by the whole process, so each test resets it
// before the call. A switch sets the flags and the text after it becomes the command; text without
// a known switch gives the error and leaves the flags at 0.
TEST(TakeStartArgumentsTest, SwitchesAndCommand) {
    struct Case {
        std::string arguments;
        uint8_t flags;
        const char* command;   // CommandLine afterwards when a command is pending
        bool syntaxError;
    };
    constexpr uint8_t Exit = StartFlag::ExitWhenIdle, Pending = StartFlag::StartCommandPending;
    const Case cases[] = {
        {"", 0, nullptr, false},
        {"  ", 0, nullptr, false},
        {"/K", 0, nullptr, false},
        {"/k", 0, nullptr, false},
        {"/C", Exit, nullptr, false},
        {"/c dir", Exit | Pending, "dir", false},
        {"/cdir", Exit | Pending, "dir", false},
        {"/Cdir a.txt", Exit | Pending, "dir a.txt", false},
        {"/K MYJOB x", Pending, "MYJOB x", false},
        {", ;/k\tMyJob", Pending, "MyJob", false},         // separators before and after the switch
        {"/c  ", Exit, nullptr, false},
        {"DIR", 0, nullptr, true},                          // a command without a switch
        {"/X", 0, nullptr, true},
        {"/", 0, nullptr, true},
        {"/X dir", 0, nullptr, true},
        {"-c dir", 0, nullptr, true},
    };
    for (const Case& c : cases) {
        CommandState& state = TheCommandProcessor();
        state.Reset();
        OutputCapture capture;
        TakeStartArguments(c.arguments.c_str());
        capture.Stop();
        EXPECT_EQ(state.startFlags, c.flags) << c.arguments;
        if (c.command) {
            // The command line is compared only when a command is pending; rows with a null
            // command make no promise about its content.
            EXPECT_STREQ(state.commandLine, c.command) << c.arguments;
        }
        // The error is recognised by its number alone, so the wording around it may change. Rows
        // without an error must print nothing at all.
        bool shown = capture.Text().find("SYS1003") != std::string::npos;
        EXPECT_EQ(shown, c.syntaxError) << c.arguments << ": " << capture.Text();
        if (!c.syntaxError) {
            EXPECT_EQ(capture.Text(), "") << c.arguments;
        }
    }
}

TEST(TakeStartArgumentsTest, KeepsAtMost254Characters) {
    CommandState& state = TheCommandProcessor();
    state.Reset();
    std::string arguments = "/c " + std::string(300, 'x');
    TakeStartArguments(arguments.c_str());
    // The limit of 254 covers the switch too: "/c " takes 3 characters, so 251 of the 300 x
    // remain.
    EXPECT_EQ(std::strlen(state.commandLine), 254u - 3u);
    EXPECT_EQ(state.startFlags, StartFlag::ExitWhenIdle | StartFlag::StartCommandPending);
}

TEST(TakeStartArgumentsTest, TextIsNotUpperCased) {
    CommandState& state = TheCommandProcessor();
    state.Reset();
    TakeStartArguments("/K echo Hallo");
    EXPECT_STREQ(state.commandLine, "echo Hallo");
}

}  // namespace
}  // namespace orvell
