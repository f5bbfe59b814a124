// Open flags and actions, sharing, read-only files, handles, reading,
// writing and positioning, names and case.
#include <fstream>

#include "host/filesystem.h"
#include "tests/host/drives_fixture.h"
#include "tests/support/file_size_limit.h"

namespace orvell::test {
namespace {

using namespace host;

// Exercises the calls that open, read, write, position, describe, delete and rename files. SetUp
// starts the drives on the temporary directory a; tests that need a second drive call Map and
// StartIn again. Typically a test prepares a host file through a, opens it by its drive name with
// OpenFile, works through the handle and then looks at the host file directly, so that both sides
// are compared. Open files and their sharing modes are state that all the calls share, so a handle
// has to be closed before its file is free for a conflicting open.
class Files : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        StartOnA();
    }

    // Flags and mode come before the handle here, unlike in Open, and attributes come last because
    // few tests need them. The action starts at 0, so a refused open does not hand back a leftover
    // value.
    Error OpenFile(const std::string& name, uint16_t flags, uint16_t mode, Handle& h, uint16_t* action = nullptr,
                   uint16_t attributes = 0) {
        uint16_t taken = 0;
        Error e = Open(name, h, taken, 0, attributes, flags, mode);
        if (action) *action = taken;
        return e;
    }

    // Goes back to the start first, so the result does not depend on earlier reads or writes, and
    // leaves the position behind the bytes read. A single Read of at most 256 bytes is made; a
    // longer file would come back cut off.
    std::string ReadAll(Handle h) {
        uint32_t position = 0;
        EXPECT_EQ(Seek(h, 0, seek::Begin, position), err::None);
        char buffer[256];
        uint32_t got = 0;
        EXPECT_EQ(Read(h, buffer, sizeof buffer, got), err::None);
        return std::string(buffer, got);
    }

    // Writes at the current position, not at the start or the end. A failed ASSERT_EQ leaves only
    // this helper, so the test is marked as failed but its next lines still run.
    void WriteText(Handle h, const std::string& text) {
        uint32_t written = 0;
        ASSERT_EQ(Write(h, text.data(), uint32_t(text.size()), written), err::None);
        ASSERT_EQ(written, text.size());
    }
};

// While a file is open this way, another open of it is refused even if that one only reads and
// denies nothing.
constexpr uint16_t RwExclusive = openmode::ReadWrite | openmode::DenyReadWrite | openmode::NoInherit;   // 0x92

