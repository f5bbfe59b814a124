// Temporary drives for the harnesses that reach host files: a directory
// tree made fresh for the process, with files outside the drives that must
// never change, and a snapshot of everything outside the drives.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>

#include "tests/fuzz/fuzz_input.h"

namespace orvell::fuzz {

// root/a and root/b are drives A: and B:; root/outside holds a file that a
// link inside drive A: points to; root/cwd is the process's working
// directory. Every other name under root is outside the drives as well.
class FuzzDrives {
public:
    FuzzDrives() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvell-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
        root = pattern;
        std::filesystem::create_directories(root + "/outside");
        std::filesystem::create_directories(root + "/cwd");
        Write(root + "/outside/SECRET.TXT", "nothing to see\r\n");
        Write(root + "/OUTER.TXT", "beside the drives\r\n");
        Fill();
        setenv("ORVELL_DRIVE_A", A().c_str(), 1);
        setenv("ORVELL_DRIVE_B", B().c_str(), 1);
        if (chdir((root + "/cwd").c_str()) != 0) Fail("chdir");
        outside = SnapshotOutside();
    }
    ~FuzzDrives() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string A() const { return root + "/a"; }
    std::string B() const { return root + "/b"; }

    // The drives as they start: a few files, a directory, a link that leads
    // out of the drive and one that stays inside.
    void Fill() {
        std::error_code ignored;
        std::filesystem::remove_all(A(), ignored);
        std::filesystem::remove_all(B(), ignored);
        std::filesystem::create_directories(A() + "/SUB");
        std::filesystem::create_directories(B());
        Write(A() + "/HELLO.TXT", "Hello, world!\r\n\x1a");
        Write(A() + "/DATA.BIN", std::string(300, '\x55'));
        Write(A() + "/SUB/INNER.TXT", "inner\r\n");
        Write(A() + "/lower.txt", "lower case name\r\n");
        Write(B() + "/PROG.COM", std::string("\xc3\x00\x01", 3));
        if (symlink("../outside/SECRET.TXT", (A() + "/LINK.TXT").c_str()) != 0) Fail("symlink");
        if (symlink("HELLO.TXT", (A() + "/INSIDE.TXT").c_str()) != 0) Fail("symlink");
    }

    // Kind, size, mode and modification time of every entry under root
    // outside the two drives, by path.
    using Snapshot = std::map<std::string, std::tuple<unsigned, long long, unsigned, long long>>;
    Snapshot SnapshotOutside() const {
        Snapshot s;
        Walk(root, s, true);
        return s;
    }
    bool OutsideUnchanged() const { return SnapshotOutside() == outside; }

    // The same of everything inside the drives.
    Snapshot SnapshotDrives() const {
        Snapshot s;
        Walk(A(), s, false);
        Walk(B(), s, false);
        return s;
    }
    // Fill, unless the drives still are as Fill left them (cheaper).
    void Refill() {
        if (filled.empty() || SnapshotDrives() != filled) {
            Fill();
            filled = SnapshotDrives();
        }
    }

    std::string root;
    Snapshot outside;
    Snapshot filled;

private:
    static void Write(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.good()) Fail("writing a file of the drives");
    }
    void Walk(const std::string& dir, Snapshot& s, bool skipDrives) const {
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) return;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string path = dir + "/" + name;
            if (skipDrives && (path == A() || path == B())) continue;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) continue;
            s[path] = {unsigned(st.st_mode & S_IFMT), (long long)st.st_size, unsigned(st.st_mode & 07777),
                       (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
            if (S_ISDIR(st.st_mode)) Walk(path, s, skipDrives);
        }
        closedir(d);
    }
};

}  // namespace orvell::fuzz
