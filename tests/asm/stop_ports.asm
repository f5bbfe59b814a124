; Writes to a port and reads one, then prints the byte it read as two hex
; digits and "!" and ends with JMP 0. On a machine with nothing at its
; ports it prints "FF!". Only 8080 instructions.
        org 100h

bdos:   equ 0005h

        ld a,55h
        out (10h),a
        ld a,12h
        in a,(20h)
        call print_hex
        ld e,'!'
        ld c,2
        call bdos
        jp 0

        include "print_hex.inc"
