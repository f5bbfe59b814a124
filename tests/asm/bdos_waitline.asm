; Writes "S", reads a line with BDOS function 10 (at most 8 characters,
; the buffer at 0040h), writes "X" with function 2 and ends.
        org 100h
        ld e,'S'
        ld c,2
        call bdos
        ld a,8
        ld (0040h),a
        ld de,0040h
        ld c,10
        call bdos
        ld e,'X'
        ld c,2
        call bdos
        ld c,0
        call bdos
bdos:   equ 5
