// What ORVELL writes around a program's own output so that the terminal
// shows the screen the program was written for and is left as it was found:
// - TERMINAL=ADM3A, VT52 and VT100 mean a screen of 24 lines and 80
//   columns. In a larger window the program's screen is its top 24 lines:
//   from the program's first screen code on (an ESC; with ADM3A also the
//   clear screen Ctrl-Z and home Ctrl-^) a scroll region of lines 1-24 is
//   set, so that a line feed on line 24 scrolls those lines. A window
//   smaller than 24x80 is left as it is. After the window has changed (or
//   somebody else wrote to the terminal) the region is fitted again at the
//   program's next output.
// - A program that wrote any ESC, or whose screen was held, leaves one reset
//   behind at its end: attributes, insert mode, the cursor and the scroll
//   region as a shell expects them. A program that wrote no ESC gets nothing.
// Pure: the caller says how large the window is and writes the texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/screen_codes.h"

namespace orvell {

struct WindowSize {
    int rows = 0;
    int columns = 0;
};

// The reset at a program's end: the scroll region back to the whole window
// (the cursor saved around it, since setting the region homes the cursor),
// then attributes off, insert mode off, the cursor visible.
inline constexpr char DisplayResetText[] = "\x1b" "7\x1b[r\x1b" "8\x1b[0m\x1b[4l\x1b[?25h";
// The region of the held screen and its removal, the cursor kept in place.
inline constexpr char HoldRegionText[] = "\x1b" "7\x1b[1;24r\x1b" "8";
inline constexpr char ReleaseRegionText[] = "\x1b" "7\x1b[r\x1b" "8";

class ScreenHold {
public:
    // A program starts writing for type: nothing held, nothing owed.
    void Start(ScreenType type);
    // The program is about to write these bytes (before translation).
    // Returns true when the window is to be looked at now: the first screen
    // code of a type that holds the screen, or a fit that is due.
    bool Note(const uint8_t* data, size_t length);
    // After Note said so: what goes to the terminal before the program's
    // bytes, for a window of this size (nullopt: not known, no terminal).
    std::string Fit(std::optional<WindowSize> window);
    // The window changed, or the terminal was reset under the program (a
    // stop, the debugger): once the program has taken its screen, the next
    // output fits the region again.
    void Refit();
    // The program stops for the debugger: the reset when one is owed, and
    // the region fitted again at its next output. Owed again only by what
    // the program writes after it.
    std::string Pause();
    // The program ends: the reset when one is owed, then nothing is owed.
    std::string End();

    // The program wrote an ESC or its screen is held: a reset is owed.
    bool Owed() const { return wroteEscape_ || held_; }
    bool Held() const { return held_; }
    // The program wrote the first screen code of a type that holds it.
    bool Taken() const { return taken_; }

private:
    bool Holds() const;

    ScreenType type_ = ScreenType::Ansi;
    bool wroteEscape_ = false;
    bool taken_ = false;      // the program wrote its first screen code
    bool held_ = false;       // the region 1-24 is set
    bool fitDue_ = false;
};

}  // namespace orvell
