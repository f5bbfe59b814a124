; Writes "rechne", then computes for ever without a system call.
        org 100h

        ld c,9
        ld de,text
        call 0005h
spin:   jp spin

text:   db "rechne", 13, 10, "$"
