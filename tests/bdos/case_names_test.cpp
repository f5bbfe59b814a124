// One name is one file: the BDOS file functions on directories that hold
// the name of an Fcb in several spellings. A name without question marks
// acts on the file of that exact spelling, else on the first spelling in
// byte order.
#include <sys/stat.h>

#include <map>
#include <string>

#include "bdos/fcb.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

const HostFiles Three = {{"README.TXT", "U"}, {"Readme.TXT", "M"}, {"readme.txt", "L"}};
const HostFiles Two = {{"Readme.TXT", "M"}, {"readme.txt", "L"}};

constexpr uint16_t FcbAddress = 0x1000;

class CaseNames : public BdosTest {
protected:
    // An Fcb for name and type exactly as given (programs may use lower case).
    void RawFcb(uint16_t address, const std::string& name, const std::string& type) {
        std::string bytes(1, '\0');
        bytes += (name + std::string(8, ' ')).substr(0, 8);
        bytes += (type + std::string(3, ' ')).substr(0, 3);
        bytes += std::string(fcb::Size - 12, '\0');
        Poke(address, bytes);
    }
    void Fill(const TempDrives& drives, const HostFiles& files) { WriteFiles(drives.A(), files); }
    HostFiles Contents(const TempDrives& drives) { return DirectoryContents(drives.A()); }
    bool ReadOnly(const TempDrives& drives, const std::string& name) {
        struct stat st {};
        EXPECT_EQ(stat(drives.A(name).c_str(), &st), 0) << name;
        return !(st.st_mode & S_IWUSR);
    }
};

TEST_F(CaseNames, DeleteRenameAndMakeActOnOneFile) {
    struct Case {
        const HostFiles& before;
        uint8_t function;
        const char* name;
        const char* type;
        const char* newName;   // rename only
        uint8_t result;
        HostFiles after;
    } cases[] = {
        {Three, 19, "README", "TXT", nullptr, 0x00, {{"Readme.TXT", "M"}, {"readme.txt", "L"}}},
        {Three, 19, "readme", "txt", nullptr, 0x00, {{"README.TXT", "U"}, {"Readme.TXT", "M"}}},
        {Three, 19, "Readme", "TXT", nullptr, 0x00, {{"README.TXT", "U"}, {"readme.txt", "L"}}},
        {Two, 19, "README", "TXT", nullptr, 0x00, {{"readme.txt", "L"}}},
        {Three, 19, "README", "TX?", nullptr, 0x00, {}},
        {Three, 23, "readme", "txt", "X", 0x00, {{"README.TXT", "U"}, {"Readme.TXT", "M"}, {"X.TXT", "L"}}},
        {Two, 23, "README", "TXT", "X", 0x00, {{"X.TXT", "M"}, {"readme.txt", "L"}}},
        // Never onto the exact spelling of another file; a new spelling
        // beside other ones is made (ED renames NAME.$$$ onto NAME.TXT).
        {Three, 23, "readme", "txt", "README", 0xFF, Three},
        {Two, 23, "Readme", "TXT", "README", 0x00, {{"README.TXT", "M"}, {"readme.txt", "L"}}},
        {Two, 23, "readme", "txt", "README", 0x00, {{"README.TXT", "L"}, {"Readme.TXT", "M"}}},
        {{{"notes.txt", "N"}}, 23, "NOTES", "TXT", "NOTES", 0x00, {{"NOTES.TXT", "N"}}},
        // Make empties the one file the name means, or creates that spelling.
        {Three, 22, "readme", "txt", nullptr, 0x00, {{"README.TXT", "U"}, {"Readme.TXT", "M"}, {"readme.txt", ""}}},
        {Two, 22, "README", "TXT", nullptr, 0x00, {{"Readme.TXT", ""}, {"readme.txt", "L"}}},
    };
    for (const Case& c : cases) {
        TempDrives drives;
        Fill(drives, c.before);
        RawFcb(FcbAddress, c.name, c.type);
        if (c.newName != nullptr) RawFcb(FcbAddress + fcb::RenameBlock, c.newName, "TXT");
        EXPECT_EQ(Call(c.function, FcbAddress).A, c.result) << int(c.function) << " " << c.name << "." << c.type;
        EndProgram();
        EXPECT_EQ(Contents(drives), c.after) << int(c.function) << " " << c.name << "." << c.type;
    }
}

TEST_F(CaseNames, OpenSearchSizeAndAttributesFindOneFile) {
    struct Case {
        const HostFiles& before;
        const char* name;
        const char* type;
        const char* content;   // of the file open reads, search finds and 30 makes read-only
    } cases[] = {
        {Three, "README", "TXT", "U"},
        {Three, "readme", "txt", "L"},
        {Three, "Readme", "TXT", "M"},
        {Three, "readme", "TXT", "U"},
        {Two, "README", "TXT", "M"},
    };
    for (const Case& c : cases) {
        TempDrives drives;
        HostFiles before = c.before;
        // Sizes tell the files apart in a search entry: one record per letter.
        for (auto& [name, content] : before) content = std::string(128 * size_t(content[0] - 'A' + 1), content[0]);
        Fill(drives, before);
        const std::string what = std::string(c.name) + "." + c.type;
        const uint8_t records = uint8_t(c.content[0] - 'A' + 1);

        RawFcb(FcbAddress, c.name, c.type);
        ASSERT_EQ(Call(15, FcbAddress).A, 0) << what;
        ASSERT_EQ(Call(20, FcbAddress).A, 0) << what;
        EXPECT_EQ(Peek(0x80, 1), c.content) << what;
        EndProgram();

        RawFcb(FcbAddress, c.name, c.type);
        ASSERT_EQ(Call(17, FcbAddress).A, 0) << what;
        EXPECT_EQ(Byte(0x80 + fcb::RecordCount), records) << what;
        EXPECT_EQ(Call(18).A, 0xFF) << what << ": one entry only";

        ASSERT_EQ(Call(35, FcbAddress).A, 0) << what;
        EXPECT_EQ(Byte(FcbAddress + fcb::RandomRecord), records) << what;

        M().memory[FcbAddress + fcb::Type] |= 0x80;   // read-only
        ASSERT_EQ(Call(30, FcbAddress).A, 0) << what;
        for (const auto& [name, content] : before)
            EXPECT_EQ(ReadOnly(drives, name), content[0] == c.content[0]) << what << ": " << name;
        for (const auto& [name, content] : before) chmod(drives.A(name).c_str(), 0644);
    }
}

}  // namespace
}  // namespace orvell::test
