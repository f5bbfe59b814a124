; Stops the machine at once with HLT.
        org 100h
        halt
