// The debugger's symbols: names of addresses read from the symbol files
// that assemblers and linkers write beside a program (NAME.SYM beside
// NAME.COM). L shows them as labels and operand comments, and ".NAME"
// stands for a symbol's value wherever the debugger reads an address.
//
// A symbol file is text: pairs of a hexadecimal value (one to four digits)
// and a name, separated by blanks, TABs, CR or LF, several pairs to a line
// ("0100 START<TAB>0103 LOOP<CR><LF>"); a Ctrl-Z ends it. A pair that does
// not fit these rules ends its line, whose earlier pairs are kept. A file
// with bytes no text has (other control characters, bytes above 7E) is no
// symbol file and gives no symbols at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvell {

struct Symbol {
    uint16_t value = 0;
    std::string name;   // as written in the file
};

class SymbolTable {
public:
    // The longest name kept; longer names are no symbol.
    static constexpr size_t MaxNameLength = 31;

    void Clear() { symbols_.clear(); }
    bool Empty() const { return symbols_.empty(); }
    size_t Size() const { return symbols_.size(); }
    // Sorted by value; symbols of equal value in the order they were added.
    const std::vector<Symbol>& All() const { return symbols_; }

    // Adds symbols (one sort for all).
    void Add(std::vector<Symbol> symbols);
    // The symbol of this name (case ignored): true and its value.
    bool Find(std::string_view name, uint16_t& value) const;
    // The symbols whose value is address, as a range of All().
    std::pair<size_t, size_t> At(uint16_t address) const;
    // The first name of a symbol at address, or null.
    const std::string* NameAt(uint16_t address) const;
    // The symbol of the highest value at or below address (of equal values
    // the first added), or null.
    const Symbol* AtOrBelow(uint16_t address) const;

private:
    std::vector<Symbol> symbols_;
};

// The symbols of a symbol file's text added to table. Returns how many were
// added (0 for a text that is no symbol file).
size_t ParseSymbolText(std::string_view text, SymbolTable& table);

// The debugger's table: filled when a program is loaded, by Y name, emptied
// by Y-.
SymbolTable& TheSymbols();

// Reads the symbol file at path (a name as the host's files take it) into
// the debugger's table, which loses its old symbols first. Returns 0, or
// the host's error when the file cannot be opened or read (the table is
// then empty).
uint16_t LoadSymbolFile(const std::string& path);

// The symbol file beside a program: path with its extension replaced by
// SYM (in the case of the extension's first letter), or with .SYM added.
std::string SymbolFileBeside(const std::string& programPath);

}  // namespace orvell
