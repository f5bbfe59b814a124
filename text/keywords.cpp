// Keyword tables.
#include "text/keywords.h"

namespace orvell {

bool WordMatches(const char* scan, const char* name, const char* enders) {
    while (*name != '\0') {
        if (UpperCase(*scan) != *name) return false;
        ++scan;
        ++name;
    }
    return IsDelimiter(*scan, enders);
}

std::optional<uint16_t> LookupWord(const char* scan, KeywordTable table, const char* enders) {
    for (const Keyword& entry : table) {
        if (WordMatches(scan, entry.name, enders)) return entry.value;
    }
    return std::nullopt;
}

}  // namespace orvell
