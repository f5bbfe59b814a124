; Starts with 8080 code (the sum 1 + 2 + ... + 10 in a loop of 8080
; instructions), then adds 1 + 2 + ... + 5 with DJNZ and copies the result
; with LDIR, both Z80-only, and prints the copy in hex ("46") before it
; ends with function 0.
        org 100h

bdos:   equ 0005h

        xor a
        ld c,10
sum8080:
        add a,c
        dec c
        jp nz,sum8080           ; A = 55 (37h)
        ld b,5
sumz80: add a,b
        djnz sumz80             ; A = 55 + 15 = 70 (46h)
        ld (value),a
        ld hl,value
        ld de,copy
        ld bc,1
        ldir
        ld a,(copy)
        call print_hex
        ld c,0
        jp bdos

        include "print_hex.inc"

value:  db 0
copy:   db 0