TEST_F(Files, OpenFlagsDecideBetweenOpeningCreatingAndReplacing) {
    // The last hex digit of the flags says what happens to an existing file (0 fail, 1 open, 2
    // replace), the digit before it whether a missing file is created. So 0x12 replaces or
    // creates, and 0x10 fails on an existing file. 0x00 could not succeed in either case and is
    // refused as a parameter, like the values 3 and 0x20 outside this scheme.
    struct Case {
        bool exists;
        uint16_t flags;
        Error error;
        uint16_t action;
        const char* contentAfter;   // nullptr: no file afterwards
    } cases[] = {
        {true, 0x01, err::None, action::Existed, "old"},
        {true, 0x11, err::None, action::Existed, "old"},
        {true, 0x02, err::None, action::Replaced, ""},
        {true, 0x12, err::None, action::Replaced, ""},
        {true, 0x10, err::OpenFailed, 0, "old"},
        {false, 0x01, err::OpenFailed, 0, nullptr},
        {false, 0x02, err::OpenFailed, 0, nullptr},
        {false, 0x10, err::None, action::Created, ""},
        {false, 0x11, err::None, action::Created, ""},
        {false, 0x12, err::None, action::Created, ""},
        {true, 0x00, err::InvalidParameter, 0, "old"},
        {true, 0x03, err::InvalidParameter, 0, "old"},
        {false, 0x20, err::InvalidParameter, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exists " << c.exists << " flags " << std::hex << c.flags);
        // Each case starts from a clean state. The result is ignored because there may be no file
        // to remove, as in the first round.
        std::remove(a.Join("F.TXT").c_str());
        if (c.exists) a.Write("F.TXT", "old");
        Handle h = 0;
        uint16_t action = 0;
        EXPECT_EQ(OpenFile("F.TXT", c.flags, RwExclusive, h, &action), c.error);
        if (c.error == err::None) {
            // Zero is not a handle number, so a variable set to 0 cannot be mistaken for an open
            // file.
            EXPECT_NE(h, 0);
            EXPECT_EQ(action, c.action);
            EXPECT_EQ(Close(h), err::None);
        }
        EXPECT_EQ(a.Exists("F.TXT"), c.contentAfter != nullptr);
        if (c.contentAfter) {
            EXPECT_EQ(a.Read("F.TXT"), c.contentAfter);
        }
    }
}

TEST_F(Files, BadModesAndNamesAreRefused) {
    a.Write("F.TXT", "x");
    MakeDir(a.Join("DIR"));
    Handle h = 0;
    EXPECT_EQ(OpenFile("F.TXT", 0x01, 0x0003, h), err::InvalidParameter);   // no such access
    EXPECT_EQ(OpenFile("F.TXT", 0x01, 0x0050, h), err::InvalidParameter);   // no such sharing
    EXPECT_EQ(OpenFile("F.TXT", 0x01, 0x8040, h), err::InvalidParameter);   // whole-drive access
    // The directory is found but cannot be opened as a file, hence AccessDenied and not the error
    // of a missing name. The trailing backslash makes no difference.
    EXPECT_EQ(OpenFile("DIR", 0x01, 0x40, h), err::AccessDenied);
    EXPECT_EQ(OpenFile("DIR\\", 0x01, 0x40, h), err::AccessDenied);
    EXPECT_EQ(OpenFile("NOSUCH\\F.TXT", 0x11, 0x42, h), err::PathNotFound);
    // F.TXT is a file and cannot serve as a directory part. The flags ask for creation, but this
    // covers the last part of a name alone.
    EXPECT_EQ(OpenFile("F.TXT\\X", 0x11, 0x42, h), err::PathNotFound);
    EXPECT_EQ(OpenFile("Q:F.TXT", 0x01, 0x40, h), err::InvalidDrive);
    // 300 characters are more than the 255 bytes that Linux file systems commonly allow for one
    // name.
    EXPECT_EQ(OpenFile(std::string(300, 'N'), 0x11, 0x42, h), err::FilenameExceedsRange);
}

TEST_F(Files, NamesMatchWithoutCaseAndNewFilesKeepTheirSpelling) {
    Handle h = 0;
    ASSERT_EQ(OpenFile("Mixed.Txt", 0x12, RwExclusive, h), err::None);
    WriteText(h, "mixed");
    ASSERT_EQ(Close(h), err::None);
    EXPECT_EQ(a.Read("Mixed.Txt"), "mixed");

    uint16_t action = 0;
    ASSERT_EQ(OpenFile("MIXED.TXT", 0x12, RwExclusive, h, &action), err::None);   // replaces, keeps the name
    // The local variable does not hide the namespace: a name before "::" is looked up among
    // namespaces and types only.
    EXPECT_EQ(action, action::Replaced);
    ASSERT_EQ(Close(h), err::None);
    EXPECT_TRUE(a.Exists("Mixed.Txt"));
    EXPECT_FALSE(a.Exists("MIXED.TXT"));

    // Exact case wins; otherwise the first spelling in byte order.
    a.Write("abc.txt", "lower");
    a.Write("ABC.TXT", "upper");
    // Abc.Txt matches both files and neither exactly. Capitals come before small letters in byte
    // order, so ABC.TXT is the one opened. Both files can exist side by side only on a host file
    // system that distinguishes case.
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {{"abc.txt", "lower"}, {"ABC.TXT", "upper"}, {"Abc.Txt", "upper"}};
    for (const Case& c : cases) {
        ASSERT_EQ(OpenFile(c.name, 0x01, 0x40, h), err::None) << c.name;
        EXPECT_EQ(ReadAll(h), c.content) << c.name;
        Close(h);
    }

    // A name with a full stop and no type is the name alone.
    a.Write("TEST", "plain");
    ASSERT_EQ(OpenFile("TEST.", 0x01, 0x40, h), err::None);
    EXPECT_EQ(ReadAll(h), "plain");
    Close(h);
    // The full stop is dropped on creation too, so that the file can be found again under either
    // spelling.
    ASSERT_EQ(OpenFile("NOTYPE.", 0x12, RwExclusive, h), err::None);
    Close(h);
    EXPECT_TRUE(a.Exists("NOTYPE"));
}

TEST_F(Files, SharingModesAreHonouredBetweenOpenFiles) {
    using namespace openmode;
    // Two opens go together only if neither denies what the other does, and the check runs both
    // ways: a first WriteOnly | DenyNone blocks a later ReadOnly | DenyWrite, because the second
    // would deny writing that is already possible. Replacing counts as writing even with ReadOnly
    // access, so 0x12 fails against a first open that denies writing.
    struct Case {
        uint16_t first, second;
        uint16_t secondFlags;
        Error error;
    } cases[] = {
        {ReadWrite | DenyReadWrite, ReadOnly | DenyNone, 0x01, err::SharingViolation},
        {ReadOnly | DenyWrite, ReadOnly | DenyWrite, 0x01, err::None},
        {ReadOnly | DenyWrite, WriteOnly | DenyNone, 0x01, err::SharingViolation},
        {ReadOnly | DenyNone, ReadOnly | DenyWrite, 0x01, err::None},
        {WriteOnly | DenyNone, ReadOnly | DenyWrite, 0x01, err::SharingViolation},
        {ReadOnly | DenyRead, WriteOnly | DenyNone, 0x01, err::None},
        {ReadOnly | DenyRead, ReadOnly | DenyNone, 0x01, err::SharingViolation},
        {WriteOnly | DenyNone, ReadWrite | DenyRead, 0x01, err::None},
        {ReadOnly | DenyNone, ReadOnly | DenyNone, 0x12, err::None},               // replacing writes
        {ReadOnly | DenyWrite, ReadOnly | DenyNone, 0x12, err::SharingViolation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second << " flags " << c.secondFlags);
        a.Write("S.TXT", "data");
        Handle first = 0, second = 0;
        ASSERT_EQ(OpenFile("S.TXT", 0x01, c.first, first), err::None);
        // The name is spelled differently from the first open, so the conflict has to be found by
        // the file and not by the typed name.
        EXPECT_EQ(OpenFile("s.txt", c.secondFlags, c.second, second), c.error);
        if (c.error == err::None) {
            EXPECT_NE(first, second);
            Close(second);
        } else {
            EXPECT_EQ(a.Read("S.TXT"), "data");   // a refused replace truncates nothing
        }
        Close(first);
        // With both handles closed the second mode works by itself, even where it was refused
        // before. A sharing entry left behind by Close or by the refused open would show here.
        ASSERT_EQ(OpenFile("S.TXT", 0x01, c.second, second), err::None);   // free again
        Close(second);
    }
}

TEST_F(Files, SharingKnowsTheSameFileUnderOtherNamesAndDrives) {
    MakeDir(a.Join("SUB"));
    a.Write("SUB/ONE.TXT", "x");
    // A hard link gives one host file a second name in another directory, so comparing paths would
    // not reveal that both are the same file.
    ASSERT_EQ(link(a.Join("SUB/ONE.TXT").c_str(), a.Join("TWO.TXT").c_str()), 0);
    Map('A', a.Path());
    Map('B', a.Join("SUB"));
    StartIn(a.Path());
    Handle h = 0, other = 0;
    ASSERT_EQ(OpenFile("SUB\\ONE.TXT", 0x01, RwExclusive, h), err::None);
    // This mode reads and denies nothing, so the refusal can come only from the first open, which
    // must have been recognised as the same file.
    EXPECT_EQ(OpenFile("TWO.TXT", 0x01, openmode::ReadOnly | openmode::DenyNone, other), err::SharingViolation);
    EXPECT_EQ(OpenFile("B:ONE.TXT", 0x01, openmode::ReadOnly | openmode::DenyNone, other), err::SharingViolation);
}

TEST_F(Files, ReadOnlyFilesRefuseWritingReplacingAndDeleting) {
    a.Write("RO.TXT", "keep");
    // Mode 0444 lacks the owner's write bit, and that missing bit is what shows as the read-only
    // attribute below.
    ASSERT_EQ(chmod(a.Join("RO.TXT").c_str(), 0444), 0);
    Handle h = 0;
    ASSERT_EQ(OpenFile("RO.TXT", 0x01, openmode::ReadOnly | openmode::DenyWrite, h), err::None);
    EXPECT_EQ(ReadAll(h), "keep");
    uint32_t written = 0;
    EXPECT_EQ(Write(h, "x", 1, written), err::AccessDenied);   // not opened for writing
    Close(h);

    EXPECT_EQ(OpenFile("RO.TXT", 0x01, openmode::ReadWrite | openmode::DenyNone, h), err::AccessDenied);
    EXPECT_EQ(OpenFile("RO.TXT", 0x01, openmode::WriteOnly | openmode::DenyNone, h), err::AccessDenied);
    EXPECT_EQ(OpenFile("RO.TXT", 0x12, RwExclusive, h), err::AccessDenied);
    // The access asked for is read-only, but the flag replaces the file and would empty it, so it
    // needs a writable file all the same.
    EXPECT_EQ(OpenFile("RO.TXT", 0x02, openmode::ReadOnly | openmode::DenyNone, h), err::AccessDenied);
    // On a POSIX host removing a file depends on the permissions of its directory, not on those of
    // the file. The host would let this pass, so the attribute has to be checked separately.
    EXPECT_EQ(Delete("RO.TXT"), err::AccessDenied);
    EXPECT_EQ(a.Read("RO.TXT"), "keep");

    uint16_t attributes = 0;
    ASSERT_EQ(QueryFileMode("RO.TXT", attributes), err::None);
    EXPECT_EQ(attributes, attr::ReadOnly);
    // Leaving ReadOnly out of the new attributes gives the owner's write bit back, and the Delete
    // below succeeds because of it.
    ASSERT_EQ(SetFileMode("RO.TXT", attr::Archive), err::None);
    EXPECT_TRUE(ModeOf(a.Join("RO.TXT")) & S_IWUSR);
    EXPECT_EQ(Delete("RO.TXT"), err::None);
}

// The attribute concerns later opens. This handle got its access when the file was created, so the
// write goes through although the file ends up without the owner's write bit.
TEST_F(Files, ReadOnlyAttributeOfANewFileLeavesItsHandleWritable) {
    Handle h = 0;
    ASSERT_EQ(OpenFile("NEW.TXT", 0x12, RwExclusive, h, nullptr, attr::ReadOnly | attr::Archive), err::None);
    WriteText(h, "written");
    Close(h);
    EXPECT_EQ(a.Read("NEW.TXT"), "written");
    EXPECT_FALSE(ModeOf(a.Join("NEW.TXT")) & S_IWUSR);
}

TEST_F(Files, AttributesKeepOnlyReadOnlyAndDirectory) {
    a.Write("F.TXT", "x");
    MakeDir(a.Join("DIR"));
    // Starts with all bits set, so a call that succeeds without storing a result cannot pass for
    // the expected 0.
    uint16_t attributes = 0xFFFF;
    ASSERT_EQ(SetFileMode("F.TXT", attr::Hidden | attr::System | attr::Archive), err::None);
    ASSERT_EQ(QueryFileMode("f.txt", attributes), err::None);
    EXPECT_EQ(attributes, 0);
    ASSERT_EQ(chmod(a.Join("F.TXT").c_str(), 0664), 0);
    ASSERT_EQ(SetFileMode("F.TXT", attr::ReadOnly | attr::Hidden), err::None);
    ASSERT_EQ(QueryFileMode("F.TXT", attributes), err::None);
    EXPECT_EQ(attributes, attr::ReadOnly);
    // 0664 without the owner's 0200 is 0464. The group's write bit stays, so clearing the
    // attribute below leads back to exactly 0664.
    EXPECT_EQ(ModeOf(a.Join("F.TXT")) & 07777, 0464u);   // only the owner's write bit goes
    ASSERT_EQ(SetFileMode("F.TXT", 0), err::None);
    EXPECT_EQ(ModeOf(a.Join("F.TXT")) & 07777, 0664u);

    ASSERT_EQ(QueryFileMode("DIR", attributes), err::None);
    EXPECT_EQ(attributes, attr::Directory);
    ASSERT_EQ(QueryFileMode("\\", attributes), err::None);
    EXPECT_EQ(attributes, attr::Directory);
    // The directory bit is accepted where it agrees with what the name already is. It cannot turn
    // a file into a directory, as the next line shows.
    EXPECT_EQ(SetFileMode("DIR", attr::Directory), err::None);
    EXPECT_EQ(SetFileMode("F.TXT", attr::Directory), err::InvalidParameter);
    // Unlike Hidden or System, which are accepted and dropped, this bit is refused.
    EXPECT_EQ(SetFileMode("F.TXT", 0x40), err::InvalidParameter);
    EXPECT_EQ(QueryFileMode("NOSUCH", attributes), err::FileNotFound);
    EXPECT_EQ(SetFileMode("NOSUCH", 0), err::FileNotFound);
}

TEST_F(Files, HandlesAreOursAndValidOnlyWhileOpen) {
    a.Write("F.TXT", "x");
    Handle h = 0, again = 0;
    ASSERT_EQ(OpenFile("F.TXT", 0x01, RwExclusive, h), err::None);
    EXPECT_NE(h, 0);
    EXPECT_TRUE(IsOpen(h));
    // The handle is no descriptor of the process.
    const HostFile& file = TheOpenFiles().files[(h - 1) % MaxOpenFiles];
    EXPECT_TRUE(file.inUse);
    EXPECT_GE(file.fd, 0);
    ASSERT_EQ(Close(h), err::None);
    EXPECT_FALSE(IsOpen(h));
    EXPECT_EQ(Close(h), err::InvalidHandle);

    // A closed handle is not given out again at once.
    ASSERT_EQ(OpenFile("F.TXT", 0x01, RwExclusive, again), err::None);
    EXPECT_NE(again, h);

    char buffer[4];
    uint32_t count = 0, position = 0;
    FileInfo info;
    for (Handle bad : {Handle(0), Handle(1), Handle(2), h, Handle(again + 1), Handle(0x2020), Handle(0xFFFF)}) {
        // The number just given out may happen to be one of those listed, and it is valid.
        if (bad == again) continue;
        EXPECT_FALSE(IsOpen(bad)) << bad;
        EXPECT_EQ(Read(bad, buffer, 1, count), err::InvalidHandle) << bad;
        EXPECT_EQ(Write(bad, buffer, 1, count), err::InvalidHandle) << bad;
        EXPECT_EQ(Seek(bad, 0, seek::Begin, position), err::InvalidHandle) << bad;
        EXPECT_EQ(QueryFileInfo(bad, info), err::InvalidHandle) << bad;
        EXPECT_EQ(SetFileInfo(bad, info), err::InvalidHandle) << bad;
        EXPECT_EQ(Close(bad), err::InvalidHandle) << bad;
    }
    // None of the closes above may have hit the file that is really open, not even through a
    // number that shares its slot.
    EXPECT_TRUE(IsOpen(again));
}

TEST_F(Files, HandleNumbersGoRoundAndStaySmall) {
    a.Write("F.TXT", "x");
    Handle first = 0;
    // Stays open through the whole loop, so that its number and slot are taken whenever the count
    // comes round to them.
    ASSERT_EQ(OpenFile("F.TXT", 0x01, 0x40, first), err::None);
    Handle last = first;
    for (int i = 0; i < 5000; ++i) {
        Handle h = 0;
        ASSERT_EQ(OpenFile("F.TXT", 0x01, 0x40, h), err::None);
        EXPECT_NE(h, 0);
        // Numbers are used again in time, so they stay within the limit however many opens came
        // before.
        EXPECT_LE(h, MaxHandle);
        EXPECT_NE(h, first);   // never the one still open
        last = h;
        Close(h);
    }
    EXPECT_TRUE(IsOpen(first));
    EXPECT_FALSE(IsOpen(last));
}

TEST_F(Files, TooManyOpenFiles) {
    a.Write("F.TXT", "x");
    std::vector<Handle> open;
    Error e = err::None;
    // The bound allows one attempt more than there are slots: MaxOpenFiles opens succeed, and the
    // next one fails and ends the loop.
    for (int i = 0; i <= MaxOpenFiles && e == err::None; ++i) {
        Handle h = 0;
        e = OpenFile("F.TXT", 0x01, 0x40, h);
        if (e == err::None) open.push_back(h);
    }
    EXPECT_EQ(e, err::TooManyOpenFiles);
    EXPECT_EQ(open.size(), size_t(MaxOpenFiles));
    // Giving back a single slot is enough for the next open to succeed, so the failed attempt did
    // not use one up.
    Close(open.back());
    Handle h = 0;
    EXPECT_EQ(OpenFile("F.TXT", 0x01, 0x40, h), err::None);
}

TEST_F(Files, ReadWriteAndSeek) {
    Handle h = 0;
    ASSERT_EQ(OpenFile("DATA.BIN", 0x12, RwExclusive, h), err::None);
    WriteText(h, "hello world");
    // The data is in the host file before any close.
    EXPECT_EQ(a.Read("DATA.BIN"), "hello world");

    // Starts at 99, so the 0 expected after the first Seek must have been stored by it.
    uint32_t position = 99, count = 0;
    char buffer[32];
    ASSERT_EQ(Seek(h, 0, seek::Begin, position), err::None);
    EXPECT_EQ(position, 0u);
    ASSERT_EQ(Read(h, buffer, 5, count), err::None);
    EXPECT_EQ(std::string(buffer, count), "hello");
    // Five bytes have been read, and one more step skips the space: 5 + 1 = 6.
    ASSERT_EQ(Seek(h, 1, seek::Current, position), err::None);
    EXPECT_EQ(position, 6u);
    ASSERT_EQ(Read(h, buffer, sizeof buffer, count), err::None);
    EXPECT_EQ(std::string(buffer, count), "world");
    // Reading at the end is a success with a count of 0; callers have to look at the count and not
    // wait for an error.
    ASSERT_EQ(Read(h, buffer, sizeof buffer, count), err::None);   // at the end
    EXPECT_EQ(count, 0u);
    // The file has 11 bytes, and 11 - 5 = 6 is where "world" starts.
    ASSERT_EQ(Seek(h, -5, seek::End, position), err::None);
    EXPECT_EQ(position, 6u);
    ASSERT_EQ(Seek(h, 0, seek::End, position), err::None);
    EXPECT_EQ(position, 11u);

    // Writing past the end leaves zeros between.
    ASSERT_EQ(Seek(h, 14, seek::Begin, position), err::None);
    WriteText(h, "!");
    // The length has to be given, or the string would end at the first zero byte, after 11
    // characters.
    EXPECT_EQ(a.Read("DATA.BIN"), std::string("hello world\0\0\0!", 15));

    // A position before the start of the file is refused, as is an origin other than the three
    // named ones on the next line.
    EXPECT_EQ(Seek(h, -1, seek::Begin, position), err::InvalidParameter);
    EXPECT_EQ(Seek(h, 0, 3, position), err::InvalidParameter);
    // Writing no bytes is a success that changes nothing, so the size is still 15 afterwards.
    ASSERT_EQ(Write(h, buffer, 0, count), err::None);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(a.Read("DATA.BIN").size(), 15u);
    Close(h);

    ASSERT_EQ(OpenFile("DATA.BIN", 0x01, openmode::WriteOnly | openmode::DenyNone, h), err::None);
    EXPECT_EQ(Read(h, buffer, 1, count), err::AccessDenied);
}

// A write succeeds only whole: one cut short by the size limit fails with
// the disk-full error and says how much of it landed.
TEST_F(Files, AWriteCutShortFailsWithWhatLanded) {
    // From 60 only 100 - 60 = 40 of the 80 bytes fit. At 100 there is no room for even one. From
    // 20 the write ends exactly at 20 + 80 = 100, which is still allowed and counts as whole.
    struct Case {
        uint32_t at, length;   // where the write starts, how long it is; the limit is 100
        uint32_t landed;
    } cases[] = {{60, 80, 40}, {100, 10, 0}, {20, 80, 80}};
    const std::string data(256, 'd');
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << "+" << c.length);
        Handle h = 0;
        ASSERT_EQ(OpenFile("LIMITED.DAT", 0x12, RwExclusive, h), err::None);
        uint32_t position = 0, written = 0;
        ASSERT_EQ(Seek(h, c.at, seek::Begin, position), err::None);
        Error e;
        {
            // The inner block confines the limit object to the one Write, so the checks after it
            // run when the object is gone.
            FileSizeLimit limit(100);
            ASSERT_TRUE(limit.Set());
            e = Write(h, data.data(), c.length, written);
        }
        EXPECT_EQ(e, c.landed == c.length ? err::None : err::DiskFull);
        EXPECT_EQ(written, c.landed);
        ASSERT_EQ(Seek(h, 0, seek::Current, position), err::None);
        // The position advances by what landed and not by what was asked for: 60 + 40 = 100 in the
        // first case.
        EXPECT_EQ(position, c.at + c.landed);
        Close(h);
        // With nothing written the earlier seek has not lengthened the file, so its size is 0 and
        // not 100.
        EXPECT_EQ(a.Read("LIMITED.DAT").size(), c.landed > 0 ? c.at + c.landed : 0u);
    }
}

