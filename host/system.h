// Environment, clock, sleep, child processes, signals and exit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/errors.h"

namespace orvell::host {

// ---- environment (the process environment itself) -----------------------
std::optional<std::string> GetEnv(const std::string& name);
// All "NAME=value" strings in the order of the environment block.
std::vector<std::string> Environment();

// ---- clock ----------------------------------------------------------------
struct DateTime {            // DosGetDateTime
    uint8_t hours, minutes, seconds, hundredths;
    uint8_t day, month;
    uint16_t year;
    uint8_t weekday;         // 0 = Sunday
};
DateTime Now();              // local time
void Sleep(uint32_t milliseconds);
// Sleeps as Sleep, but a break (SIGINT, once InstallBreakHandler has run)
// ends the sleep early, also one that came since the last wait for a key or
// break. Returns whether a break ended it.
bool SleepUnlessBreak(uint32_t milliseconds);

// Country conventions for dates, times and numbers.
struct CountryInfo {
    int dateFormat;          // 0 = mm dd yy, 1 = dd mm yy, 2 = yy mm dd
    char dateSeparator;      // '.'
    char timeSeparator;      // ':'
    char decimalSeparator;   // ','
    char thousandsSeparator; // '.'
    bool clock24;            // 24-hour clock
};
const CountryInfo& Country();

// ---- processes ----------------------------------------------------------
// Runs program with the arguments (argv[1..]) in the current drive's current
// directory, with the current environment, the terminal in its normal mode and
// Ctrl-C belonging to the child; waits for it and takes the terminal back.
// Returns err::None and the exit status, or the error that kept it from
// starting (err::FileNotFound, err::AccessDenied, ...).
Error RunChildProcess(const std::string& program, const std::vector<std::string>& arguments, int& exitStatus);

// ---- signals --------------------------------------------------------------
// Installs handler for SIGINT without SA_RESTART, so that blocking reads
// return. The handler runs on the main thread and must be async-signal-safe.
using BreakSignalHandler = void (*)();
void InstallBreakHandler(BreakSignalHandler handler);
// The dispositions ORVELL relies on, whatever the parent left: no signal
// blocked; SIGXFSZ and SIGPIPE ignored (the write fails with EFBIG or EPIPE
// and is reported); SIGCHLD, SIGWINCH, SIGURG, SIGTTIN and SIGTTOU at their
// defaults. Called by InstallFatalSignalHandlers.
void SetSignalDispositions();
// SetSignalDispositions (once), then: fatal signals (SIGTERM, SIGHUP,
// SIGQUIT, SIGSEGV, ...) restore the terminal and end the process; SIGTSTP
// restores it and stops the process, SIGCONT sets raw mode again. An
// ignored SIGTERM, SIGHUP, SIGQUIT or SIGTSTP stays ignored (nohup and
// shells without job control rely on that).
void InstallFatalSignalHandlers();

// ---- exit -----------------------------------------------------------------
[[noreturn]] void Exit(int status);   // restores the terminal first

}  // namespace orvell::host
