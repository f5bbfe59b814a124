; Writes "S" through the BIOS console output, then reads two keys through
; the BIOS console input into 0040h and 0041h, and ends through BDOS
; function 0.
        org 100h
conin:  equ 0ff09h
conout: equ 0ff0ch
        ld c,'S'
        call conout
        call conin
        ld (0040h),a
        call conin
        ld (0041h),a
        ld c,0
        call 5
