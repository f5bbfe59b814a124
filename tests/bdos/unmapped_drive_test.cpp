// A drive nobody mapped is never another drive: selecting it ends the
// program as CP/M 2.2 does (with message 15 naming the drive), and the file
// functions on it fail without touching any file.
#include <string>

#include "bdos/fcb.h"
#include "bdos/resume.h"
#include "host/drives.h"
#include "host/files.h"
#include "tests/bdos/bdos_harness.h"

namespace orvell::test {
namespace {

constexpr char DriveMessage[] = "SYS0015: Das angegebene Laufwerk ist ungültig. (C:)\r\n";

class UnmappedDrive : public BdosTest {};

TEST_F(UnmappedDrive, SelectEndsTheProgramWithItsFilesClosed) {
    TempDrives drives;   // A: and B:, not C:
    WriteHostFile(drives.A("T.TXT"), "original text");
    ASSERT_EQ(host::SelectDrive(0), host::err::None);
    MakeFcb(0x1000, "T.TXT");
    ASSERT_EQ(Call(15, 0x1000).A, 0);
    ASSERT_NE(B().openFileList, nullptr);

    bool ended = false;
    try {
        Call(14, 2);
    } catch (const ResumeTransfer& transfer) {
        ended = true;
        EXPECT_FALSE(transfer.programEnded) << "not an end of its own";
        EXPECT_TRUE(transfer.endProgramRan);
    }
    EXPECT_TRUE(ended) << "select of C: returned to the program";
    EXPECT_EQ(terminal.output, DriveMessage);
    EXPECT_EQ(B().openFileList, nullptr) << "the program's files are closed";
    EXPECT_EQ(host::CurrentDrive(), 0);
    EXPECT_EQ(ReadHostFile(drives.A("T.TXT")), "original text");

    // Drives beyond Z: are named by their number.
    terminal.output.clear();
    EXPECT_THROW(Call(14, 30), ResumeTransfer);
    EXPECT_EQ(terminal.output, "SYS0015: Das angegebene Laufwerk ist ungültig. (30)\r\n");
    // A mapped drive is selected as before.
    CpuRegisters after = Call(14, 1);
    EXPECT_EQ(after.A, 0);
    EXPECT_EQ(host::CurrentDrive(), 1);
}

TEST_F(UnmappedDrive, FileFunctionsOnItFailAndTouchNothing) {
    TempDrives drives;
    WriteHostFile(drives.A("T.TXT"), "a");
    WriteHostFile(drives.B("T.TXT"), "b");
    for (uint8_t function : {15, 17, 19, 22, 23, 30, 35}) {
        MakeFcb(0x1000, "C:T.TXT");
        MakeFcb(0x1010, "X.TXT");
        EXPECT_EQ(Call(function, 0x1000).A, 0xFF) << int(function);
    }
    EXPECT_EQ(ListHostDirectory(drives.A()), std::vector<std::string>{"T.TXT"});
    EXPECT_EQ(ListHostDirectory(drives.B()), std::vector<std::string>{"T.TXT"});
    EXPECT_EQ(ReadHostFile(drives.A("T.TXT")), "a");
    EXPECT_EQ(ReadHostFile(drives.B("T.TXT")), "b");
    EXPECT_EQ(B().openFileList, nullptr);
    EXPECT_EQ(terminal.output, "");
}

}  // namespace
}  // namespace orvell::test
