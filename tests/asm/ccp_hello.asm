; Writes a greeting with BDOS function 9 and ends in the way the first
; character of the command tail chooses: "J" by JMP 0, "F" by function 0,
; anything else by RET from its outermost level.
        org 100h

bdos:   equ 0005h

        ld c,9
        ld de,hello
        call bdos
        ld a,(0081h)
        cp 'J'
        jp z,0
        cp 'F'
        jp z,function0
        ret
function0:
        ld c,0
        jp bdos

hello:  db "Hallo von CP/M", 13, 10, "$"
