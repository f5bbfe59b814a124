; Computes forever without a system call: only a break stops it.
        org 100h
loop:   inc hl          ; 0100
        inc de          ; 0101
        jp loop         ; 0102
