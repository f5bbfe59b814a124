// The prompt expander on random templates (the value of CCP-PROMPT) at a
// random date and time and current directory, and ReadSetting on random
// values: the output stays bounded by the template, and a setting is 0 or
// a value of its table.
//
// Input: the clock (hours, minutes, seconds, hundredths, day, month, year,
// weekday; each taken into its range), a byte whose bit 0 leaves the
// variable unset and bit 1 makes B:\SUB the current directory, then the
// template.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/prompt.h"
#include "console/console.h"
#include "host/drives.h"
#include "host/files.h"
#include "host/system.h"
#include "tests/fuzz/fuzz_drives.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_terminal.h"
#include "text/settings.h"

using namespace orvell;
using orvell::fuzz::FuzzInput;

namespace {

fuzz::FuzzDrives* drives = nullptr;
fuzz::FuzzTerminal terminal;
host::DateTime fixedClock;

// The most one code writes: a status line, the version text, a date.
constexpr size_t MostPerCode = 160;
constexpr size_t MostTemplate = 1000;

// The variables live in buffers of their own through putenv: setenv would
// keep every value ever set for the life of the process.
char promptEntry[sizeof CommandPromptVariable + MostTemplate + 1];
char settingEntry[sizeof "FUZZ-SETTING=" + MostTemplate];

void Put(char* entry, const char* name, const std::string& value) {
    std::snprintf(entry, std::strlen(name) + 2 + value.size(), "%s=%s", name, value.c_str());
    if (putenv(entry) != 0) fuzz::Fail("putenv");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    drives = new fuzz::FuzzDrives;
    std::filesystem::create_directories(drives->B() + "/SUB/DEEPER");
    if (host::InitDrives() != host::err::None) fuzz::Fail("InitDrives");
    host::SetTerminal(&terminal);
    SetClockSource([] { return fixedClock; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    fixedClock.hours = in.Byte() % 24;
    fixedClock.minutes = in.Byte() % 60;
    fixedClock.seconds = in.Byte() % 60;
    fixedClock.hundredths = in.Byte() % 100;
    fixedClock.day = uint8_t(1 + in.Byte() % 28);
    fixedClock.month = uint8_t(1 + in.Byte() % 12);
    fixedClock.year = uint16_t(1980 + in.Word() % 128);
    fixedClock.weekday = in.Byte() % 7;
    ThePrompt().Reset();
    ThePrompt().dateTime = fixedClock;
    const uint8_t flags = in.Byte();
    host::SelectDrive((flags & 2) ? 1 : 0);
    const std::string value = in.Rest().substr(0, MostTemplate);
    const std::string text = value.c_str();   // the environment holds no NUL

    if (flags & 1) {
        unsetenv(CommandPromptVariable);
    } else {
        Put(promptEntry, CommandPromptVariable, text);
    }
    terminal.Clear();
    ExpandPrompt(CommandPromptVariable, CommandPromptDefault);
    const size_t templateLength = (flags & 1) ? sizeof CommandPromptDefault : text.size();
    FUZZ_CHECK(terminal.written <= MostPerCode * (templateLength + 1));

    Put(settingEntry, "FUZZ-SETTING", text);
    const uint16_t onOff = ReadSetting("FUZZ-SETTING", OnOffTable);
    FUZZ_CHECK(onOff == 0 || onOff == 1);
    const uint16_t ascii = ReadSetting("FUZZ-SETTING", AsciiSizeTable);
    FUZZ_CHECK(ascii == 0 || ascii == 0x7F || ascii == 0xFF);
    return 0;
}
