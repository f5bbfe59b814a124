// /B: ORVELL with its standard streams as they are (files, pipes or a
// terminal), for scripts and pipelines.
#pragma once

namespace orvell {

// A first argument "/B" (any case, followed by a separator or "/" or the
// end): streams becomes true and the rest of the arguments is returned
// without it. Otherwise the arguments are returned as they are.
const char* TakeStreamSwitch(const char* arguments, bool& streams);

// Turns /B on: no terminal mode and no colours (host), keys as the bytes of
// standard input (console), and the end of input handled by
// EndOfStandardInput.
void UseStandardStreams();
// No status lines in /B: $I and $J write nothing.
void HideStatusLines();

// A read at the end of standard input: at a prompt (no program running)
// ORVELL ends as EXIT ends it; a program gets one end of text, and a read
// after that ends it like a warm boot.
void EndOfStandardInput(bool endOfTextGiven);

}  // namespace orvell
