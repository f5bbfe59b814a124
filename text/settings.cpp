// Settings read from the environment.
#include "text/settings.h"

#include <optional>
#include <string>

#include "host/system.h"
#include "text/convert.h"

namespace orvell {

uint16_t ReadSetting(const char* name, KeywordTable table) {
    std::optional<std::string> value = host::GetEnv(name);
    if (!value) return 0;
    const char* word = SkipDelimiters(value->c_str(), WordDelimiters);
    return LookupWord(word, table, WordDelimiters).value_or(0);
}

}  // namespace orvell
