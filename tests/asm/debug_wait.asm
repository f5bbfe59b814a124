; Reads keys with BDOS function 1 for ever.
        org 100h
loop:   ld c,1          ; 0100
        call 5          ; 0102
        jp loop         ; 0105
