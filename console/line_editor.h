// The line editor behind ConsoleReadLine: edits one line on the screen,
// key by key, and offers the previous line as a recall template.
//
// Keys:
//   Enter (CR)              ends the line; CR is echoed, not stored
//   Backspace, DEL, Left    delete the character before the cursor
//   Delete                  deletes the character under the cursor
//   Home, End               cursor to the start / end of the line
//   Insert                  toggles insert (the start state) and overwrite
//   Right, F1               move over the next character; at the end of the
//                           line copy the template character at that position
//   Up, F3                  go to the end and copy the rest of the template
//   ESC                     clears the line
//   other extended keys     ignored, as are the bytes of unknown sequences
//   every other byte        stored as typed, control characters included
//
// The template position is the number of characters in the line: typing a
// character at the end takes the place of one template character, as in the
// classic editor's overwrite of the template.
//
// A UTF-8 character is one unit for the cursor and for deleting; it counts
// with its byte length against the capacity. Control characters are shown
// as ^X (two columns); bytes that are not UTF-8 are shown as '?'. A key that
// would make the line longer than the capacity is refused with a beep.
//
// The screen is kept right by redrawing from the first changed character to
// the end and stepping back with BS; the line is assumed to fit the row it
// starts on (the editor does not know the prompt's width).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace orvell {

// Columns a code point takes on the terminal: 0 (combining), 1 or 2 (wide).
int CodePointWidth(char32_t cp);
// Length of the UTF-8 character that starts at s[i]; 1 for a byte that
// starts no valid one.
size_t Utf8UnitLength(std::string_view s, size_t i);
// Columns UTF-8 text takes on the terminal: the sum of CodePointWidth over
// its characters, one for each byte that starts no valid character (the
// terminal shows a replacement for it).
size_t DisplayWidth(std::string_view text);

class LineEditor {
public:
    enum class Result { Editing, Done };

    // recall: the template (the line typed last time); maxBytes: the most
    // bytes the line may hold.
    LineEditor(std::string_view recall, size_t maxBytes);

    Result Apply(const Key& key);
    // The bytes to write to the screen for the keys applied since the last call.
    std::string TakeOutput();

    std::string Text() const;
    size_t Cursor() const { return cursor_; }   // in characters
    size_t Length() const { return units_.size(); }   // in characters
    bool InsertMode() const { return insert_; }

private:
    struct Unit {
        std::string bytes;   // as stored
        std::string shown;   // as written to the screen
        int width = 1;

        bool operator==(const Unit& other) const { return bytes == other.bytes; }
    };
    static Unit MakeUnit(std::string_view bytes);

    Result TypedByte(uint8_t byte);
    void ExtendedKey(uint8_t scanCode);
    void FlushPending();
    void Insert(const Unit& u);
    bool CopyTemplateCharacter();
    size_t Bytes() const;
    static int Columns(const std::vector<Unit>& units, size_t count);
    void Render(const std::vector<Unit>& before, size_t cursorBefore);
    void Back(int columns);
    void Show(const std::vector<Unit>& units, size_t from, size_t to);

    std::vector<Unit> template_;
    std::vector<Unit> units_;
    size_t cursor_ = 0;
    size_t maxBytes_;
    bool insert_ = true;
    std::string pending_;   // the first bytes of a UTF-8 character being typed
    std::string output_;
};

}  // namespace orvell
