// The /B switch before the start switches.
#include "ccp/streams.h"

#include <gtest/gtest.h>

#include <string>

namespace orvell {
namespace {

// Checks that TakeStreamSwitch accepts /B in either case only as the first argument, reports it
// through the bool reference and returns the unread text. The switch must end there: "/b/k job"
// leaves "/k job", while "/BX" comes back whole with the bool still false.
TEST(TakeStreamSwitchTest, FirstArgumentOnly) {
    struct Case {
        const char* arguments;
        bool streams;
        const char* rest;
    };
    const Case cases[] = {
        {"/B", true, ""},
        {"/b", true, ""},
        {"/B /C ASM DUMP", true, " /C ASM DUMP"},
        {"/b/k job", true, "/k job"},
        {"  /B", true, ""},
        {"/B,/C DIR", true, ",/C DIR"},
        {"/BX", false, "/BX"},
        {"/Bdir", false, "/Bdir"},
        {"/C /B", false, "/C /B"},
        {"B", false, "B"},
        {"", false, ""},
        {"/", false, "/"},
    };
    for (const Case& c : cases) {
        bool streams = false;
        EXPECT_EQ(std::string(TakeStreamSwitch(c.arguments, streams)), c.rest) << c.arguments;
        EXPECT_EQ(streams, c.streams) << c.arguments;
    }
}

}  // namespace
}  // namespace orvell
