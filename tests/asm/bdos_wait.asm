; Writes "S", waits for a key with BDOS function 1 (kept at 0040h), writes
; "X" with function 2 and ends.
        org 100h
        ld e,'S'
        ld c,2
        call bdos
        ld c,1
        call bdos
        ld (0040h),a
        ld e,'X'
        ld c,2
        call bdos
        ld c,0
        call bdos
bdos:   equ 5
