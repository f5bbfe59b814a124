; Writes "warte" and then polls the console status with BDOS function 11
; for ever: a break ends it at its next call.
        org 100h

bdos:   equ 0005h

        ld c,9
        ld de,text
        call bdos
poll:   ld c,11
        call bdos
        jp poll

text:   db "warte", 13, 10, "$"
