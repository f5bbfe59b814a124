// The manual page: groff finds nothing to warn about, it has the sections a
// manual page needs, and its two tables name every built-in command and
// every debugger command the program has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "ccp/commands.h"
#include "ccp/usage.h"
#include "debugger/commands.h"
#include "tests/support/pty_session.h"

namespace orvell::test {
namespace {

std::string Manual() { return ReadFileBytes(ORVELL_MANUAL); }

// The text of the section called name, up to the next section.
std::string Section(const std::string& manual, const std::string& name) {
    for (const std::string& head : {".SH " + name + "\n", ".SH \"" + name + "\"\n"}) {
        size_t at = manual.find(head);
        if (at == std::string::npos) continue;
        size_t end = manual.find("\n.SH ", at + head.size());
        return manual.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return "";
}

// The command words of the rows of the section's table: the first cell
// without font changes, its first word and every word after a comma
// ("ERA, DEL \fIpattern\fR" names ERA and DEL).
std::vector<std::string> TableWords(const std::string& section) {
    std::vector<std::string> words;
    size_t start = section.find("\n.TS\n"), end = section.find("\n.TE");
    if (start == std::string::npos || end == std::string::npos) return words;
    size_t at = section.find('\n', start + 5) + 1;   // after the format line
    while (at < end) {
        size_t lineEnd = section.find('\n', at);
        std::string line = section.substr(at, lineEnd - at);
        at = lineEnd + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string cell;
        for (size_t i = 0; i < tab; ++i) {
            if (line[i] == '\\' && i + 2 < tab && line[i + 1] == 'f') {
                i += 2;
                continue;
            }
            cell += line[i];
        }
        std::istringstream tokens(cell);
        std::string token;
        while (tokens >> token) {
            const bool comma = token.back() == ',';
            if (comma) token.pop_back();
            words.push_back(token);
            if (!comma) break;
        }
    }
    return words;
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(Manual, GroffShowsNoWarning) {
    for (const char* options : {"-man", "-t -man"}) {
        std::string command = std::string(ORVELL_GROFF) + " " + options + " -Tutf8 -ww -z " + ORVELL_MANUAL + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        int status = pclose(pipe);
        EXPECT_EQ(status, 0) << command;
        EXPECT_EQ(output, "") << command;
    }
}

TEST(Manual, HasTheSectionsOfAManualPage) {
    const std::string manual = Manual();
    for (const char* name : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "BUILT-IN COMMANDS", "DEBUGGER COMMANDS",
                             "ENVIRONMENT", "EXIT STATUS", "FILES", "EXAMPLES"})
        EXPECT_NE(Section(manual, name), "") << name;
    const std::string options = Section(manual, "OPTIONS");
    for (const char* option : {".BI /K", ".BI /C", ".B /B", "\\-\\-help", ".B \\-\\-version"})
        EXPECT_NE(options.find(option), std::string::npos) << option;
}

// The settings of README's table: the first column of each row.
std::vector<std::string> ReadmeSettings() {
    const std::string readme = ReadFileBytes(ORVELL_README);
    std::vector<std::string> names;
    size_t at = readme.find("### Settings");
    size_t end = readme.find("\n#", at + 1);
    while ((at = readme.find("\n| `", at)) != std::string::npos && at < end) {
        size_t close = readme.find('`', at + 4);
        names.push_back(readme.substr(at + 4, close - at - 4));
        at = close;
    }
    return names;
}

// Every setting README lists is in the manual's ENVIRONMENT, each heading a
// paragraph of its own, and in the usage of --help.
TEST(Manual, EnvironmentAndUsageNameEverySetting) {
    std::vector<std::string> settings = ReadmeSettings();
    ASSERT_GE(settings.size(), 8u) << ::testing::PrintToString(settings);
    settings.push_back("ORVELL_DRIVE_A");
    const std::string environment = Section(Manual(), "ENVIRONMENT");
    const std::string usage = UsageText;
    for (const std::string& variable : settings) {
        EXPECT_TRUE(environment.find(".TP\n.B " + variable + "\n") != std::string::npos ||
                    environment.find(".TP\n.BR " + variable + " ") != std::string::npos)
            << variable;
        EXPECT_NE(usage.find("\n  " + variable + " "), std::string::npos) << variable;
    }
}

TEST(Manual, TablesNameEveryBuiltInAndDebuggerCommand) {
    const std::string manual = Manual();
    const std::vector<std::string> builtIn = TableWords(Section(manual, "BUILT-IN COMMANDS"));
    for (const CommandEntry& entry : CommandTable) EXPECT_TRUE(Has(builtIn, entry.name)) << entry.name;
    EXPECT_EQ(builtIn.size(), CommandTable.size()) << ::testing::PrintToString(builtIn);

    const std::vector<std::string> debugger = TableWords(Section(manual, "DEBUGGER COMMANDS"));
    for (const DebuggerCommandRow* row = DebuggerCommandTable; row->letter != '\0'; ++row) {
        if (row->subTable) {
            for (const DebuggerCommandRow* sub = row->subTable; sub->letter != '\0'; ++sub)
                EXPECT_TRUE(Has(debugger, std::string{row->letter, sub->letter})) << row->letter << sub->letter;
        } else {
            EXPECT_TRUE(Has(debugger, std::string(1, row->letter))) << row->letter;
        }
    }
}

}  // namespace
}  // namespace orvell::test
