// Settings: environment variables whose value is a word of a keyword table,
// read anew at every call so that SET takes effect at once.
#pragma once

#include <cstdint>

#include "text/keywords.h"

namespace orvell {

// The value of the first word of the variable's value in table (any case);
// 0 when the variable is missing or its word is not in the table.
uint16_t ReadSetting(const char* name, KeywordTable table);

}  // namespace orvell
