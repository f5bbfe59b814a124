// The settings' keyword tables (read with ReadSetting, text/settings.h), the
// prompt templates with their $-codes, the two status lines, and the date
// and time formats that the prompt shows. The command processor and the
// debugger both draw on them. Nothing is cached: every call reads the
// environment anew, so that SET takes effect at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/system.h"
#include "text/keywords.h"

namespace orvell {

// Keyword tables of the settings (ECHO uses the ON/OFF table as well).
inline constexpr Keyword OnOffKeywords[] = {{"OFF", 0}, {"ON", 1}};
inline constexpr Keyword AsciiSizeKeywords[] = {{"7_BIT", 0x7F}, {"8_BIT", 0xFF}};
inline constexpr KeywordTable OnOffTable{OnOffKeywords};
inline constexpr KeywordTable AsciiSizeTable{AsciiSizeKeywords};
inline constexpr Keyword CpuKeywords[] = {{"8080", 0}, {"Z80", 1}, {"AUTO", 2}};
inline constexpr KeywordTable CpuTable{CpuKeywords};
inline constexpr Keyword PortsKeywords[] = {{"STOP", 0}, {"IGNORE", 1}};
inline constexpr KeywordTable PortsTable{PortsKeywords};

// Default prompt templates.
inline constexpr char CommandPromptVariable[] = "CCP-PROMPT";
inline constexpr char CommandPromptDefault[] = "($P)";
inline constexpr char DebuggerPromptVariable[] = "DEB-PROMPT";
inline constexpr char DebuggerPromptDefault[] = "->";

// The two status lines a prompt can draw on row 1 ($I and $J). Start-up
// turns their colour parameters into "07" on a terminal without colours.
inline constexpr char EmulatorStatusLineText[] =
    "\x1b[s\x1b[1;1H\x1b[1;42m\x1b[K CP/M-Emulator       Strg+Esc = Programmauswahl\x1b[0m\x1b[u";
inline constexpr char DebuggerStatusLineText[] =
    "\x1b[s\x1b[1;1H\x1b[1;41m\x1b[K Z80 - Debugger      Strg+Esc = Programmauswahl                ? = "
    "Hilfetext\x1b[0m\x1b[u";
static_assert(sizeof EmulatorStatusLineText - 1 == 73);
static_assert(sizeof DebuggerStatusLineText - 1 == 102);

// Where the colour parameter stands in both status lines.
inline constexpr size_t StatusLineColourOffset = 13;

// The version text of the banner and of the prompt code $V.
inline constexpr char VersionText[] = "CP/M - Emulator für Z80; OS/2 - Version 2.01";

// What the prompt keeps between two expansions.
struct PromptState {
    host::DateTime dateTime{};   // the date and time record of $D and $T
    char emulatorStatusLine[sizeof EmulatorStatusLineText] = {};
    char debuggerStatusLine[sizeof DebuggerStatusLineText] = {};

    PromptState();
    // The state of a process that has just started: the status lines in colour.
    void Reset();
};
PromptState& ThePrompt();

// Writes the prompt template of variable name (defaultTemplate when it is not
// set) to standard output, each plain character with a write of its own.
// Codes after "$" (any case): $ B E G L Q _ H D T N P I J V; others write
// nothing; a "$" at the end ends the template.
void ExpandPrompt(const char* name, const char* defaultTemplate);

// The clock that $D and $T read (host::Now unless replaced; tests fix it).
using ClockSource = host::DateTime (*)();
void SetClockSource(ClockSource clock);   // nullptr: host::Now again

// Room a formatted date or time needs, with its NUL.
inline constexpr size_t DateTextSize = 20;
inline constexpr size_t TimeTextSize = 16;

// "Mo.  1.02.1990": weekday, then day, month and year in the country's order
// with its separator; the first field blank-padded below 10, the others
// zero-padded; the year in full. Writes a NUL and returns its position.
char* FormatDate(char* output, const host::DateTime& when, const host::CountryInfo& country);
// " 9:05:03,07": hours blank-padded, minutes, seconds and hundredths
// zero-padded; the decimal mark is "," for a 24-hour clock, "." otherwise.
char* FormatTime(char* output, const host::DateTime& when, const host::CountryInfo& country);
// The same for the prompt's date and time record and the current country
// information.
char* FormatDate(char* output);
char* FormatTime(char* output);

// Status lines: the colour parameter becomes "07" (reverse video) when the
// terminal shows no colours, else the texts keep "42" and "41".
void SetStatusLineColours(bool colours);

}  // namespace orvell
