/*
 * Edits one console line as a list of units, each one UTF-8 character, one control character or
 * one stray byte, and produces the bytes that keep the screen in step. Apply sends a key to
 * TypedByte or ExtendedKey; these copy the old line and cursor, change units_ and cursor_, and let
 * Render put the difference into output_. Multi-byte characters gather in pending_ until complete,
 * and a key that interrupts them makes FlushPending store the bytes singly first. Nothing is
 * written to the terminal here: the bytes wait for TakeOutput.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <iterator>

#include "host/ascii.h"

namespace orvell {

namespace {

constexpr uint8_t Enter = 0x0D, Bell = 0x07;

struct Range {
    char32_t first, last;
};

// Characters that take no column of their own (combining marks, zero-width
// and direction controls, variation selectors).
constexpr Range ZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters, and the emoji blocks.
constexpr Range Wide[] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x2E80, 0x303E}, {0x3041, 0x33FF},
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF}, {0xFE10, 0xFE19}, {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
bool InRanges(const Range (&ranges)[N], char32_t cp) {
    // Finds the first range starting above cp, so only the range before it can hold cp; the tables
    // must stay sorted and free of overlaps. For 0x0370 that is 0x0300 to 0x036F, whose end is too
    // low, so the answer is false.
    auto it = std::upper_bound(std::begin(ranges), std::end(ranges), cp,
                               [](char32_t v, const Range& r) { return v < r.first; });
    return it != std::begin(ranges) && cp <= std::prev(it)->last;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Number of bytes a lead byte announces; 0 for a byte that leads none.
size_t LeadLength(uint8_t b) {
    // 0xC0 and 0xC1 could only start overlong forms and bytes from 0xF5 up would pass U+10FFFF, so
    // they give 0, as do ASCII and continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

// Whether the second byte is allowed after the lead (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool SecondByteFits(uint8_t lead, uint8_t second) {
    if (!IsContinuation(second)) return false;
    switch (lead) {
    // E0 A0 80 is U+0800, the first code point that needs three bytes; ED A0 would begin the
    // surrogates at U+D800, and F4 90 would reach U+110000.
    case 0xE0: return second >= 0xA0;
    case 0xED: return second <= 0x9F;
    case 0xF0: return second >= 0x90;
    case 0xF4: return second <= 0x8F;
    default: return true;
    }
}

// Expects a sequence that has already been checked. E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is
// U+20AC.
char32_t Decode(std::string_view s) {
    auto b = [&](size_t i) { return char32_t(uint8_t(s[i])); };
    switch (s.size()) {
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return b(0);
    }
}

}  // namespace

int CodePointWidth(char32_t cp) {
    if (InRanges(ZeroWidth, cp)) return 0;
    if (InRanges(Wide, cp)) return 2;
    return 1;
}

size_t Utf8UnitLength(std::string_view s, size_t i) {
    uint8_t lead = uint8_t(s[i]);
    size_t n = LeadLength(lead);
    // Tested before any further byte is read, so a character cut off by the end of the text counts
    // as one stray byte.
    if (n == 0 || i + n > s.size()) return 1;
    if (!SecondByteFits(lead, uint8_t(s[i + 1]))) return 1;
    for (size_t k = 2; k < n; ++k)
        if (!IsContinuation(uint8_t(s[i + k]))) return 1;
    return n;
}

size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8UnitLength(text, i);
        width += n == 1 ? 1 : size_t(CodePointWidth(Decode(text.substr(i, n))));
        i += n;
    }
    return width;
}

LineEditor::Unit LineEditor::MakeUnit(std::string_view bytes) {
    Unit u;
    u.bytes = std::string(bytes);
    if (bytes.size() == 1) {
        uint8_t b = uint8_t(bytes[0]);
        if (b < 0x20 || b == Del) {
            u.shown = {'^', char(b ^ 0x40)};
            u.width = 2;
        } else if (b < 0x80) {
            u.shown = u.bytes;
        } else {
            u.shown.assign(1, '?');
        }
        return u;
    }
    char32_t cp = Decode(bytes);
    if (cp < 0xA0) {   // C1 controls: not safe to echo
        u.shown.assign(1, '?');
        return u;
    }
    u.shown = u.bytes;
    u.width = CodePointWidth(cp);
    return u;
}

LineEditor::LineEditor(std::string_view recall, size_t maxBytes) : maxBytes_(maxBytes) {
    for (size_t i = 0; i < recall.size();) {
        size_t n = Utf8UnitLength(recall, i);
        template_.push_back(MakeUnit(recall.substr(i, n)));
        i += n;
    }
}

std::string LineEditor::TakeOutput() {
    std::string out;
    out.swap(output_);
    return out;
}

std::string LineEditor::Text() const {
    std::string text;
    for (const Unit& u : units_) text += u.bytes;
    return text;
}

size_t LineEditor::Bytes() const {
    size_t n = 0;
    for (const Unit& u : units_) n += u.bytes.size();
    return n;
}

int LineEditor::Columns(const std::vector<Unit>& units, size_t count) {
    int c = 0;
    for (size_t i = 0; i < count; ++i) c += units[i].width;
    return c;
}

void LineEditor::Back(int columns) { output_.append(size_t(std::max(columns, 0)), char(Backspace)); }

// A combining mark belongs to the cell of the character before it, and a
// terminal clears a cell's marks when the cell is written again: so a run
// that starts on a mark starts at its character instead (the cursor steps
// back to it), and a run that ends before marks takes them along. Marks at
// the very start of the line (on the prompt's cell) are not written again.
void LineEditor::Show(const std::vector<Unit>& units, size_t from, size_t to) {
    if (from >= to) return;
    size_t start = from;
    while (start > 0 && units[start].width == 0) --start;
    if (units[start].width == 0) start = from;
    // The cursor must stand at from on entry. With 'a' and a mark and from = 1, start becomes 0,
    // one BS goes back over the 'a', and both are written again.
    Back(Columns(units, from) - Columns(units, start));
    while (to < units.size() && units[to].width == 0) ++to;
    for (size_t i = start; i < to; ++i) output_ += units[i].shown;
}

// The screen shows `before` with the cursor at cursorBefore; make it show
// the current line with the current cursor.
void LineEditor::Render(const std::vector<Unit>& before, size_t cursorBefore) {
    if (before == units_) {
        // Only the cursor can differ here. Moving right rewrites the characters passed over, so no
        // cursor-movement sequence is needed.
        if (cursor_ < cursorBefore)
            Back(Columns(units_, cursorBefore) - Columns(units_, cursor_));
        else
            Show(units_, cursorBefore, cursor_);
        return;
    }
    size_t d = 0;
    while (d < before.size() && d < units_.size() && before[d] == units_[d]) ++d;
    // A combining mark belongs to the cell of the character before it.
    while (d > 0 && ((d < before.size() && before[d].width == 0) || (d < units_.size() && units_[d].width == 0))) --d;
    // The screen still holds the old line, so the way to d is measured in before and not in
    // units_.
    if (cursorBefore > d)
        Back(Columns(before, cursorBefore) - Columns(before, d));
    else
        Show(before, cursorBefore, d);
    Show(units_, d, units_.size());
    int oldEnd = Columns(before, before.size());
    int at = Columns(units_, units_.size());
    // Blanks cover what is left of a longer old line. Backspace at the end of "abc" steps back
    // one, writes one blank and steps back again.
    if (oldEnd > at) {
        output_.append(size_t(oldEnd - at), ' ');
        at = oldEnd;
    }
    Back(at - Columns(units_, cursor_));
}

void LineEditor::Insert(const Unit& u) {
    size_t bytes = Bytes();
    if (insert_ || cursor_ == units_.size()) {
        if (bytes + u.bytes.size() > maxBytes_) {
            output_ += char(Bell);
            return;
        }
        units_.insert(units_.begin() + std::ptrdiff_t(cursor_), u);
    } else {
        // The replaced unit's bytes are given back first: in a full line of 10 bytes, 'e' to a
        // two-byte character makes 10 - 1 + 2 = 11 and is refused.
        if (bytes - units_[cursor_].bytes.size() + u.bytes.size() > maxBytes_) {
            output_ += char(Bell);
            return;
        }
        units_[cursor_] = u;
    }
    ++cursor_;
}

bool LineEditor::CopyTemplateCharacter() {
    // The line's length is the template position, so deleting a character makes its place in the
    // template available again.
    size_t at = units_.size();
    if (at >= template_.size()) return false;
    const Unit& u = template_[at];
    if (Bytes() + u.bytes.size() > maxBytes_) return false;
    units_.push_back(u);
    cursor_ = units_.size();
    return true;
}

// Gives up on an unfinished character: each byte becomes a unit of its own, shown as '?', and one
// Render draws them all.
void LineEditor::FlushPending() {
    if (pending_.empty()) return;
    std::string bytes;
    bytes.swap(pending_);
    auto before = units_;
    size_t cursorBefore = cursor_;
    for (char ch : bytes) Insert(MakeUnit(std::string_view(&ch, 1)));
    Render(before, cursorBefore);
}

// Pending bytes are flushed before the key acts, so they land at the cursor position where they
// were typed.
LineEditor::Result LineEditor::Apply(const Key& key) {
    if (key.extended) {
        FlushPending();
        ExtendedKey(key.scanCode);
        return Result::Editing;
    }
    if (key.unknownSequence) {
        FlushPending();
        return Result::Editing;
    }
    return TypedByte(key.character);
}

LineEditor::Result LineEditor::TypedByte(uint8_t byte) {
    if (!pending_.empty()) {
        // Only the second byte has limits that depend on the lead; later ones need just be
        // continuation bytes.
        bool fits = pending_.size() == 1 ? SecondByteFits(uint8_t(pending_[0]), byte) : IsContinuation(byte);
        if (fits) {
            pending_ += char(byte);
            if (pending_.size() == LeadLength(uint8_t(pending_[0]))) {
                std::string bytes;
                bytes.swap(pending_);
                auto before = units_;
                size_t cursorBefore = cursor_;
                Insert(MakeUnit(bytes));
                Render(before, cursorBefore);
            }
            return Result::Editing;
        }
        // The byte that broke the sequence is not lost but handled below as a new one: E2 then 'a'
        // stores two units. before is copied only afterwards, since FlushPending draws its own
        // change.
        FlushPending();
    }
    if (LeadLength(byte) != 0) {
        pending_ = std::string(1, char(byte));
        return Result::Editing;
    }
    if (byte == Enter) {
        output_ += char(Enter);
        return Result::Done;
    }
    auto before = units_;
    size_t cursorBefore = cursor_;
    if (byte == Esc) {
        units_.clear();
        cursor_ = 0;
    } else if (byte == Backspace || byte == Del) {
        if (cursor_ > 0) {
            units_.erase(units_.begin() + std::ptrdiff_t(cursor_ - 1));
            --cursor_;
        }
    } else {
        Insert(MakeUnit(std::string_view(reinterpret_cast<const char*>(&byte), 1)));
    }
    Render(before, cursorBefore);
    return Result::Editing;
}

void LineEditor::ExtendedKey(uint8_t scanCode) {
    auto before = units_;
    size_t cursorBefore = cursor_;
    switch (scanCode) {
    case Scan::Left:
        if (cursor_ > 0) {
            units_.erase(units_.begin() + std::ptrdiff_t(cursor_ - 1));
            --cursor_;
        }
        break;
    case Scan::Delete:
        if (cursor_ < units_.size()) units_.erase(units_.begin() + std::ptrdiff_t(cursor_));
        break;
    case Scan::Home:
        cursor_ = 0;
        break;
    case Scan::End:
        cursor_ = units_.size();
        break;
    case Scan::Insert:
        insert_ = !insert_;
        break;
    case Scan::Right:
    case Scan::F1:
        // Beeps only when a template character exists but exceeds the capacity; at the template's
        // end the key does nothing.
        if (cursor_ < units_.size())
            ++cursor_;
        else if (units_.size() < template_.size() && !CopyTemplateCharacter())
            output_ += char(Bell);
        break;
    case Scan::Up:
    case Scan::F3:
        cursor_ = units_.size();
        // Each copy lengthens the line, so the loop ends at the template's end or at the first
        // character that does not fit, without a beep.
        while (CopyTemplateCharacter()) {
        }
        break;
    default:
        break;   // keys without a meaning here
    }
    Render(before, cursorBefore);
}

}  // namespace orvell
