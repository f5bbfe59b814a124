// Settings from the process environment, the prompt templates with their
// $-codes, the two status lines, and the date and time formats that the
// prompt and the directory listing share. Nothing is cached: every call reads
// the environment anew, so that SET takes effect at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ccp/words.h"
#include "host/system.h"

namespace orvell {

// Keyword tables of the settings (ECHO uses the ON/OFF table as well).
inline constexpr Keyword OnOffKeywords[] = {{"OFF", 0}, {"ON", 1}};
inline constexpr Keyword AsciiSizeKeywords[] = {{"7_BIT", 0x7F}, {"8_BIT", 0xFF}};
inline constexpr KeywordTable OnOffTable{OnOffKeywords};
inline constexpr KeywordTable AsciiSizeTable{AsciiSizeKeywords};
inline constexpr Keyword CpuKeywords[] = {{"8080", 0}, {"Z80", 1}};
inline constexpr KeywordTable CpuTable{CpuKeywords};

// Default prompt templates.
inline constexpr char CommandPromptVariable[] = "CCP-PROMPT";
inline constexpr char CommandPromptDefault[] = "($P)";
inline constexpr char DebuggerPromptVariable[] = "DEB-PROMPT";
inline constexpr char DebuggerPromptDefault[] = "->";

// The value of the first word of the variable's value in table (any case);
// 0 when the variable is missing or its word is not in the table.
uint16_t ReadSetting(const char* name, KeywordTable table);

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
// The same for the command processor's date and time record and the
// current country information.
char* FormatDate(char* output);
char* FormatTime(char* output);

// Status lines: the colour parameter becomes "07" (reverse video) when the
// terminal shows no colours, else the texts keep "42" and "41".
void SetStatusLineColours(bool colours);

}  // namespace orvell
