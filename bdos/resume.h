// Transfer to the resume point. Every end of a program (warm boot, function
// 0, a break that abandons the work) throws ResumeTransfer; the command loop,
// or the debugger's loop while it holds control, catches it and starts over.
// The exception leaves the interpreter and whatever host calls were in
// progress; objects on the way are destroyed normally, so files held by RAII
// close themselves.
#pragma once

namespace orvell {

struct ResumeTransfer {
    // The program ended by itself (warm boot, function 0, its last RET),
    // not through a break.
    bool programEnded = false;
    // EndProgram ran on the way (the program ended by itself or a break
    // ended it): the resume point forgets the debugger's temporary
    // breakpoints.
    bool endProgramRan = false;
};

}  // namespace orvell
