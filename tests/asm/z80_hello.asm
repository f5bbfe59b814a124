; Writes its greeting character by character with Z80 instructions (JR,
; DJNZ, an IX-indexed load) and returns; an 8080 stops at its first byte.
        org 100h

bdos:   equ 0005h

        jr start
text:   db "Z80 aktiv", 13, 10
length: equ $ - text
start:  ld ix,text
        ld b,length
next:   ld e,(ix+0)
        inc ix
        push bc
        ld c,2
        call bdos
        pop bc
        djnz next
        ret
