// Files that fight back, under a pseudo-terminal: a full disk or a file size
// limit during COPY and a program's writes, fifos, sockets and device nodes
// in a drive, open files deleted or replaced by links, a directory named
// like a program, and a drive directory that goes away.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/orvell_session.h"

namespace orvell::test {
namespace {

using namespace std::chrono_literals;
// A small tmpfs mounted at a directory for the life of the object.
class SmallDisk {
public:
    SmallDisk(const std::string& at, const char* size) : at_(at) {
        mkdir(at.c_str(), 0755);
        std::string options = std::string("size=") + size;
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

private:
    std::string at_;
    bool mounted_ = false;
    std::string error_;
};

// Runs one command line and waits for the next prompt; returns what it showed.
std::string Command(PtySession& s, const std::string& line, const std::string& prompt = Prompt) {
    size_t from = s.Output().size();
    s.Type(line + "\r");
    bool back = s.Expect(prompt, 5s);
    std::string shown = s.Output().substr(from);
    EXPECT_TRUE(back) << "no prompt after «" << line << "»: " << shown;
    return shown;
}

class EnvironmentFiles : public OrvellTest {
protected:
    // COPY of a file too big for drive B at b, then WRITER.COM writing
    // records to B until it fails.
    void CopyAndWriteUntilFull(const std::string& b, const ChildSetup& setup) {
        const std::string big(200000, 'b');
        drive.Write("BIG.TXT", big);
        Install("WRITER.COM", "HOST_WRITER");
        auto s = Start({{"ORVELL_DRIVE_B", b}}, setup);
        ASSERT_TRUE(s->Expect(Prompt));
        std::string copy = Command(*s, "copy big.txt b:");
        EXPECT_NE(copy.find("SYS0112"), std::string::npos) << copy;
        EXPECT_NE(copy.find("0 Datei(en) kopiert"), std::string::npos) << copy;
        EXPECT_FALSE(std::filesystem::exists(b + "/BIG.TXT")) << "no partial copy left";
        EXPECT_EQ(drive.Read("BIG.TXT"), big);

        // The program's records on B: the failure code, and every record
        // reported written is there, whole.
        Command(*s, "b:", "(B:\\)");
        std::string wrote = Command(*s, "a:writer", "(B:\\)");
        EXPECT_NE(wrote.find("voll "), std::string::npos) << wrote;
        const size_t dots = size_t(std::count(wrote.begin(), wrote.end(), '.'));
        const std::string data = ReadFileBytes(b + "/OUT.DAT");
        EXPECT_GT(dots, 0u);
        EXPECT_GE(data.size(), dots * 128);
        for (size_t n = 0; n < dots; ++n) ASSERT_EQ(uint8_t(data[n * 128]), uint8_t(n)) << n;
        Command(*s, "a:");
        Exit(*s);
    }
};

TEST_F(EnvironmentFiles, FileSizeLimitDuringCopyAndProgramWrites) {
    const std::string b = drive.Join("LIMITED");
    mkdir(b.c_str(), 0755);
    CopyAndWriteUntilFull(b, FileSizeLimitSetup(65536));
}

TEST_F(EnvironmentFiles, FullDiskDuringCopyAndProgramWrites) {
    const std::string b = drive.Join("SMALL");
    SmallDisk disk(b, "64k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.Error() << ")";
    CopyAndWriteUntilFull(b, {});
}

// Nothing opens a fifo or socket of a drive for reading in a
// way that hangs or reads for ever: they are no files here.
TEST_F(EnvironmentFiles, FifosAndSocketsAreSkippedOrRefused) {
    Install("OPEN.COM", "HOST_OPEN");
    Install("WRITER.COM", "HOST_WRITER");
    drive.Write("PLAIN.TXT", "plain");
    ASSERT_EQ(mkfifo(drive.Join("FIFO.TXT").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(drive.Join("OUT.DAT").c_str(), 0644), 0);   // what WRITER.COM makes
    ASSERT_EQ(mkfifo(drive.Join("PIPE.COM").c_str(), 0755), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string sockPath = drive.Join("SOCK.TXT");
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(sock, 1);
    mkdir(drive.Join("B").c_str(), 0755);

    auto s = Start({{"ORVELL_DRIVE_B", drive.Join("B")}});
    ASSERT_TRUE(s->Expect(Prompt));
    std::string dir = Command(*s, "dir");
    EXPECT_NE(dir.find("PLAIN    TXT"), std::string::npos) << dir;
    for (const char* name : {"FIFO", "PIPE", "SOCK", "OUT"}) EXPECT_EQ(dir.find(name), std::string::npos) << dir;
    EXPECT_NE(dir.find("4 Datei(en)"), std::string::npos) << dir;   // B, OPEN.COM, PLAIN.TXT and WRITER.COM

    struct Case {
        std::string line;
        std::string shown;
    } cases[] = {
        {"type fifo.txt", "SYS0002"},
        {"type sock.txt", "SYS0002"},
        {"copy fifo.txt x.txt", "SYS0002"},
        {"copy *.txt b:", "1 Datei(en) kopiert"},
        {"era fifo.txt", "SYS0002"},
        {"pipe", "SYS1041"},
        {"open fifo.txt", "O=FF"},
        {"open sock.txt", "O=FF"},
        // As a destination the name is taken by something that is no file.
        {"copy plain.txt fifo.txt", "SYS0005"},
        {"copy plain.txt sock.txt", "SYS0005"},
        {"ren plain.txt fifo.txt", "SYS0005"},
        {"writer", "voll FF"},   // BDOS make file
    };
    for (const Case& c : cases) {
        std::string shown = Command(*s, c.line);
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.line << ": " << shown;
    }
    EXPECT_FALSE(std::filesystem::exists(drive.Join("X.TXT")));
    EXPECT_FALSE(std::filesystem::exists(drive.Join("B/FIFO.TXT")));
    EXPECT_TRUE(std::filesystem::exists(drive.Join("B/PLAIN.TXT")));
    Exit(*s);
    close(sock);
}

// /dev/zero would give bytes for ever: a drive's device node is no file
// either. Only root may make one.
TEST_F(EnvironmentFiles, DeviceNodesAreSkippedOrRefused) {
    Install("OPEN.COM", "HOST_OPEN");
    drive.Write("PLAIN.TXT", "plain");
    if (mknod(drive.Join("ZERO.TXT").c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0)
        GTEST_SKIP() << "mknod needs root (" << std::strerror(errno) << ")";
    mkdir(drive.Join("B").c_str(), 0755);

    auto s = Start({{"ORVELL_DRIVE_B", drive.Join("B")}});
    ASSERT_TRUE(s->Expect(Prompt));
    std::string dir = Command(*s, "dir");
    EXPECT_NE(dir.find("PLAIN    TXT"), std::string::npos) << dir;
    EXPECT_EQ(dir.find("ZERO"), std::string::npos) << dir;
    for (const char* line : {"type zero.txt", "copy zero.txt b:z.txt", "open zero.txt", "copy plain.txt zero.txt"}) {
        std::string shown = Command(*s, line);
        EXPECT_TRUE(shown.find("SYS000") != std::string::npos || shown.find("O=FF") != std::string::npos)
            << line << ": " << shown;
    }
    Exit(*s);
}

// A program holds IN.DAT open while it is deleted or replaced; its reads go
// on from the file it opened, and a new open never leaves the drive.
TEST_F(EnvironmentFiles, OpenFileDeletedOrReplacedMeanwhile) {
    Install("OPEN.COM", "HOST_OPEN");
    TempDir outside;
    outside.Write("SECRET.DAT", "draussen" + std::string(120, '!'));
    struct Case {
        const char* what;
        void (*change)(const TempDir& drive, const TempDir& outside);
        std::string reopen;
    } cases[] = {
        {"deleted", [](const TempDir& d, const TempDir&) { unlink(d.Join("IN.DAT").c_str()); }, "O=FF"},
        {"link outside the drive",
         [](const TempDir& d, const TempDir& o) {
             unlink(d.Join("IN.DAT").c_str());
             ASSERT_EQ(symlink(o.Join("SECRET.DAT").c_str(), d.Join("IN.DAT").c_str()), 0);
         },
         "O=FF"},
        {"link inside the drive",
         [](const TempDir& d, const TempDir&) {
             d.Write("OTHER.DAT", "anderer" + std::string(121, '-'));
             unlink(d.Join("IN.DAT").c_str());
             ASSERT_EQ(symlink("OTHER.DAT", d.Join("IN.DAT").c_str()), 0);
         },
         "O=00"},
        {"directory",
         [](const TempDir& d, const TempDir&) {
             unlink(d.Join("IN.DAT").c_str());
             ASSERT_EQ(mkdir(d.Join("IN.DAT").c_str(), 0755), 0);
         },
         "O=FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(drive.Join("IN.DAT"));
        drive.Write("IN.DAT", "inhalt12" + std::string(120, '.'));
        auto s = Start();
        ASSERT_TRUE(s->Expect(Prompt));
        s->Type("open in.dat\r");
        ASSERT_TRUE(s->Expect("O=00 ")) << s->Output();
        c.change(drive, outside);
        s->Type("k");
        ASSERT_TRUE(s->Expect("R=00 [inhalt12]")) << s->Output();
        ASSERT_TRUE(s->Expect(c.reopen)) << s->Output();
        ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
        std::string type = Command(*s, "type in.dat");
        EXPECT_EQ(s->Output().find("draussen"), std::string::npos) << s->Output();
        Exit(*s);
    }
}

TEST_F(EnvironmentFiles, DirectoryNamedLikeAProgram) {
    Install("OPEN.COM", "HOST_OPEN");
    ASSERT_EQ(mkdir(drive.Join("X.COM").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(drive.Join("Y.SUB").c_str(), 0755), 0);
    auto s = Start();
    ASSERT_TRUE(s->Expect(Prompt));
    struct Case {
        std::string line;
        std::string shown;
    } cases[] = {
        {"x", "SYS"},
        {"y", "SYS"},
        {"x.com", "SYS"},
        {"type x.com", "SYS"},
        {"copy x.com z.com", "SYS0002"},
        {"open x.com", "O=FF"},
        {"dir x.com", "\r\n2 Datei(en)\r\n"},   // what is inside it: only "." and ".."
    };
    for (const Case& c : cases) {
        std::string shown = Command(*s, c.line);
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.line << ": " << shown;
    }
    // ERA of a directory means every file in it: asked first.
    s->Type("era x.com\r");
    ASSERT_TRUE(s->Expect("(J/N)? ")) << s->Output();
    s->Type("n\r");
    ASSERT_TRUE(s->Expect(Prompt)) << s->Output();
    EXPECT_TRUE(std::filesystem::is_directory(drive.Join("X.COM")));
    EXPECT_FALSE(std::filesystem::exists(drive.Join("Z.COM")));
    Exit(*s);
}

// Drive B's directory goes away (removed, moved, replaced by a file or by
// a link out of the drive) while B is the current drive.
TEST_F(EnvironmentFiles, DriveDirectoryDisappears) {
    Install("OPEN.COM", "HOST_OPEN");
    drive.Write("A.TXT", "a");
    TempDir outside;
    outside.Write("OUTSIDE.TXT", "draussen");
    struct Case {
        const char* what;
        void (*change)(const std::string& b, const TempDir& outside);
    } cases[] = {
        {"removed", [](const std::string& b, const TempDir&) { std::filesystem::remove_all(b); }},
        {"moved", [](const std::string& b, const TempDir&) { std::filesystem::rename(b, b + ".OLD"); }},
        {"replaced by a file",
         [](const std::string& b, const TempDir&) {
             std::filesystem::remove_all(b);
             int fd = open(b.c_str(), O_CREAT | O_WRONLY, 0644);
             close(fd);
         }},
        {"replaced by a link outside",
         [](const std::string& b, const TempDir& o) {
             std::filesystem::remove_all(b);
             std::filesystem::create_directory_symlink(o.Path(), b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string b = drive.Join("B");
        std::filesystem::remove_all(b);
        std::filesystem::remove_all(b + ".OLD");
        mkdir(b.c_str(), 0755);
        drive.Write("B/B.TXT", "b");
        auto s = Start({{"ORVELL_DRIVE_B", b}});
        ASSERT_TRUE(s->Expect(Prompt));
        Command(*s, "b:", "(B:\\)");
        c.change(b, outside);
        for (const char* line : {"dir", "type b.txt", "copy a:a.txt", "era b.txt", "a:open b.txt", "md sub", "cd sub"}) {
            Command(*s, line, "(B:\\");
        }
        EXPECT_EQ(s->Output().find("OUTSIDE"), std::string::npos) << s->Output();
        EXPECT_EQ(s->Output().find("draussen"), std::string::npos) << s->Output();
        EXPECT_FALSE(std::filesystem::exists(outside.Join("A.TXT")));
        EXPECT_FALSE(std::filesystem::exists(outside.Join("SUB")));
        Command(*s, "a:");
        EXPECT_NE(Command(*s, "dir").find("A        TXT"), std::string::npos);
        Exit(*s);
        std::filesystem::remove_all(b);
    }
}

}  // namespace
}  // namespace orvell::test
