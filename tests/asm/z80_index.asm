; IX and IY at work: a table of eight 4-byte records walked with IX
; (field 3 := field 0 + field 1 - field 2), the results also stored through
; IY with a negative displacement, the undocumented halves IXH/IXL/IYH/IYL,
; and BIT/SET/RES on (IY+d). Ends at HALT; the test reads the results.
        org 100h

start:  ld ix, table
        ld iy, results+2
        ld b, 8
loop:   ld a, (ix+0)
        add a, (ix+1)
        sub (ix+2)
        ld (ix+3), a
        ld (iy-2), a
        inc iy
        ld de, 4
        add ix, de
        djnz loop
        ld (ixend), ix

        ; the halves: IY := IX with its bytes swapped
        ld ix, 1234h
        ; (the assembler has no names for the halves: their bytes)
        db 0DDh, 7Ch            ; ld a, ixh
        db 0FDh, 6Fh            ; ld iyl, a
        db 0DDh, 7Dh            ; ld a, ixl
        db 0FDh, 67h            ; ld iyh, a
        ld (swapped), iy

        ; bit operations on (IY+d)
        ld iy, flags
        set 3, (iy+1)
        res 0, (iy+0)
        ld a, 0
        bit 7, (iy+2)
        jr z, zero
        inc a
zero:   ld (bitres), a
        halt

        ds 200h - $            ; the data from 0200h on
table:  db 10, 20, 5, 0
        db 200, 100, 50, 0
        db 1, 2, 3, 0
        db 0FFh, 1, 0, 0
        db 80h, 80h, 1, 0
        db 7, 0, 8, 0
        db 33h, 44h, 55h, 0
        db 0, 0, 0FFh, 0

        ds 280h - $            ; the results from 0280h on
results: ds 8
ixend:  dw 0
swapped: dw 0
flags:  db 0FFh, 00h, 80h
bitres: db 0
