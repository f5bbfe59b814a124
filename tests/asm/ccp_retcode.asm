; Ends in the way the first letter of its argument (005Dh) chooses:
;   F   sets the program return code 0FF00h (failure) with BDOS function 108
;   S   sets 1234h (not a failure code)
;   D   selects drive P:, which nobody mapped (a fatal message ends it)
; and returns. F and S read the code back (DE = 0FFFFh) and write "code ok"
; when HL and A hold it.
        org 100h
bdos:   equ 0005h

        ld a,(005dh)
        cp 'D'
        jp z,drive
        ld de,0ff00h
        cp 'F'
        jp z,set
        ld de,1234h
set:    push de
        ld c,108
        call bdos
        ld de,0ffffh
        ld c,108
        call bdos
        pop de
        ld a,h
        cp d
        ret nz
        ld a,l
        cp e
        ret nz
        ld de,ok
        ld c,9
        jp bdos
drive:  ld e,15
        ld c,14
        call bdos
        ret

ok:     db "code ok", 13, 10, "$"
