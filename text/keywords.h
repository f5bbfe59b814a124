// Keyword tables: upper-case names with a value each, looked up by the word
// at a scan position. The command processor's command words and the
// settings' values are such tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "text/convert.h"

namespace orvell {

// An upper-case name and its value. A table is a span of entries; the
// first entry whose name matches wins.
struct Keyword {
    const char* name;
    uint16_t value;
};
using KeywordTable = std::span<const Keyword>;

// True when the word at scan, upper-cased, is exactly name and ends at a
// character of enders (or NUL). «DIR/W» is not DIR: "/" ends no word.
bool WordMatches(const char* scan, const char* name, const char* enders);

// The value of the first entry whose name is the word at scan; the scan
// position does not move.
std::optional<uint16_t> LookupWord(const char* scan, KeywordTable table, const char* enders = WordDelimiters);

}  // namespace orvell
