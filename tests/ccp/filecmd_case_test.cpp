// One name is one file: the file commands on directories that hold the same
// name in several spellings. A name without wildcards acts on the file of
// that exact spelling, else on the first spelling in byte order; wildcards
// match every spelling.
#include <map>
#include <string>
#include <vector>

#include "ccp/commands.h"
#include "ccp/loop.h"
#include "ccp_test.h"
#include "tests/support/host_files.h"

namespace orvell {
namespace {

using test::DriveTest;
using test::HostFiles;

// Three spellings of one name, each file holding a letter of its own.
const HostFiles Three = {{"README.TXT", "U"}, {"Readme.TXT", "M"}, {"readme.txt", "L"}};
// Two spellings, neither of them upper case.
const HostFiles Two = {{"Readme.TXT", "M"}, {"readme.txt", "L"}};

constexpr char Denied[] = "SYS0005: Zugriff verweigert.\r\n";

class CaseTest : public DriveTest {
protected:
    void Fill(const HostFiles& files) const { test::WriteFiles(OnDrive('A', ""), files); }
    // The files of A:'s root with their contents.
    HostFiles Contents() const { return test::DirectoryContents(OnDrive('A', "")); }
};

TEST_F(CaseTest, EachCommandActsOnTheOneFileANameMeans) {
    struct Case {
        const HostFiles& before;
        const char* line;
        const char* output;   // nullptr: not looked at
        HostFiles after;
    } cases[] = {
        // ERA and DEL: exactly one file goes.
        {Three, "era readme.txt", "1 Datei(en) gelöscht\r\n", {{"README.TXT", "U"}, {"Readme.TXT", "M"}}},
        {Three, "del Readme.TXT", "1 Datei(en) gelöscht\r\n", {{"README.TXT", "U"}, {"readme.txt", "L"}}},
        {Three, "era README.TXT", "1 Datei(en) gelöscht\r\n", {{"Readme.TXT", "M"}, {"readme.txt", "L"}}},
        {Three, "era readme.TXT", "1 Datei(en) gelöscht\r\n", {{"Readme.TXT", "M"}, {"readme.txt", "L"}}},
        {Two, "era README.TXT", "1 Datei(en) gelöscht\r\n", {{"readme.txt", "L"}}},
        {Three, "era README.TX?", "3 Datei(en) gelöscht\r\n", {}},
        {Three, "era *.txt", "3 Datei(en) gelöscht\r\n", {}},
        // REN: the file of that spelling, and never onto another spelling.
        {Three, "ren readme.txt x.txt", "", {{"README.TXT", "U"}, {"Readme.TXT", "M"}, {"x.txt", "L"}}},
        {Two, "ren README.TXT x.txt", "", {{"readme.txt", "L"}, {"x.txt", "M"}}},
        {Three, "ren Readme.TXT README.TXT", Denied, Three},
        {Two, "ren Readme.TXT README.TXT", Denied, Two},
        {Two, "ren readme.txt README.TXT", Denied, Two},
        {{{"notes.Txt", "N"}}, "ren notes.txt NOTES.TXT", "", {{"NOTES.TXT", "N"}}},
        {{{"a.txt", "A"}, {"B.TXT", "B"}}, "ren a.txt b.txt", Denied, {{"a.txt", "A"}, {"B.TXT", "B"}}},
        // COPY: one source, one destination.
        {Three, "copy readme.txt y.txt", "1 Datei(en) kopiert\r\n",
         {{"README.TXT", "U"}, {"Readme.TXT", "M"}, {"readme.txt", "L"}, {"y.txt", "L"}}},
        {Three, "copy Readme.TXT readme.txt", "1 Datei(en) kopiert\r\n",
         {{"README.TXT", "U"}, {"Readme.TXT", "M"}, {"readme.txt", "M"}}},
        {Two, "copy readme.txt README.TXT", "1 Datei(en) kopiert\r\n", {{"Readme.TXT", "L"}, {"readme.txt", "L"}}},
        // TYPE: one file's text.
        {Three, "type readme.txt", "L", Three},
        {Three, "type README.TXT", "U", Three},
        {Two, "type README.TXT", "M", Two},
    };
    for (const Case& c : cases) {
        for (const auto& [name, content] : Contents()) unlink(OnDrive('A', name).c_str());
        Fill(c.before);
        std::string output = Run(c.line);
        if (c.output != nullptr) {
            EXPECT_EQ(output, c.output) << c.line;
        }
        EXPECT_EQ(Contents(), c.after) << c.line;
    }
}

TEST_F(CaseTest, DirOfANameListsOneFile) {
    Fill(Three);
    struct Case {
        const char* line;
        size_t lines;   // listing lines
    } cases[] = {{"dir readme.txt", 1}, {"dir README.TXT", 1}, {"dir readme.TXT", 1}, {"dir readme.tx?", 3},
                 {"dir *.*", 3}};
    for (const Case& c : cases) {
        std::string output = Run(c.line);
        size_t count = 0;
        for (size_t at = output.find("README   TXT"); at != std::string::npos; at = output.find("README   TXT", at + 1))
            ++count;
        EXPECT_EQ(count, c.lines) << c.line << "\n" << output;
        EXPECT_NE(output.find(std::to_string(c.lines) + " Datei(en)"), std::string::npos) << c.line;
    }
}

// Host names of any length, as DIR shows them, are names every command takes.
TEST_F(CaseTest, NamesBeyondEightDotThreeWorkInEveryCommand) {
    const std::string longest(255, 'x');
    struct Case {
        HostFiles before;
        std::string line;
        std::string output;
        HostFiles after;
    } cases[] = {
        {{{"CMakeLists.txt", "cmake"}}, "type cmakelists.txt", "cmake", {{"CMakeLists.txt", "cmake"}}},
        {{{"CMakeLists.txt", "cmake"}}, "era CMakeLists.txt", "1 Datei(en) gelöscht\r\n", {}},
        {{{"CMakeLists.txt", "cmake"}}, "ren CMakeLists.txt build-rules.cmake", "",
         {{"build-rules.cmake", "cmake"}}},
        {{{"CMakeLists.txt", "cmake"}}, "copy CMakeLists.txt CMakeLists.txt.orig", "1 Datei(en) kopiert\r\n",
         {{"CMakeLists.txt", "cmake"}, {"CMakeLists.txt.orig", "cmake"}}},
        {{{"notes-2024.markdown", "n"}, {"b.txt", "b"}}, "copy *.markdown *.md", "1 Datei(en) kopiert\r\n",
         {{"notes-2024.markdown", "n"}, {"notes-2024.md", "n"}, {"b.txt", "b"}}},
        {{{"\xc3\xa4nderungen.txt", "u"}}, "type \xc3\xa4nderungen.txt", "u", {{"\xc3\xa4nderungen.txt", "u"}}},
        {{{longest, "l"}}, "type " + longest, "l", {{longest, "l"}}},
        {{{"short", "s"}}, "ren short " + longest, "", {{longest, "s"}}},
        // More than a host name can hold: message 206 (the name would be too long).
        {{{longest, "l"}}, "copy " + longest + " *.y", "SYS0206", {{longest, "l"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [name, content] : Contents()) unlink(OnDrive('A', name).c_str());
        Fill(c.before);
        std::string output = Run(c.line.c_str());
        EXPECT_EQ(output.substr(0, c.output.size()), c.output) << c.line.substr(0, 60);
        EXPECT_EQ(Contents(), c.after) << c.line.substr(0, 60);
    }
}

}  // namespace
}  // namespace orvell
