// Settings, prompt expansion, status lines, date and time formats.
#include "console/prompt.h"

#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "host/drives.h"

namespace orvell {

namespace {

// Expands prompt templates to the console and formats the dates, times and status lines they can
// contain. ExpandPrompt walks the template once; for $D and $T it first stores the current time in
// the shared PromptState, from which the one-argument formatters then read. The status lines also
// live in that state, as writable copies of constant texts, so that SetStatusLineColours can patch
// them in place. The clock pointer is separate from the state: null means the host's clock, and
// PromptState::Reset leaves it alone.
ClockSource gClockSource = nullptr;

host::DateTime CurrentDateTime() { return gClockSource ? gClockSource() : host::Now(); }

// Two digits with a leading zero, or a leading blank (pad) below 10.
char* TwoDigits(char* out, unsigned value, char pad) {
    // Padding is needed only for one digit. From 10 on FormatUnsigned writes the number as it is,
    // and would write three digits for 100 or more.
    if (value < 10) {
        *out++ = pad;
        *out++ = static_cast<char>('0' + value);
        *out = '\0';
        return out;
    }
    return FormatUnsigned(value, out);
}

// The status lines as built in, with their colours.
void CopyStatusLineTexts(PromptState& state) {
    // sizeof includes the NUL, and the members are declared with the same sizes, so each copy
    // fills its array exactly.
    std::memcpy(state.emulatorStatusLine, EmulatorStatusLineText, sizeof EmulatorStatusLineText);
    std::memcpy(state.debuggerStatusLine, DebuggerStatusLineText, sizeof DebuggerStatusLineText);
}

// The two asserts tie the offset to the texts: an edit that moves the colour digits fails to
// compile instead of letting SetStatusLineColours overwrite other bytes.
static_assert(EmulatorStatusLineText[StatusLineColourOffset] == '4' && EmulatorStatusLineText[StatusLineColourOffset + 1] == '2');
static_assert(DebuggerStatusLineText[StatusLineColourOffset] == '4' && DebuggerStatusLineText[StatusLineColourOffset + 1] == '1');

}  // namespace

PromptState::PromptState() { CopyStatusLineTexts(*this); }

// Also clears the date and time record and undoes an earlier SetStatusLineColours(false).
void PromptState::Reset() { *this = PromptState(); }

PromptState& ThePrompt() {
    static PromptState state;
    return state;
}

void SetClockSource(ClockSource clock) { gClockSource = clock; }

char* FormatDate(char* output, const host::DateTime& when, const host::CountryInfo& country) {
    static constexpr const char* Orders[] = {"mdy", "dmy", "ymd"};
    static constexpr char Weekdays[] = "SoMoDiMiDoFrSa";
    // A date format outside 0 to 2 falls back to month, day, year.
    const char* order = (country.dateFormat >= 0 && country.dateFormat <= 2) ? Orders[country.dateFormat] : Orders[0];
    // The remainder keeps the index inside the seven two-letter names; weekday 1 takes characters
    // 2 and 3, "Mo".
    unsigned weekday = when.weekday % 7;
    char* out = output;
    *out++ = Weekdays[2 * weekday];
    *out++ = Weekdays[2 * weekday + 1];
    *out++ = '.';
    *out++ = ' ';
    for (int field = 0; field < 3; ++field) {
        if (field > 0) *out++ = country.dateSeparator;
        // Only the leading field is blank-padded: day 1, month 2 in the order "dmy" with "." gives
        // " 1.02.", in "mdy" " 2.01.". The year is never padded.
        char pad = field == 0 ? ' ' : '0';
        switch (order[field]) {
            case 'd': out = TwoDigits(out, when.day, pad); break;
            case 'm': out = TwoDigits(out, when.month, pad); break;
            default: out = FormatUnsigned(when.year, out); break;
        }
    }
    *out = '\0';
    return out;
}

char* FormatTime(char* output, const host::DateTime& when, const host::CountryInfo& country) {
    // Each TwoDigits call returns the position of its NUL, which the separator after it
    // overwrites; the last NUL ends the text.
    char* out = TwoDigits(output, when.hours, ' ');
    *out++ = country.timeSeparator;
    out = TwoDigits(out, when.minutes, '0');
    *out++ = country.timeSeparator;
    out = TwoDigits(out, when.seconds, '0');
    *out++ = country.clock24 ? ',' : '.';
    out = TwoDigits(out, when.hundredths, '0');
    return out;
}

char* FormatDate(char* output) { return FormatDate(output, ThePrompt().dateTime, host::Country()); }
char* FormatTime(char* output) { return FormatTime(output, ThePrompt().dateTime, host::Country()); }

void ExpandPrompt(const char* name, const char* defaultTemplate) {
    std::optional<std::string> value = host::GetEnv(name);
    // Only an unset variable selects the default; a value that is present but empty writes no
    // prompt.
    const std::string text = value ? *value : std::string(defaultTemplate);
    PromptState& state = ThePrompt();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$') {
            ConsoleWrite(&text[i], 1);
            continue;
        }
        // Steps to the code letter, so the loop's own increment then passes it. The test also
        // keeps text[i] below from reading past the template.
        if (++i == text.size()) break;   // "$" at the end ends the template
        switch (UpperCase(text[i])) {
            case '$': ConsoleWrite("$"); break;
            case 'B': ConsoleWrite("|"); break;
            case 'E': ConsoleWrite("\x1b"); break;
            case 'G': ConsoleWrite(">"); break;
            case 'L': ConsoleWrite("<"); break;
            case 'Q': ConsoleWrite("="); break;
            case '_': ConsoleWrite("\r\n"); break;
            // Steps back, blanks the character there and steps back again, which erases the one
            // before the cursor.
            case 'H': ConsoleWrite("\b \b"); break;
            case 'D': {
                char date[DateTextSize];
                // Must precede FormatDate(date), which takes its date from this record and not
                // from the clock.
                state.dateTime = CurrentDateTime();
                FormatDate(date);
                ConsoleWrite(date);
                break;
            }
            case 'T': {
                char time[TimeTextSize];
                state.dateTime = CurrentDateTime();
                FormatTime(time);
                ConsoleWrite(time);
                break;
            }
            case 'N': {
                char letter[2] = {host::DriveLetter(host::CurrentDrive()), '\0'};
                ConsoleWrite(letter);
                break;
            }
            case 'P': {
                // The whole directory is written, however long it is.
                std::string directory;
                host::CurrentDirectory(-1, directory);
                // The root's backslash is added here: drive C with directory "WORK" shows
                // "C:\WORK", and an empty directory shows "C:\".
                std::string where = std::string(1, host::DriveLetter(host::CurrentDrive())) + ":\\" + directory;
                ConsoleWrite(where.c_str());
                break;
            }
            case 'I': ConsoleWrite(state.emulatorStatusLine); break;
            case 'J': ConsoleWrite(state.debuggerStatusLine); break;
            case 'V': ConsoleWrite(VersionText); break;
            default: break;
        }
    }
}

void SetStatusLineColours(bool colours) {
    PromptState& state = ThePrompt();
    // Starting from the built-in texts restores "42" and "41", so the function can be called
    // repeatedly and in either direction.
    CopyStatusLineTexts(state);
    if (!colours) {
        // Two digits replace two digits, so the line keeps its length and its NUL.
        std::memcpy(state.emulatorStatusLine + StatusLineColourOffset, "07", 2);
        std::memcpy(state.debuggerStatusLine + StatusLineColourOffset, "07", 2);
    }
}

}  // namespace orvell
