// The debugger's symbols and the reading of symbol files.
#include "debugger/symbols.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "host/ascii.h"
#include "host/files.h"

namespace orvell {

namespace {

// Symbol files are small; a larger file is read this far.
constexpr uint32_t MaxSymbolFileSize = 1u << 20;

// A form feed is not included; the word reader in ParseSymbolText tests for it separately.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Returns -1 for a character that is no digit, which is why the result is signed.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = UpperCase(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One to four hexadecimal digits.
bool ParseValue(std::string_view word, uint16_t& value) {
    // The limit of four digits keeps v within FFFF, so the cast below loses nothing. The caller's
    // value is written only on success.
    if (word.empty() || word.size() > 4) return false;
    unsigned v = 0;
    for (char c : word) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v << 4 | unsigned(d);
    }
    value = uint16_t(v);
    return true;
}

// A name does not start with a digit (that would be a value out of step).
bool ValidName(std::string_view word) {
    // An empty word fails first, which also protects word[0]. In "0100 0103 LOOP" the second word
    // is refused as a name, so the pairing cannot slip by one word.
    return !word.empty() && word.size() <= SymbolTable::MaxNameLength && !(word[0] >= '0' && word[0] <= '9');
}

}  // namespace

// Sorting by value is what the binary searches of At and AtOrBelow rely on. The sort must be
// stable so that, among equal values, the symbol added first stays first and is the one NameAt
// returns.
void SymbolTable::Add(std::vector<Symbol> symbols) {
    for (Symbol& s : symbols) symbols_.push_back(std::move(s));
    std::stable_sort(symbols_.begin(), symbols_.end(),
                     [](const Symbol& a, const Symbol& b) { return a.value < b.value; });
}

// The table is ordered by value, not name, so this is a linear search. When a name occurs twice,
// the entry with the lower value is found. On failure value is left alone.
bool SymbolTable::Find(std::string_view name, uint16_t& value) const {
    for (const Symbol& s : symbols_) {
        if (EqualNoCase(s.name, name)) {
            value = s.value;
            return true;
        }
    }
    return false;
}

// The range is half open. With values 100, 103, 103 and 200, address 103 gives {1, 3}, and 104
// gives the empty range {3, 3}.
std::pair<size_t, size_t> SymbolTable::At(uint16_t address) const {
    auto less = [](const Symbol& s, uint16_t v) { return s.value < v; };
    auto first = std::lower_bound(symbols_.begin(), symbols_.end(), address, less);
    auto last = first;
    while (last != symbols_.end() && last->value == address) ++last;
    return {size_t(first - symbols_.begin()), size_t(last - symbols_.begin())};
}

// The pointer leads into the table and holds only until the table is changed.
const std::string* SymbolTable::NameAt(uint16_t address) const {
    const auto [first, last] = At(address);
    return first < last ? &symbols_[first].name : nullptr;
}

const Symbol* SymbolTable::AtOrBelow(uint16_t address) const {
    // Finds the first value above address; the entry before it has the wanted value but is the
    // last of its equals, so At steps back to the first. With 100, 103, 103 and 200, address 150
    // gives index 3, then value 103, then entry 1.
    auto above = std::upper_bound(symbols_.begin(), symbols_.end(), address,
                                  [](uint16_t v, const Symbol& s) { return v < s.value; });
    if (above == symbols_.begin()) return nullptr;
    const uint16_t value = std::prev(above)->value;
    return &symbols_[At(value).first];
}

size_t ParseSymbolText(std::string_view text, SymbolTable& table) {
    // Cut before the check below, so bytes after the Ctrl-Z cannot disqualify the file. Without a
    // Ctrl-Z the whole text remains.
    text = text.substr(0, text.find(char(CtrlZ)));
    for (char c : text) {
        // Compared as unsigned, since a plain char may be negative for bytes above 7F.
        const auto b = uint8_t(c);
        if ((b < 0x20 && !IsSeparator(c) && c != '\f') || b > 0x7E) return 0;   // no text
    }
    std::vector<Symbol> found;
    size_t p = 0;
    // The next word on the current line; empty at the line's end.
    auto word = [&]() {
        while (p < text.size() && IsSeparator(text[p]) && !IsLineEnd(text[p])) ++p;
        const size_t start = p;
        while (p < text.size() && !IsSeparator(text[p]) && text[p] != '\f') ++p;
        return text.substr(start, p - start);
    };
    while (p < text.size()) {
        const std::string_view valueWord = word();
        if (valueWord.empty()) {
            // The word reader does not pass these characters, so without this step the loop would
            // stand still.
            ++p;   // a line end (or a form feed)
            continue;
        }
        uint16_t value = 0;
        // Words never cross a line end, so a value that is last on its line gets an empty name and
        // is refused.
        const std::string_view name = word();
        if (!ParseValue(valueWord, value) || !ValidName(name)) {
            while (p < text.size() && !IsLineEnd(text[p])) ++p;   // the rest of the line is lost
            continue;
        }
        // Copies the name, which until here is only a view into the text. Collecting first lets
        // Add sort once.
        found.push_back(Symbol{value, std::string(name)});
    }
    // Counted before the move, which gives the vector's contents away.
    const size_t added = found.size();
    table.Add(std::move(found));
    return added;
}

SymbolTable& TheSymbols() {
    static SymbolTable table;
    return table;
}

uint16_t LoadSymbolFile(const std::string& path) {
    SymbolTable& table = TheSymbols();
    // Emptied before the file is opened, so a failed load does not leave the previous program's
    // symbols.
    table.Clear();
    host::Handle handle = 0;
    if (host::Error error = host::OpenForReading(path, handle)) return error;
    std::string text;
    host::Error error = 0;
    char buffer[4096];
    while (text.size() < MaxSymbolFileSize) {
        uint32_t n = 0;
        // A read of no bytes is the end of the file. The error is kept until the handle is closed.
        if ((error = host::Read(handle, buffer, sizeof buffer, n)) != 0 || n == 0) break;
        text.append(buffer, n);
    }
    host::Close(handle);
    // Text read before the error is dropped unparsed.
    if (error != 0) return error;
    ParseSymbolText(text, table);
    return 0;
}

std::string SymbolFileBeside(const std::string& programPath) {
    const size_t name = programPath.find_last_of("\\/:");
    const size_t dot = programPath.rfind('.');
    // A dot counts only after the last path separator: "C:\A.B\PROG" has no extension and becomes
    // "C:\A.B\PROG.SYM".
    const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
    if (!hasExtension) return programPath + ".SYM";
    // A path that ends in its dot has no letter to follow and takes upper case: "PROG." gives
    // "PROG.SYM", while "prog.com" gives "prog.sym".
    const char first = dot + 1 < programPath.size() ? programPath[dot + 1] : 'S';
    const bool lower = first >= 'a' && first <= 'z';
    return programPath.substr(0, dot + 1) + (lower ? "sym" : "SYM");
}

}  // namespace orvell
