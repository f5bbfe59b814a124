// Host error numbers. The numbering is the classic one of the system
// messages (SYSnnnn) that ORVELL shows; errno values map onto it in one
// table (host/errors.cpp).
#pragma once

#include <cstdint>

namespace orvell::host {

using Error = uint16_t;

namespace err {
constexpr Error None = 0;
constexpr Error FileNotFound = 2;
constexpr Error PathNotFound = 3;
constexpr Error TooManyOpenFiles = 4;
constexpr Error AccessDenied = 5;
constexpr Error InvalidHandle = 6;
constexpr Error NotEnoughMemory = 8;
constexpr Error InvalidDrive = 15;
constexpr Error CurrentDirectory = 16;   // removing a current directory
constexpr Error NotSameDevice = 17;      // rename across drives
constexpr Error NoMoreFiles = 18;
constexpr Error WriteProtect = 19;
constexpr Error WriteFault = 29;
constexpr Error ReadFault = 30;
constexpr Error GeneralFailure = 31;
constexpr Error SharingViolation = 32;
constexpr Error FileExists = 80;
constexpr Error CannotMake = 82;
constexpr Error InvalidParameter = 87;
constexpr Error OpenFailed = 110;
constexpr Error BufferOverflow = 111;
constexpr Error DiskFull = 112;
constexpr Error InvalidName = 123;
constexpr Error DirectoryNotEmpty = 145;
constexpr Error FilenameExceedsRange = 206;
constexpr Error MetaExpansionTooLong = 208;
}  // namespace err

// The host error for an errno value.
Error FromErrno(int errnoValue);

}  // namespace orvell::host