// The 32-bit fields of positions and file information saturate; a search
// entry keeps the size in full for the listing.
TEST_F(Files, SizesOfFilesBeyond4GiBSaturateExceptInSearchEntries) {
    {
        int fd = ::open(a.Join("HUGE.DAT").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // The cast comes before the shift, since 5 << 30 does not fit a 32-bit int. The result is
        // 5368709120 bytes, more than the 4294967295 that a 32-bit field can hold. The size is set
        // without writing data.
        int rc = ftruncate(fd, off_t(5) << 30);   // sparse
        ::close(fd);
        // The descriptor is closed before the skip, which returns from the test at once.
        if (rc != 0) GTEST_SKIP() << "no sparse 5 GiB file here";
    }
    Handle h = 0;
    ASSERT_EQ(OpenFile("HUGE.DAT", 0x01, 0x40, h), err::None);
    uint32_t position = 0;
    ASSERT_EQ(Seek(h, 0, seek::End, position), err::None);
    // The value is held at the maximum and not cut to its low 32 bits, which would be 0x40000000
    // and look like a plausible 1 GiB.
    EXPECT_EQ(position, 0xFFFFFFFFu);
    // The handle still works normally after a position that did not fit, and small positions are
    // exact again.
    ASSERT_EQ(Seek(h, 100, seek::Begin, position), err::None);
    EXPECT_EQ(position, 100u);
    FileInfo info;
    ASSERT_EQ(QueryFileInfo(h, info), err::None);
    EXPECT_EQ(info.size, 0xFFFFFFFFu);
    FindEntry entry;
    uint16_t search = SystemSearch;
    ASSERT_EQ(FindFirst("HUGE.DAT", search, 0, entry), err::None);
    EXPECT_EQ(entry.size, uint64_t(5) << 30);
}

TEST_F(Files, DatesRoundTripThroughSetFileInfo) {
    Handle h = 0;
    ASSERT_EQ(OpenFile("DATED.TXT", 0x12, RwExclusive, h), err::None);
    WriteText(h, "x");
    // The braces set all fields to zero, so only the date and time of the last write are given
    // below.
    FileInfo info{};
    info.written = {1990, 2, 1};
    info.writtenTime = {9, 5, 30};
    ASSERT_EQ(SetFileInfo(h, info), err::None);

    FileInfo back{};
    ASSERT_EQ(QueryFileInfo(h, back), err::None);
    EXPECT_EQ(back.written.year, 1990);
    EXPECT_EQ(back.written.month, 2);
    EXPECT_EQ(back.written.day, 1);
    EXPECT_EQ(back.writtenTime.hours, 9);
    EXPECT_EQ(back.writtenTime.minutes, 5);
    EXPECT_EQ(back.writtenTime.seconds, 30);
    EXPECT_EQ(back.created.year, 1990);   // creation and access report the last write
    EXPECT_EQ(back.accessedTime.minutes, 5);
    EXPECT_EQ(back.size, 1u);
    EXPECT_EQ(back.attributes, 0);

    // The host file carries the local time.
    struct stat st;
    ASSERT_EQ(stat(a.Join("DATED.TXT").c_str(), &st), 0);
    // The host's time stamp must equal the same date and time read as local time, so programs on
    // the host see the same clock time.
    EXPECT_EQ(st.st_mtime, LocalTime(1990, 2, 1, 9, 5, 30));

    FindEntry entry;
    uint16_t search = SystemSearch;
    ASSERT_EQ(FindFirst("DATED.TXT", search, 0, entry), err::None);
    EXPECT_EQ(entry.written.year, 1990);
    EXPECT_EQ(entry.written.day, 1);
    EXPECT_EQ(entry.writtenTime.hours, 9);

    // All zeros change nothing; impossible dates are refused.
    ASSERT_EQ(SetFileInfo(h, FileInfo{}), err::None);
    ASSERT_EQ(QueryFileInfo(h, back), err::None);
    EXPECT_EQ(back.written.year, 1990);
    // Each entry breaks one limit: month 13, 29 February in a year that is not a leap year, a year
    // before 1980, day 0, hour 24 and minute 60.
    struct Bad {
        FileDate date;
        FileTime time;
    } bad[] = {
        {{1990, 13, 1}, {0, 0, 0}}, {{1990, 2, 29}, {0, 0, 0}}, {{1979, 12, 31}, {0, 0, 0}},
        {{1990, 1, 0}, {0, 0, 0}},  {{1990, 1, 1}, {24, 0, 0}}, {{1990, 1, 1}, {0, 60, 0}},
    };
    for (const Bad& b : bad) {
        info.written = b.date;
        info.writtenTime = b.time;
        EXPECT_EQ(SetFileInfo(h, info), err::InvalidParameter) << b.date.year << "-" << int(b.date.month);
    }
    // 1992 is a leap year, so the day refused for 1990 is valid here. It shows that the calendar
    // is consulted and not a fixed number of days for February.
    info.written = {1992, 2, 29};
    info.writtenTime = {23, 59, 58};
    EXPECT_EQ(SetFileInfo(h, info), err::None);
}

TEST_F(Files, DatesBeforeTheFileDateRangeAreHeldAtItsStart) {
    a.Write("OLD.TXT", "x");
    // The first entry is the access time, which UTIME_OMIT leaves alone. The second is the time of
    // the last write: 86400 * 365 = 31536000 seconds after the start of 1970 is 1 January 1971 in
    // UTC.
    struct timespec times[2] = {{0, UTIME_OMIT}, {86400 * 365, 0}};   // 1971
    ASSERT_EQ(utimensat(AT_FDCWD, a.Join("OLD.TXT").c_str(), times, 0), 0);
    FindEntry entry;
    uint16_t search = SystemSearch;
    ASSERT_EQ(FindFirst("OLD.TXT", search, 0, entry), err::None);
    // The date reported is the earliest one the range has, 1 January 1980; the search itself does
    // not fail because of an older file.
    EXPECT_EQ(entry.written.year, 1980);
    EXPECT_EQ(entry.written.month, 1);
    EXPECT_EQ(entry.written.day, 1);
}

TEST_F(Files, DeleteRemovesOnlyFilesItCanName) {
    a.Write("A.TXT", "x");
    a.Write("B.TXT", "x");
    MakeDir(a.Join("DIR"));
    EXPECT_EQ(Delete("a.txt"), err::None);
    EXPECT_FALSE(a.Exists("A.TXT"));
    EXPECT_EQ(Delete("A.TXT"), err::FileNotFound);
    // B.TXT is still there and would match, so treating the name as a pattern would delete it.
    EXPECT_EQ(Delete("*.TXT"), err::FileNotFound);   // no wildcards here
    EXPECT_EQ(Delete("?.TXT"), err::FileNotFound);
    EXPECT_TRUE(a.Exists("B.TXT"));
    // The directory exists, so the answer is a refusal and not a missing file. Removing
    // directories is left to RemoveDirectory.
    EXPECT_EQ(Delete("DIR"), err::AccessDenied);
    EXPECT_EQ(Delete("NOSUCH\\B.TXT"), err::PathNotFound);
    EXPECT_TRUE(a.Exists("DIR"));
}

TEST_F(Files, MoveRenamesWithinADrive) {
    a.Write("OLD.TXT", "content");
    a.Write("TAKEN.TXT", "taken");
    MakeDir(a.Join("DIR"));
    Map('A', a.Path());
    // SetUp has already started the drives; they are started again below so that B: is known for
    // the move between drives.
    Map('B', b.Path());
    StartIn(a.Path());

    EXPECT_EQ(Move("old.txt", "New.Txt"), err::None);
    EXPECT_EQ(a.Read("New.Txt"), "content");
    EXPECT_FALSE(a.Exists("OLD.TXT"));
    // The rename of a POSIX host would silently replace the existing file, so the target has to be
    // checked beforehand.
    EXPECT_EQ(Move("NEW.TXT", "taken.txt"), err::AccessDenied);   // never over another file
    EXPECT_EQ(a.Read("TAKEN.TXT"), "taken");
    // The new name matches a file, but that file is the source itself, so this is no collision and
    // only the spelling on the host changes.
    EXPECT_EQ(Move("NEW.TXT", "NEW.TXT"), err::None);             // a new spelling of the same name
    EXPECT_TRUE(a.Exists("NEW.TXT"));
    EXPECT_FALSE(a.Exists("New.Txt"));
    EXPECT_EQ(Move("NEW.TXT", "DIR\\MOVED.TXT"), err::None);
    EXPECT_EQ(a.Read("DIR/MOVED.TXT"), "content");
    // The letters decide: a move between two drives is refused even if both directories lie on the
    // same host file system.
    EXPECT_EQ(Move("DIR\\MOVED.TXT", "B:MOVED.TXT"), err::NotSameDevice);
    EXPECT_EQ(Move("NOSUCH.TXT", "X.TXT"), err::FileNotFound);
    EXPECT_EQ(Move("TAKEN.TXT", "NODIR\\X.TXT"), err::PathNotFound);
    // A wildcard is refused in the new name as well, with the error for a bad last part.
    EXPECT_EQ(Move("TAKEN.TXT", "X?.TXT"), err::FileNotFound);
    EXPECT_EQ(Move("\\", "X"), err::AccessDenied);
}

// A rename never lands on a spelling of another file: the new name may
// differ only in case from the source itself.
TEST_F(Files, MoveRefusesANewNameThatAnotherFileSpellsOtherwise) {
    // README.TXT matches both files and neither exactly, so as a source it means Readme.TXT, the
    // first in byte order. As a target it is refused from either file, because the other one also
    // spells it. A file renamed to its own exact name changes nothing and succeeds.
    struct Case {
        const char* from;
        const char* to;
        Error result;
        std::vector<std::string> after;   // the names left, in byte order
    } cases[] = {
        {"Readme.TXT", "README.TXT", err::AccessDenied, {"Readme.TXT", "readme.txt"}},
        {"readme.txt", "README.TXT", err::AccessDenied, {"Readme.TXT", "readme.txt"}},
        {"README.TXT", "x.txt", err::None, {"readme.txt", "x.txt"}},   // README.TXT means Readme.TXT
        {"readme.txt", "Readme.TXT", err::AccessDenied, {"Readme.TXT", "readme.txt"}},
        {"readme.txt", "readme.txt", err::None, {"Readme.TXT", "readme.txt"}},
    };
    for (const Case& c : cases) {
        // Each case gets a new directory, since a successful rename would change the starting
        // point of the next one.
        TempDir dir;
        dir.Write("Readme.TXT", "M");
        dir.Write("readme.txt", "L");
        Map('A', dir.Path());
        StartIn(dir.Path());
        EXPECT_EQ(Move(c.from, c.to), c.result) << c.from << " -> " << c.to;
        std::vector<std::string> names;
        // The candidates are listed in byte order, capitals before small letters, so the names
        // found come out in the order used by the table.
        for (const char* name : {"README.TXT", "Readme.TXT", "readme.txt", "x.txt"})
            if (dir.Exists(name)) names.push_back(name);
        EXPECT_EQ(names, c.after) << c.from << " -> " << c.to;
        if (dir.Exists("x.txt")) {
            // "M" is the content of Readme.TXT, which proves that this file was moved and not
            // readme.txt.
            EXPECT_EQ(dir.Read("x.txt"), "M");
        }
        // Steps out of the directory before dir goes out of scope at the end of this round.
        EXPECT_EQ(chdir(a.Path().c_str()), 0);
    }
}

TEST_F(Files, MovingADirectoryTakesTheCurrentDirectoryAlong) {
    MakeDir(a.Join("TOP"));
    MakeDir(a.Join("TOP/IN"));
    ASSERT_EQ(ChangeDirectory("TOP\\IN"), err::None);
    // The current directory lies inside the directory being renamed, so both names are given from
    // the root. Only the first part of the stored directory changes: TOP\IN becomes Renamed\IN.
    EXPECT_EQ(Move("\\TOP", "\\Renamed"), err::None);
    std::string dir;
    ASSERT_EQ(CurrentDirectory(-1, dir), err::None);
    EXPECT_EQ(dir, "Renamed\\IN");
    // "." is resolved through the current directory, so this shows that the new name leads to a
    // real directory and is not just reported.
    EXPECT_TRUE(IsDirectory("."));
}

}  // namespace
}  // namespace orvell::test
