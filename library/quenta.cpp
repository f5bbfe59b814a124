// QUENTA: string output to standard output and editing of the process
// environment (the one that getenv and every child process see).
#include "quenta.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

extern char** environ;

namespace {

// Module description, kept in the binary.
[[gnu::used]] const char ModuleDescription[] = "OS/2 Utilities Library Version 1.00";

constexpr char LineEnd[2] = {'\r', '\n'};
constexpr size_t NameBufferSize = QUENTA_MAX_ASSIGNMENT + 1;

// The error number for a failed write.
uint16_t WriteError(int errnoValue) {
    switch (errnoValue) {
    case EBADF: return 6;      // invalid handle
    case EACCES:
    case EPERM: return 5;      // access denied
    case ENOSPC: return 112;   // disk full
    case EPIPE: return 109;    // pipe ended
    case EFAULT:
    case EINVAL: return QUENTA_INVALID_PARAMETER;
    default: return 29;        // write fault
    }
}

// One write of the bytes to standard output; a partial write or a signal
// before anything was written continues the same write.
uint16_t WriteStandardOutput(const char* data, size_t length) {
    for (;;) {
        ssize_t written = ::write(STDOUT_FILENO, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return WriteError(errno);
        }
        if (static_cast<size_t>(written) >= length) return QUENTA_OK;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

// Whether the environment holds a variable called name.
bool HasVariable(const char* name) {
    size_t length = std::strlen(name);
    if (length == 0 || std::strchr(name, '=') != nullptr) return false;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return true;
    return false;
}

// Upper-cases a variable name in place, as the console's character set
// does it: the letters a-z, and the UTF-8 letters U+00E0..U+00FE (but the
// division sign U+00F7) to U+00C0..U+00DE, whose second byte is 0x20 lower.
// Every other byte, the sharp s and the bytes of other characters, stays.
void UpperCaseName(char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'a' && c <= 'z') {
            name[i] = static_cast<char>(c - 'a' + 'A');
        } else if (c == 0xC3 && i + 1 < length) {
            unsigned char next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) name[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
}

}  // namespace

extern "C" {

uint16_t QNTPRTSTR(const char* text) {
    return WriteStandardOutput(text, std::strlen(text));
}

uint16_t QNTPRTLN(const char* text) {
    (void)QNTPRTSTR(text);
    return WriteStandardOutput(LineEnd, sizeof LineEnd);
}

uint16_t QNTENVCLR(const char* name) {
    if (!HasVariable(name)) return QUENTA_NOT_FOUND;
    // unsetenv removes every entry of that name and keeps the others in order.
    if (::unsetenv(name) != 0) return QUENTA_INVALID_PARAMETER;
    return QUENTA_OK;
}

uint16_t QNTENVSET(const char* assignment) {
    size_t total = std::strlen(assignment) + 1;   // with the NUL
    if (total > NameBufferSize) return QUENTA_TOO_LONG;
    const char* equals = std::strchr(assignment, '=');
    if (equals == nullptr) return QUENTA_INVALID_PARAMETER;

    // Working copy: the name part upper-cased, the value as given.
    char buffer[NameBufferSize];
    std::memcpy(buffer, assignment, total);
    size_t nameLength = static_cast<size_t>(equals - assignment);
    UpperCaseName(buffer, nameLength);
    buffer[nameLength] = '\0';
    const char* value = buffer + nameLength + 1;

    // Remove the old variable first: a new one then goes to the end of the
    // list instead of keeping the old one's place.
    uint16_t removed = QNTENVCLR(buffer);
    if (*value == '\0') return removed;

    if (::setenv(buffer, value, 1) != 0) return errno == ENOMEM ? 8 : QUENTA_INVALID_PARAMETER;
    return QUENTA_OK;
}

}  // extern "C"
